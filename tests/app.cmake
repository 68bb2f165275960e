# The scan orchestration runs threads: also under ThreadSanitizer.
set_tests_properties(scan_session_test PROPERTIES LABELS "unit;threaded")
