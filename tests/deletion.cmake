# The race loop of the deletion tests runs a second thread against the walk.
set_tests_properties(shell_ops_test PROPERTIES LABELS "unit;threaded")
