# Benchmark of the kernel plug-ins' training functions, linked into one
# program (the shared frame once).
add_executable(kernel_bench ${CMAKE_CURRENT_LIST_DIR}/kernel_bench.cpp)
target_link_libraries(kernel_bench PRIVATE
  curvaxis_code warpfold_code tessel_code unmixer_code xml kernel_frame console)
target_compile_definitions(kernel_bench PRIVATE
  REFERENCE_SCRIPT="${CMAKE_CURRENT_LIST_DIR}/reference_eigen.py")
set_target_properties(kernel_bench PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
