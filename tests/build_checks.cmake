# Checks on how the project builds: the Makefile's installer step and the engine's include seams.
add_test(NAME make_deps_test
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/make_deps_test.sh ${CMAKE_SOURCE_DIR})
add_test(NAME include_seams_test
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/include_seams_test.sh ${CMAKE_CXX_COMPILER}
          ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR}/generated)
set_tests_properties(make_deps_test include_seams_test PROPERTIES LABELS tooling)
