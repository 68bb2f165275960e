# What a deletion frees is checked on a real pnpm install: pnpm and the fixture's packages come
# from the npm registry on the first run and are kept in the build folder for every later one.
# The test measures with the scanner's helper threads and waits for the selection worker.
target_compile_definitions(frees_test PRIVATE
  DUSTWREN_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
  DUSTWREN_PNPM_CACHE="${CMAKE_BINARY_DIR}/pnpm-cache")
set_tests_properties(frees_test PROPERTIES LABELS "unit;threaded")
