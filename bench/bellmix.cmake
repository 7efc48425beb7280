# Benchmark of the mixture plug-in: EM passes at two sizes and a whole
# training call, with the plug-in's objects linked in directly.
add_executable(bellmix_bench ${CMAKE_CURRENT_LIST_DIR}/bellmix_bench.cpp)
target_link_libraries(bellmix_bench PRIVATE bellmix_code xml_bellmix model_attributes support console)
set_target_properties(bellmix_bench PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
