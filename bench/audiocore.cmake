# The audio core: one mixer period against the 5.805 ms budget of 256 frames at 44.1 kHz, and
# the paced host playing four decks for a minute (p99, max, overruns).
vantor_add_benchmark(audiocore_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/audiocore/MixerPeriodBench.cpp
  LIBS QuorinDazuza Platform)
