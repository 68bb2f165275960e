# The cleaning flow runs its worker beside the test thread: also under ThreadSanitizer.
set_tests_properties(cleaning_test PROPERTIES LABELS "unit;threaded")
