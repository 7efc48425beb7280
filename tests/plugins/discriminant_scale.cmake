# Both linear discriminant plug-ins in one program, on scaled data.
add_unit_test(discriminant_scale_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/discriminant_scale_test.cpp
  LINKS flatdisc_code groupfold_code xml discriminant_common plugin_test_helpers)
target_compile_definitions(discriminant_scale_test PRIVATE
  TOOLKIT_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
set_tests_properties(discriminant_scale_test PROPERTIES TIMEOUT 300)
