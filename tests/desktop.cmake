# The desktop calls talk to fake services of the test's own (a file manager, the folder chooser
# portal) on a private bus and open links and folders through the toolkit on an Xvfb display.
target_compile_definitions(desktop_test
                           PRIVATE DUSTWREN_FAKES_DIR="${CMAKE_CURRENT_SOURCE_DIR}/fakes")
set_tests_properties(desktop_test PROPERTIES LABELS "unit;dbus;x11")
