# The deletion's counters are written by the cleaning worker and read by the test thread without
# the lock: also under ThreadSanitizer.
set_tests_properties(progress_test PROPERTIES LABELS "unit;threaded")
