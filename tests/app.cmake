# The scan orchestration runs threads: also under ThreadSanitizer.
set_tests_properties(app_test PROPERTIES LABELS "unit;threaded")
