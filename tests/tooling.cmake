# Checks on the project's own files, run with the suite.
add_test(NAME format_check
  COMMAND sh -c "git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run --Werror"
  WORKING_DIRECTORY ${CMAKE_SOURCE_DIR})
add_test(NAME desktop_file_valid
  COMMAND desktop-file-validate ${CMAKE_SOURCE_DIR}/data/dustwren.desktop)
add_test(NAME metainfo_valid
  COMMAND appstreamcli validate --no-net --pedantic
          ${CMAKE_SOURCE_DIR}/data/io.dustwren.Dustwren.metainfo.xml)
# The newest release the software centres show is the version being built.
add_test(NAME metainfo_release_is_version
  COMMAND sh -c [[line=$(grep -m1 '<release ' "$0"); case "$line" in *"version=\"$1\""*) exit 0;; esac
                  echo "newest release: $line; version being built: $1"; exit 1]]
          ${CMAKE_SOURCE_DIR}/data/io.dustwren.Dustwren.metainfo.xml ${PROJECT_VERSION})
set_tests_properties(format_check desktop_file_valid metainfo_valid metainfo_release_is_version
  PROPERTIES LABELS tooling)
# A colour literal of the wrong form stops the build instead of painting nothing: the good one
# builds, each bad one does not.
add_test(NAME theme_colour_literals
  COMMAND sh -c [[cxx=$0; src=$1; inc=$2
    build() { "$cxx" -std=c++20 -fsyntax-only -I"$inc" "-DLITERAL=$1" "$src" 2>/dev/null; }
    build '"#FF599E"' || { echo "a good literal did not build"; exit 1; }
    for bad in '"#ff599e"' '"#FF59GE"' '"FF599EE"' '"#FF 99E"'; do
      if build "$bad"; then echo "built: $bad"; exit 1; fi
    done]]
    ${CMAKE_CXX_COMPILER} ${CMAKE_SOURCE_DIR}/tests/compile/colour_literal.cpp
    ${CMAKE_SOURCE_DIR}/src/engine)
set_tests_properties(theme_colour_literals PROPERTIES LABELS tooling)
