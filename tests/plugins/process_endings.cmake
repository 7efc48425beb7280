# The endings of every plug-in's training processes, through the built
# plug-ins as scripts call them.
add_unit_test(process_endings_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/process_endings_test.cpp
  LINKS support_base plugin_test_helpers ${CMAKE_DL_LIBS})
target_compile_definitions(process_endings_test PRIVATE PLUGIN_DIR="$<TARGET_FILE_DIR:neurnet>")
add_dependencies(process_endings_test neurnet edgemark glidemark bellmix pathlet unmixer)
set_tests_properties(process_endings_test PROPERTIES TIMEOUT 300)
