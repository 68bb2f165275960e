# The colour-scheme watch talks to a fake portal on a private bus and reads the toolkit's
# settings on an Xvfb display of its own.
target_compile_definitions(desktop_theme_test
                           PRIVATE DUSTWREN_FAKES_DIR="${CMAKE_CURRENT_SOURCE_DIR}/fakes")
set_tests_properties(desktop_theme_test PROPERTIES LABELS "unit;dbus;x11")
