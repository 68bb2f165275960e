# The overview paints while a worker publishes: also under ThreadSanitizer.
set_tests_properties(page_overview_test PROPERTIES LABELS "unit;threaded")
