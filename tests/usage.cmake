# The usage tests run real scans, with their measuring threads.
set_tests_properties(usage_test PROPERTIES LABELS "unit;threaded")
