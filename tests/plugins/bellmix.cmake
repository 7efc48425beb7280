# Mixture plug-in tests, with the plug-in's own variant of the XML library.
add_unit_test(bellmix_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/bellmix_model_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/bellmix_training_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/bellmix_values_test.cpp
  LINKS bellmix_code xml_bellmix model_attributes support plugin_test_helpers)
set_tests_properties(bellmix_test PROPERTIES TIMEOUT 300)

# End-to-end cases run with the plug-in folder testlibs/bellmix: copies of
# textdata, toolbelt and bellmix only.
add_plugin_copies(bellmix_testlibs DIR bellmix
  PLUGINS textdata toolbelt bellmix)
