# The kernel-model frame's tests, hosted by the curvaxis plug-in.
add_unit_test(kernel_frame_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/kernel_frame_test.cpp
  LINKS curvaxis_code xml kernel_frame plugin_test_helpers)
set_tests_properties(kernel_frame_test PROPERTIES TIMEOUT 300)

# End-to-end cases of the kernel plug-ins run with the plug-in folder
# testlibs/kernel: copies of textdata, toolbelt and the kernel plug-ins only,
# so that their output does not depend on the rest of build/libs.
add_plugin_copies(kernel_testlibs DIR kernel
  PLUGINS textdata toolbelt curvaxis tessel unmixer warpfold)
