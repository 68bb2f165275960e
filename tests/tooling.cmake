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
