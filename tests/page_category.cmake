# The category pages lay out text: fontconfig keeps its patterns until exit.
set_tests_properties(page_category_test PROPERTIES
                     ENVIRONMENT "LSAN_OPTIONS=suppressions=${CMAKE_CURRENT_SOURCE_DIR}/lsan.supp")
