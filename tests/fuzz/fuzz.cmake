# The configuration reader's libFuzzer target. It needs clang, so the script
# builds it by itself; without clang++ there is no such test.
find_program(VANTREL_CLANGXX NAMES clang++ clang++-14)
if(VANTREL_CLANGXX)
  add_test(NAME config_reader_fuzz
    COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/run_config_fuzz ${CMAKE_CURRENT_BINARY_DIR}/fuzz)
  set_tests_properties(config_reader_fuzz PROPERTIES
    LABELS fuzz
    ENVIRONMENT "CLANGXX=${VANTREL_CLANGXX}"
    TIMEOUT 300)
endif()
