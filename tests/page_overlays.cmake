# The overlay and settings pages lay out text, so under AddressSanitizer fontconfig's caches, kept
# until exit by design, must not count as leaks.
set_tests_properties(page_overlays_test page_settings_test PROPERTIES
                     ENVIRONMENT "LSAN_OPTIONS=suppressions=${CMAKE_CURRENT_SOURCE_DIR}/lsan.supp")
