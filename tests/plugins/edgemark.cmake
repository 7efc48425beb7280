# Exponential-loss classifier tests (with the init-file classifiers' shared code).
add_unit_test(edgemark_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/edgemark_test.cpp
  LINKS edgemark_code xml kernel_classifier plugin_test_helpers)
set_tests_properties(edgemark_test PROPERTIES TIMEOUT 300)
