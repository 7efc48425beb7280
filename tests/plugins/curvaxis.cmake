# Kernel principal component plug-in tests.
add_unit_test(curvaxis_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/curvaxis_test.cpp
  LINKS curvaxis_code xml kernel_frame plugin_test_helpers)
set_tests_properties(curvaxis_test PROPERTIES TIMEOUT 300)
