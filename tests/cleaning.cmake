# The cleaning flow runs its worker beside the test thread: also under ThreadSanitizer.
set_tests_properties(cleaning_test PROPERTIES LABELS "unit;threaded")
target_compile_definitions(cleaning_test PRIVATE DUSTWREN_FAKES_DIR="${CMAKE_CURRENT_SOURCE_DIR}/fakes")
