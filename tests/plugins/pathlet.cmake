# Projection pursuit plug-in tests.
add_unit_test(pathlet_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/pathlet_model_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/pathlet_fitting_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/pathlet_script_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/pathlet_values_test.cpp
  LINKS pathlet_code xml model_attributes support plugin_test_helpers)
set_tests_properties(pathlet_test PROPERTIES TIMEOUT 300)

# End-to-end cases run with the plug-in folder testlibs/pathlet: copies of
# textdata, toolbelt and pathlet only, so that their output does not depend
# on the rest of build/libs.
add_plugin_copies(pathlet_testlibs DIR pathlet
  PLUGINS textdata toolbelt pathlet)
