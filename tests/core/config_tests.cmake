# config.ini: reader, text, rewrite, writers (unit); boxes and focus (gui).
set(VANTREL_CONFIG_TEST_DEFS VANTREL_ASSETS_DIR="${PROJECT_SOURCE_DIR}/assets")

add_executable(config_rewrite_helper core/config_rewrite_helper.cpp)
target_link_libraries(config_rewrite_helper PRIVATE vantrel_app)

add_executable(config_unit_test
  core/config_reader_test.cpp
  core/config_text_test.cpp
  core/config_writers_test.cpp
  core/config_crash_test.cpp
  core/book_catalogue_test.cpp
  core/config_differential_test.cpp
)
target_link_libraries(config_unit_test PRIVATE vantrel_app PkgConfig::GTEST)
target_compile_definitions(config_unit_test PRIVATE ${VANTREL_CONFIG_TEST_DEFS}
  VANTREL_REWRITE_HELPER="$<TARGET_FILE:config_rewrite_helper>")
add_dependencies(config_unit_test config_rewrite_helper)
vantrel_add_tests(config_unit_test unit)

add_executable(config_gui_test core/config_dialogs_test.cpp)
target_link_libraries(config_gui_test PRIVATE vantrel_test_support vantrel_app PkgConfig::GTEST)
target_compile_definitions(config_gui_test PRIVATE ${VANTREL_CONFIG_TEST_DEFS})
vantrel_add_tests(config_gui_test gui)
