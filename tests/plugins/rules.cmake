# The rules every plug-in keeps (labels, option strings), one table per rule
# whose rows are the script functions, reached through the built plug-ins.
add_unit_test(plugin_rules_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/rules_test.cpp
  LINKS plugin_test_helpers ${CMAKE_DL_LIBS})
target_compile_definitions(plugin_rules_test PRIVATE PLUGIN_DIR="${TOOLKIT_PLUGIN_DIR}")
add_dependencies(plugin_rules_test flatdisc groupfold warpfold unmixer tessel curvaxis bellmix
                 squaremark pathlet edgemark glidemark neurnet)
set_tests_properties(plugin_rules_test PROPERTIES TIMEOUT 300)
