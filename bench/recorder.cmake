# The recording path: the audio thread's copy of one period, and the writer's 24-bit conversion.
vantor_add_benchmark(recorder_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/recorder/RecorderBench.cpp LIBS QuorinDazuza)
