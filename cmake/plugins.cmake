# add_plugin(<name> SOURCES ... [LINKS ...]): a plug-in <name>.so in
# build/libs, with its own copies of the console messages and of whatever it
# links, bound to its own symbols (-Bsymbolic). Its sources are compiled once,
# as the object library <name>_code, which the plug-in's tests and benchmark
# link too.
function(add_plugin name)
  cmake_parse_arguments(P "" "" "SOURCES;LINKS" ${ARGN})
  add_library(${name}_code OBJECT ${P_SOURCES})
  target_include_directories(${name}_code PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name}_code PUBLIC ${P_LINKS} console)
  # Objects of an object library reach only the targets that link it
  # directly, so the plug-in names the XML library itself as well.
  add_library(${name} MODULE)
  target_link_libraries(${name} PRIVATE ${name}_code ${P_LINKS} console)
  set_target_properties(${name} PROPERTIES
    PREFIX "" SUFFIX ".so"
    LIBRARY_OUTPUT_DIRECTORY ${TOOLKIT_PLUGIN_DIR})
  target_link_options(${name} PRIVATE -Wl,-Bsymbolic
    -Wl,--version-script=${PROJECT_SOURCE_DIR}/cmake/plugin_exports.map)
  set_property(TARGET ${name} APPEND PROPERTY LINK_DEPENDS
    ${PROJECT_SOURCE_DIR}/cmake/plugin_exports.map)
  if(NOT TOOLKIT_SANITIZE AND NOT TOOLKIT_FUZZ)
    target_link_options(${name} PRIVATE -Wl,--no-undefined)
  endif()
endfunction()

# add_test_plugin(<name> DIR <subdir> SOURCES ... [LINKS ...] [OUTPUT <file>]):
# a plug-in used only by tests, placed in build/testlibs/<subdir>.
function(add_test_plugin name)
  cmake_parse_arguments(P "" "DIR;OUTPUT" "SOURCES;LINKS" ${ARGN})
  add_library(${name} MODULE ${P_SOURCES})
  if(NOT P_OUTPUT)
    set(P_OUTPUT ${name})
  endif()
  set_target_properties(${name} PROPERTIES
    PREFIX "" SUFFIX ".so" OUTPUT_NAME ${P_OUTPUT}
    LIBRARY_OUTPUT_DIRECTORY ${TOOLKIT_TEST_PLUGIN_DIR}/${P_DIR})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${P_LINKS} console)
  target_link_options(${name} PRIVATE -Wl,-Bsymbolic)
endfunction()

# add_unit_test(<name> SOURCES ... [LINKS ...]): a GoogleTest program run by ctest,
# which removes its capture files when a signal ends it (the object library
# interrupt_cleanup, declared in tests/).
function(add_unit_test name)
  cmake_parse_arguments(P "" "" "SOURCES;LINKS" ${ARGN})
  add_executable(${name} ${P_SOURCES})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${P_LINKS} console interrupt_cleanup GTest::gtest_main)
  # Its temporary files go to a folder that the runner removes however the
  # test ends.
  add_test(NAME ${name} COMMAND ${PROJECT_SOURCE_DIR}/tests/scratch_run.sh $<TARGET_FILE:${name}>)
  set_tests_properties(${name} PROPERTIES TIMEOUT 300)
endfunction()

# add_plugin_copies(<target> DIR <subdir> PLUGINS ...): a plug-in folder
# build/testlibs/<subdir> holding copies of the named plug-ins only, kept up
# to date by <target> (built by default), so that end-to-end cases run with it
# do not depend on which other plug-ins build/libs holds.
function(add_plugin_copies target)
  cmake_parse_arguments(P "" "DIR" "PLUGINS" ${ARGN})
  set(dir ${TOOLKIT_TEST_PLUGIN_DIR}/${P_DIR})
  set(copies)
  set(files)
  foreach(plugin ${P_PLUGINS})
    list(APPEND copies ${dir}/${plugin}.so)
    list(APPEND files $<TARGET_FILE:${plugin}>)
  endforeach()
  add_custom_command(
    OUTPUT ${copies}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
    COMMAND ${CMAKE_COMMAND} -E copy ${files} ${dir}
    DEPENDS ${P_PLUGINS} ${files})
  add_custom_target(${target} ALL DEPENDS ${copies})
endfunction()
