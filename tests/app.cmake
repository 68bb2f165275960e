# The scan orchestration runs threads: also under ThreadSanitizer.
set_tests_properties(scan_session_test PROPERTIES LABELS "unit;threaded")
target_compile_definitions(app_test PRIVATE DUSTWREN_FAKES_DIR="${CMAKE_CURRENT_SOURCE_DIR}/fakes")
