# The Debian package and the Flatpak manifest: made, unpacked and run from a temporary root; read
# and held to the desktop entry, the metainfo and the version.
add_test(NAME package_test
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/package_test.sh ${CMAKE_BINARY_DIR} ${CMAKE_SOURCE_DIR}
          ${PROJECT_VERSION})
set_tests_properties(package_test PROPERTIES LABELS "tooling;package" TIMEOUT 300)
add_test(NAME flatpak_manifest_test
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/flatpak_manifest_test.py
          ${CMAKE_SOURCE_DIR} ${PROJECT_VERSION} ${CMAKE_COMMAND})
set_tests_properties(flatpak_manifest_test PROPERTIES LABELS "tooling;package" TIMEOUT 120)
# The metainfo's count of languages is English and one per translation catalogue.
add_test(NAME metainfo_languages_test
  COMMAND sh -c [[n=$(ls "$1"/po/*.po | wc -l); want="In $((n + 1)) languages"
                  grep -q "$want" "$1/data/io.dustwren.Dustwren.metainfo.xml" && exit 0
                  echo "the metainfo does not say: $want"; exit 1]]
          sh ${CMAKE_SOURCE_DIR})
set_tests_properties(metainfo_languages_test PROPERTIES LABELS tooling)
