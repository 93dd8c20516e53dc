# The packages, made by CPack: a Debian package of a Linux build and a zip of
# the Windows build. What goes into each is chosen by install component:
#   (unnamed)  the programs, in bin/
#   manuals    the manual pages as they are, for `cmake --install`
#   docs       the README, the upstream changes (CHANGELOG.md), the example
#              site and the examples of a nightly run
#              (cron, systemd) in the documentation directory
#   debian     what Debian's layout wants instead: compressed manual pages,
#              the copyright file, the compressed changelog and lintian's
#              overrides
#   windows    the zip's flat folder: the programs, the README as CR LF text
#              and the example site
# The last two are only installed into packages.

set(CPACK_PACKAGE_NAME tally)
set(CPACK_PACKAGE_VENDOR "the tally developers")
set(CPACK_PACKAGE_CONTACT "tally developers <tally@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "statistics report from the caller log of a BBS")
# Lines of at most 80 characters, as Debian wants them.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
  "tally reads the caller log of a dial-up bulletin board system, CALLERS.LOG,"
  "counts what the callers did (calls, doors, downloads and uploads, bulletins,"
  "messages, chats, connect speeds) and writes the same statistics report twice:"
  "as plain text and with ANSI colours, in code page 437, ready to be shown to"
  "callers as a bulletin. tlinst writes its configuration.")
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/packages)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)

set(tally_package_files ${CMAKE_BINARY_DIR}/package-files)
file(MAKE_DIRECTORY ${tally_package_files})

if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME tally-${PROJECT_VERSION}-win64)
  set(CPACK_COMPONENTS_ALL windows)
  set(CPACK_COMPONENT_INCLUDE_TOPLEVEL_DIRECTORY ON)

  # The README as Windows text; read again whenever it changes.
  foreach(readme README.md examples/site/README.md)
    file(READ ${PROJECT_SOURCE_DIR}/${readme} text)
    string(REPLACE "\r\n" "\n" text "${text}")
    string(REPLACE "\n" "\r\n" text "${text}")
    get_filename_component(folder ${readme} DIRECTORY)
    file(WRITE ${tally_package_files}/${folder}/README.TXT "${text}")
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${readme})
  endforeach()
  install(TARGETS tally tlinst RUNTIME DESTINATION . COMPONENT windows EXCLUDE_FROM_ALL)
  install(FILES ${tally_package_files}/README.TXT DESTINATION . COMPONENT windows EXCLUDE_FROM_ALL)
  install(FILES ${PROJECT_SOURCE_DIR}/examples/site/CALLERS.LOG
                ${PROJECT_SOURCE_DIR}/examples/site/DOOR.LST
                ${tally_package_files}/examples/site/README.TXT
          DESTINATION example-site COMPONENT windows EXCLUDE_FROM_ALL)
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_COMPONENTS_ALL Unspecified docs debian)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

  # Compressed as Debian wants them: the most, and without a time stamp,
  # so that the same sources make the same package.
  set(tally_compressed)
  foreach(source man/tally.1 man/tlinst.1 cmake/debian/changelog)
    get_filename_component(name ${source} NAME)
    set(compressed ${tally_package_files}/${name}.gz)
    add_custom_command(OUTPUT ${compressed}
      COMMAND sh -c "gzip -9n <\"$1\" >\"$2\"" gzip ${PROJECT_SOURCE_DIR}/${source} ${compressed}
      DEPENDS ${PROJECT_SOURCE_DIR}/${source}
      VERBATIM)
    list(APPEND tally_compressed ${compressed})
  endforeach()
  add_custom_target(package-files ALL DEPENDS ${tally_compressed})

  install(FILES ${tally_package_files}/tally.1.gz ${tally_package_files}/tlinst.1.gz
          DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT debian EXCLUDE_FROM_ALL)
  install(FILES ${PROJECT_SOURCE_DIR}/cmake/debian/copyright ${tally_package_files}/changelog.gz
          DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT debian EXCLUDE_FROM_ALL)
  # Stripped as Debian strips its programs: also without the compilers'
  # notes in .comment. (This runs after the programs' own install rule.)
  install(CODE "foreach(program tally tlinst)
                  execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment
                                          \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/\${program}\"
                                  COMMAND_ERROR_IS_FATAL ANY)
                endforeach()"
          COMPONENT debian EXCLUDE_FROM_ALL)
  install(FILES ${PROJECT_SOURCE_DIR}/cmake/debian/lintian-overrides
          DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME tally
          COMPONENT debian EXCLUDE_FROM_ALL)
  install(FILES README.md CHANGELOG.md DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT docs)
  install(DIRECTORY examples/site examples/cron examples/systemd
          DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples COMPONENT docs)
endif()

include(CPack)

# The package workflow also makes the Windows zip, from the Windows build in
# build-windows/ (which the windows workflow makes and tests), and tests both
# packages once they are made.
option(TALLY_PACKAGE_TESTS "Build the Windows programs as well and test both packages" OFF)
if(TALLY_PACKAGE_TESTS AND NOT WIN32)
  add_custom_target(windows-build ALL
    COMMAND ${CMAKE_COMMAND} --preset windows
    COMMAND ${CMAKE_COMMAND} --build --preset windows
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
    USES_TERMINAL
    VERBATIM)

  enable_testing()
  add_test(NAME DebianPackage
    COMMAND ${CMAKE_COMMAND} -DPACKAGES=${CPACK_PACKAGE_DIRECTORY} -DSITE=${PROJECT_SOURCE_DIR}/examples/site
            -DWORK=${CMAKE_BINARY_DIR}/check-deb -DREFERENCE=$<TARGET_FILE:tally>
            -P ${PROJECT_SOURCE_DIR}/cmake/check_deb.cmake)
  add_test(NAME WindowsZip
    COMMAND ${CMAKE_COMMAND} -DPACKAGES=${CPACK_PACKAGE_DIRECTORY} -DSITE=${PROJECT_SOURCE_DIR}/examples/site
            -DWORK=${CMAKE_BINARY_DIR}/check-zip -DREFERENCE=$<TARGET_FILE:tally>
            -DWINE_RUN=${PROJECT_SOURCE_DIR}/cmake/wine-run.sh
            -P ${PROJECT_SOURCE_DIR}/cmake/check_zip.cmake)
endif()
