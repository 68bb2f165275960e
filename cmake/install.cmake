# What `cmake --install` and the Debian package (`make deb`, CPack) put where. Included from the
# top-level CMakeLists.txt after every target is defined; the version is project(VERSION) there.
include(GNUInstallDirs)

# One rule per target. The window module goes into DUSTWREN_MODULE_DIR (set beside the program's
# target, which finds it there relative to its own folder), beside the system's libraries.
install(TARGETS dustwren RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS dustwren_window LIBRARY DESTINATION ${DUSTWREN_MODULE_DIR})

install(FILES data/dustwren.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES data/io.dustwren.Dustwren.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES data/dustwren.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

# The icon at the sizes a desktop asks for, rendered from data/dustwren.svg, so that no size is
# scaled from another by the desktop and no rendered file is kept in the tree.
set(DUSTWREN_ICON_SIZES 16 24 32 48 64 128 256 512)
set(icon_pngs "")
foreach(size ${DUSTWREN_ICON_SIZES})
  set(dir ${CMAKE_BINARY_DIR}/icons/${size}x${size})
  add_custom_command(
    OUTPUT ${dir}/dustwren.png
    COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
    COMMAND ${RSVG_CONVERT} --width ${size} --height ${size} --format png
            --output ${dir}/dustwren.png ${CMAKE_SOURCE_DIR}/data/dustwren.svg
    DEPENDS ${CMAKE_SOURCE_DIR}/data/dustwren.svg
    COMMENT "Rendering the ${size} px icon"
    VERBATIM)
  list(APPEND icon_pngs ${dir}/dustwren.png)
  install(FILES ${dir}/dustwren.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
add_custom_target(dustwren_icons ALL DEPENDS ${icon_pngs})

# The package's own documents: the licence in Debian's machine-readable form, and the changelog
# written from the metainfo's releases, whose newest must be the version being built.
set(DUSTWREN_DOC_BUILD ${CMAKE_BINARY_DIR}/doc)
configure_file(${CMAKE_SOURCE_DIR}/data/deb/copyright.in ${DUSTWREN_DOC_BUILD}/copyright @ONLY)
set(DUSTWREN_MAINTAINER "The Dustwren team <${DUSTWREN_SUPPORT_EMAIL}>")
add_custom_command(
  OUTPUT ${DUSTWREN_DOC_BUILD}/changelog.gz
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/scripts/gen_deb_changelog.py
          --metainfo ${CMAKE_SOURCE_DIR}/data/io.dustwren.Dustwren.metainfo.xml
          --package ${PROJECT_NAME} --version ${PROJECT_VERSION}
          --maintainer ${DUSTWREN_MAINTAINER} --out ${DUSTWREN_DOC_BUILD}/changelog.gz
  DEPENDS ${CMAKE_SOURCE_DIR}/scripts/gen_deb_changelog.py
          ${CMAKE_SOURCE_DIR}/data/io.dustwren.Dustwren.metainfo.xml
  COMMENT "Writing the package's changelog"
  VERBATIM)
add_custom_target(dustwren_changelog ALL DEPENDS ${DUSTWREN_DOC_BUILD}/changelog.gz)
install(FILES ${DUSTWREN_DOC_BUILD}/copyright ${DUSTWREN_DOC_BUILD}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The manual page, compressed as Debian asks: the best compression, no name or time stamp inside.
find_program(GZIP gzip REQUIRED)
configure_file(${CMAKE_SOURCE_DIR}/data/dustwren.1.in ${DUSTWREN_DOC_BUILD}/dustwren.1 @ONLY)
add_custom_command(
  OUTPUT ${DUSTWREN_DOC_BUILD}/dustwren.1.gz
  COMMAND ${GZIP} -9 -n -k -f ${DUSTWREN_DOC_BUILD}/dustwren.1
  DEPENDS ${DUSTWREN_DOC_BUILD}/dustwren.1
  COMMENT "Compressing the manual page"
  VERBATIM)
add_custom_target(dustwren_manual ALL DEPENDS ${DUSTWREN_DOC_BUILD}/dustwren.1.gz)
install(FILES ${DUSTWREN_DOC_BUILD}/dustwren.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# The Debian package: `cpack -G DEB` in the build folder (`make deb`) writes
# dustwren_<version>_<arch>.deb. Its dependencies come from the installed binaries through
# dpkg-shlibdeps, so they follow what is linked.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${PROJECT_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${DUSTWREN_MAINTAINER})
set(CPACK_PACKAGE_VENDOR "The Dustwren team")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${DUSTWREN_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${DUSTWREN_WEBSITE})
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "disk cleaner for the leftovers of developer tools
Dustwren finds the caches, SDK parts, dependency folders and logs that
developer tools leave in the home folder, measures them in the
background, and permanently deletes what the user ticks, behind a guard
that never lets a system location or one of the user's own folders go.
.
It can be used entirely from the keyboard, is read by a screen reader and
speaks the desktop's language. On a server or in a script,
`dustwren --report` prints what it would free, as text or as JSON,
without a display.")
# The binary keeps its dynamic symbol table, from which the crash report names functions.
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
include(CPack)
