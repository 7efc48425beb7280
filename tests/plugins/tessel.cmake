# Class-pair kernel discriminant plug-in tests.
add_unit_test(tessel_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tessel_test.cpp
  LINKS tessel_code xml kernel_frame plugin_test_helpers)
set_tests_properties(tessel_test PROPERTIES TIMEOUT 300)
