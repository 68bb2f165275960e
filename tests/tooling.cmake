# Checks on the project's own files, run with the suite.
add_test(NAME format_check
  COMMAND sh -c "git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run --Werror"
  WORKING_DIRECTORY ${CMAKE_SOURCE_DIR})
add_test(NAME desktop_file_valid
  COMMAND desktop-file-validate ${CMAKE_SOURCE_DIR}/data/dustwren.desktop)
add_test(NAME metainfo_valid
  COMMAND appstreamcli validate --no-net --pedantic
          ${CMAKE_SOURCE_DIR}/data/io.dustwren.Dustwren.metainfo.xml)
set_tests_properties(format_check desktop_file_valid metainfo_valid PROPERTIES LABELS tooling)
