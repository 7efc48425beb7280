# Smooth support vector machine tests.
add_unit_test(glidemark_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/glidemark_test.cpp
  LINKS glidemark_code xml kernel_classifier plugin_test_helpers)
set_tests_properties(glidemark_test PROPERTIES TIMEOUT 300)
