# Kernel discriminant plug-in tests.
add_unit_test(warpfold_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/warpfold_test.cpp
  LINKS warpfold_code xml kernel_frame plugin_test_helpers)
set_tests_properties(warpfold_test PROPERTIES TIMEOUT 300)
