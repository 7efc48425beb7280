# textdata: the plug-in's objects are linked into the test.
add_unit_test(textdata_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/textdata_test.cpp
  LINKS textdata_code)
