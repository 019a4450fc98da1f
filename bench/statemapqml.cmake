# The QML face of the property tree: one change reaching a QML binding, beside a plain property.
vantor_add_benchmark(statemapqml_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/statemapqml/QmlBindingBench.cpp
  LIBS StateMapQml Qt5::Gui)
