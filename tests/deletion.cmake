# The race loop of the deletion tests runs a second thread against the walk.
set_tests_properties(shell_ops_test PROPERTIES LABELS "unit;threaded")

# libFuzzer targets for the mountinfo parser and the guard's path normalisation, each run for
# FUZZ_SECONDS (read when the test runs). The units under test are compiled into the target
# with the fuzzer's coverage and the sanitizers; the rest comes from dustwren_engine.
if(DUSTWREN_FUZZ)
  set(DELETION_FUZZ_FLAGS -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all)
  set(mountinfo_fuzz_SOURCES ${CMAKE_SOURCE_DIR}/src/engine/mounts.cpp
      ${CMAKE_SOURCE_DIR}/src/engine/strutil.cpp)
  set(normalize_fuzz_SOURCES ${CMAKE_SOURCE_DIR}/src/engine/deletion_guard.cpp)
  foreach(target mountinfo_fuzz normalize_fuzz)
    add_executable(${target} ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/${target}.cpp ${${target}_SOURCES})
    target_compile_options(${target} PRIVATE ${DELETION_FUZZ_FLAGS})
    target_link_options(${target} PRIVATE ${DELETION_FUZZ_FLAGS})
    target_link_libraries(${target} PRIVATE dustwren_engine)
    set(corpus ${CMAKE_CURRENT_BINARY_DIR}/${target}_corpus)
    set(seeds ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/seeds/${target})
    # The first folder collects new inputs; the seeds in the source tree are only read.
    add_test(NAME ${target}
             COMMAND sh -c [=[mkdir -p "$1" && exec "$0" -max_total_time="${FUZZ_SECONDS:-30}" "$@"]=]
                     $<TARGET_FILE:${target}> ${corpus} ${seeds})
    set_tests_properties(${target} PROPERTIES LABELS fuzz TIMEOUT 3600)
  endforeach()
endif()

# The gate file system that the deletion tests mount where a folder must stop answering.
target_compile_definitions(shell_ops_test PRIVATE DUSTWREN_FAKES_DIR="${CMAKE_CURRENT_SOURCE_DIR}/fakes")
