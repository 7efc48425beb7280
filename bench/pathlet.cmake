# Benchmark of the projection pursuit fitting steps and training call.
add_executable(pathlet_bench ${CMAKE_CURRENT_LIST_DIR}/pathlet_bench.cpp)
target_link_libraries(pathlet_bench PRIVATE pathlet_code xml model_attributes support console)
set_target_properties(pathlet_bench PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
