# The service exchange on loopback beside plain TCP: discovery to a working exchange, packet
# throughput of a service and a round trip.
vantor_add_benchmark(network_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/network/NetworkBench.cpp LIBS Network StateMap Qt5::Test)
