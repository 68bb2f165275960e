# The scanner starts deadline threads and is measured from several threads at once.
set_tests_properties(scanner_test PROPERTIES LABELS "unit;threaded")
# The scan worker measures the items of several categories on threads of its own.
set_tests_properties(scan_session_test PROPERTIES LABELS "unit;threaded")
