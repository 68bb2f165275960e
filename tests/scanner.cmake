# The scanner starts deadline threads and is measured from several threads at once. Its helper
# threads stay between measurements, so its tests fork with threads running, and one child starts
# helpers of its own, which ThreadSanitizer refuses unless told otherwise.
set_tests_properties(scanner_test PROPERTIES LABELS "unit;threaded" ENVIRONMENT
  "LSAN_OPTIONS=suppressions=${CMAKE_CURRENT_SOURCE_DIR}/lsan.supp;TSAN_OPTIONS=suppressions=${CMAKE_CURRENT_SOURCE_DIR}/tsan.supp:die_after_fork=0")
# The scan worker measures the items of several categories on threads of its own.
set_tests_properties(scan_session_test PROPERTIES LABELS "unit;threaded")
