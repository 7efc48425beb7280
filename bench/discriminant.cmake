# Benchmark of the linear discriminant training functions, both plug-ins
# linked into one program (their shared code once).
add_executable(discriminant_bench ${CMAKE_CURRENT_LIST_DIR}/discriminant_bench.cpp)
target_link_libraries(discriminant_bench PRIVATE
  flatdisc_code groupfold_code xml discriminant_common console)
set_target_properties(discriminant_bench PROPERTIES
  RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
