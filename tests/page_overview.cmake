# The overview paints while a worker publishes: also under ThreadSanitizer. Pango's font map holds
# fontconfig's caches for the life of the process and initialises them on a thread of its own.
set_tests_properties(page_overview_test PROPERTIES LABELS "unit;threaded"
                     ENVIRONMENT "LSAN_OPTIONS=suppressions=${CMAKE_CURRENT_SOURCE_DIR}/lsan.supp;TSAN_OPTIONS=suppressions=${CMAKE_CURRENT_SOURCE_DIR}/tsan.supp")
