# The scanner starts deadline threads and is measured from several threads at once.
set_tests_properties(scanner_test PROPERTIES LABELS "unit;threaded")
