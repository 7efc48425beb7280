# Kernel independent component plug-in tests.
add_unit_test(unmixer_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/unmixer_test.cpp
  LINKS unmixer_code xml kernel_frame plugin_test_helpers)
set_tests_properties(unmixer_test PROPERTIES TIMEOUT 300)
