# Every plug-in's saved model against its trained model: the kernel
# transforms linked, the others loaded as built.
add_unit_test(model_file_precision_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/model_file_precision_test.cpp
  LINKS warpfold_code tessel_code curvaxis_code unmixer_code kernel_frame xml
        plugin_test_helpers ${CMAKE_DL_LIBS})
target_compile_definitions(model_file_precision_test PRIVATE
  TOOLKIT_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
  FLATDISC_PLUGIN="$<TARGET_FILE:flatdisc>" GROUPFOLD_PLUGIN="$<TARGET_FILE:groupfold>"
  SQUAREMARK_PLUGIN="$<TARGET_FILE:squaremark>" GLIDEMARK_PLUGIN="$<TARGET_FILE:glidemark>"
  NEURNET_PLUGIN="$<TARGET_FILE:neurnet>")
add_dependencies(model_file_precision_test flatdisc groupfold squaremark glidemark neurnet)
set_tests_properties(model_file_precision_test PROPERTIES TIMEOUT 300)
# The exponential-loss classifier with a Learn that keeps its trained signs.
add_test_plugin(edgemark_memory DIR precision SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/edgemark_memory_plugin.cpp LINKS edgemark_code xml kernel_classifier)
target_compile_definitions(model_file_precision_test PRIVATE
  EDGEMARK_MEMORY_PLUGIN="$<TARGET_FILE:edgemark_memory>")
add_dependencies(model_file_precision_test edgemark_memory)
