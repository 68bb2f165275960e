# The crash tests name their own functions in the report's backtrace, as the program does, and
# run the fake zenity and xdg-open.
set_target_properties(crash_handler_test PROPERTIES ENABLE_EXPORTS ON)
target_compile_definitions(crash_handler_test
                           PRIVATE DUSTWREN_FAKES_DIR="${CMAKE_CURRENT_SOURCE_DIR}/fakes")
# Faults on worker threads beside a thread that allocates: also under ThreadSanitizer.
# Under AddressSanitizer the program's own handler must take the six signals. ASan's mode 1
# (its default) lets a later sigaction replace ASan's handler; stated here so that a different
# default in the environment cannot turn the crash tests into tests of ASan's report.
set_tests_properties(crash_handler_test PROPERTIES LABELS "unit;threaded"
  ENVIRONMENT "ASAN_OPTIONS=handle_segv=1:handle_sigbus=1:handle_sigfpe=1:handle_sigill=0:handle_abort=0:handle_sigtrap=0")
