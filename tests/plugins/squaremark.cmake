# Least-squares machine tests.
add_unit_test(squaremark_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/squaremark_test.cpp
  LINKS squaremark_code xml kernel_classifier plugin_test_helpers)
set_tests_properties(squaremark_test PROPERTIES TIMEOUT 300)

# End-to-end cases of the three kernel classifiers run with the plug-in
# folder testlibs/kernel_classifiers: copies of textdata, toolbelt and the
# three classifiers only.
add_plugin_copies(kernel_classifier_testlibs DIR kernel_classifiers
  PLUGINS textdata toolbelt edgemark glidemark squaremark)
