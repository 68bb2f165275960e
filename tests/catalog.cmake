# A whole home scanned by a real session: the scan worker and its measuring threads.
set_tests_properties(catalog_scan_test PROPERTIES LABELS "unit;threaded")
