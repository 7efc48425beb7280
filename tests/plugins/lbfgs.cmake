# The two-loop L-BFGS direction against a dense BFGS recursion.
add_unit_test(lbfgs_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/lbfgs_test.cpp LINKS lbfgs)
set_tests_properties(lbfgs_test PROPERTIES TIMEOUT 300)
