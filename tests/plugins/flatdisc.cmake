# Linear discriminant plug-in tests.
add_unit_test(flatdisc_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/flatdisc_test.cpp
  LINKS flatdisc_code xml discriminant_common plugin_test_helpers)
set_tests_properties(flatdisc_test PROPERTIES TIMEOUT 300)

# End-to-end cases of both discriminant plug-ins run with the plug-in folder
# testlibs/discriminant: copies of textdata, toolbelt, flatdisc and groupfold
# only, so that their output does not depend on the rest of build/libs.
add_plugin_copies(discriminant_testlibs DIR discriminant
  PLUGINS textdata toolbelt flatdisc groupfold)
