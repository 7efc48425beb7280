# Pair-weighted discriminant plug-in tests.
add_unit_test(groupfold_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/groupfold_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/groupfold_orthogonality_test.cpp
  LINKS groupfold_code xml discriminant_common plugin_test_helpers)
target_compile_definitions(groupfold_test PRIVATE TOOLKIT_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
set_tests_properties(groupfold_test PROPERTIES TIMEOUT 300)
