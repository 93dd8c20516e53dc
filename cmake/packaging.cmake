# The packages, made by CPack: a Debian package of a Linux build and a zip of
# each Windows build (64-bit and 32-bit). What goes into each is chosen by install component:
#   (unnamed)  the programs, in bin/
#   manuals    the manual pages as they are, for `cmake --install`
#   docs       the README, the upstream changes (CHANGELOG.md), the example
#              site and the examples of a nightly run
#              (cron, logrotate, systemd) in the documentation directory
#   debian     what Debian's layout wants instead: compressed manual pages,
#              the copyright file, the compressed changelog and lintian's
#              overrides
#   windows    the zip, with no folder around it (it is unpacked into the
#              folder tally runs in): the programs, a README of its own and
#              the licence as CR LF text, both manuals as HTML and as CR LF
#              text, and the example site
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
  # The 32-bit build is for the 32-bit Windows that still runs DOS programs.
  if(CMAKE_SIZEOF_VOID_P EQUAL 4)
    set(CPACK_PACKAGE_FILE_NAME tally-${PROJECT_VERSION}-win32)
  else()
    set(CPACK_PACKAGE_FILE_NAME tally-${PROJECT_VERSION}-win64)
  endif()
  set(CPACK_COMPONENTS_ALL windows)
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
  set(CPACK_COMPONENT_INCLUDE_TOPLEVEL_DIRECTORY OFF)

  # The zip's own README (the project's README is about building), the
  # licence and the example site's README as Windows text; read again
  # whenever they change.
  foreach(readme cmake/windows/README.TXT examples/site/README.md LICENSE)
    file(READ ${PROJECT_SOURCE_DIR}/${readme} text)
    string(REPLACE "\r\n" "\n" text "${text}")
    string(REPLACE "\n" "\r\n" text "${text}")
    get_filename_component(folder ${readme} DIRECTORY)
    get_filename_component(leaf ${readme} NAME_WE)
    if(folder STREQUAL "cmake/windows")
      set(folder "")
    endif()
    file(WRITE ${tally_package_files}/${folder}/${leaf}.TXT "${text}")
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${readme})
  endforeach()

  # The manuals in forms that Windows opens: HTML for a web browser and
  # plain CR LF text, rendered from the manual pages at build time. Without
  # mandoc the programs build all the same, and the zip's test misses them.
  find_program(TALLY_MANDOC mandoc)
  set(tally_manuals)
  if(TALLY_MANDOC)
    foreach(page tally tlinst)
      set(source ${PROJECT_SOURCE_DIR}/man/${page}.1)
      set(html ${tally_package_files}/${page}-manual.html)
      set(text ${tally_package_files}/${page}-manual.txt)
      add_custom_command(OUTPUT ${html} ${text}
        COMMAND sh -c "\"$1\" -Thtml \"$2\" >\"$3\" && \"$1\" -Tascii \"$2\" | sed -e 's/.\\x08//g' -e 's/$/\\r/' >\"$4\""
                render "${TALLY_MANDOC}" ${source} ${html} ${text}
        DEPENDS ${source}
        VERBATIM)
      list(APPEND tally_manuals ${html} ${text})
    endforeach()
    add_custom_target(windows-manuals ALL DEPENDS ${tally_manuals})
  else()
    message(WARNING "no mandoc (apt-get install mandoc): the zip is made without the manuals")
  endif()

  install(TARGETS tally tlinst RUNTIME DESTINATION . COMPONENT windows EXCLUDE_FROM_ALL)
  install(FILES ${tally_package_files}/README.TXT ${tally_package_files}/LICENSE.TXT ${tally_manuals}
                ${PROJECT_SOURCE_DIR}/docs/counts.schema.json
          DESTINATION . COMPONENT windows EXCLUDE_FROM_ALL)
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
  # The package's programs use the distribution's C++ runtime, and its fixes:
  # a build that links its own (the default, for a faster start) makes none.
  if(TALLY_STATIC_CXX_RUNTIME)
    set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/refuse_static_deb.cmake)
  endif()
  install(FILES README.md CHANGELOG.md docs/counts.schema.json DESTINATION ${CMAKE_INSTALL_DOCDIR}
          COMPONENT docs)
  install(DIRECTORY examples/site examples/cron examples/logrotate examples/systemd
          DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples COMPONENT docs)
endif()

include(CPack)

# The package workflow also makes the Windows zips, from the Windows builds
# in build-windows/ and build-windows32/ (which the windows workflows make
# and test), and tests the packages once they are made.
option(TALLY_PACKAGE_TESTS "Build the Windows programs as well and test the packages" OFF)
# The deb workflow makes and tests the Debian package alone, with nothing
# but the Linux toolchain (and Debian's packaging tools).
option(TALLY_DEB_TEST "Test the Debian package once it is made" OFF)
if((TALLY_PACKAGE_TESTS OR TALLY_DEB_TEST) AND NOT WIN32)
  enable_testing()
  add_test(NAME DebianPackage
    COMMAND ${tally_bounded} ${CMAKE_COMMAND} -DPACKAGES=${CPACK_PACKAGE_DIRECTORY} -DSITE=${PROJECT_SOURCE_DIR}/examples/site
            -DWORK=${CMAKE_BINARY_DIR}/check-deb -DREFERENCE=$<TARGET_FILE:tally>
            -P ${PROJECT_SOURCE_DIR}/cmake/check_deb.cmake)
endif()
if(TALLY_PACKAGE_TESTS AND NOT WIN32)
  add_custom_target(windows-build ALL
    COMMAND ${CMAKE_COMMAND} --preset windows
    COMMAND ${CMAKE_COMMAND} --build --preset windows
    COMMAND ${CMAKE_COMMAND} --preset windows32
    COMMAND ${CMAKE_COMMAND} --build --preset windows32
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
    USES_TERMINAL
    VERBATIM)

  # Each zip under the wine of its build: the 32-bit one in a 32-bit prefix.
  add_test(NAME WindowsZip
    COMMAND ${tally_bounded} ${CMAKE_COMMAND} -DPACKAGES=${CPACK_PACKAGE_DIRECTORY} -DSITE=${PROJECT_SOURCE_DIR}/examples/site
            -DWORK=${CMAKE_BINARY_DIR}/check-zip -DREFERENCE=$<TARGET_FILE:tally>
            -DWINE_RUN=${PROJECT_SOURCE_DIR}/cmake/wine-run.sh -DBITS=64 -DMANUALS=${PROJECT_SOURCE_DIR}/man
            -P ${PROJECT_SOURCE_DIR}/cmake/check_zip.cmake)
  add_test(NAME WindowsZip32
    COMMAND ${tally_bounded} ${CMAKE_COMMAND} -E env WINEPREFIX=${PROJECT_SOURCE_DIR}/build-windows32/wine WINEARCH=win32
            ${CMAKE_COMMAND} -DPACKAGES=${CPACK_PACKAGE_DIRECTORY} -DSITE=${PROJECT_SOURCE_DIR}/examples/site
            -DWORK=${CMAKE_BINARY_DIR}/check-zip32 -DREFERENCE=$<TARGET_FILE:tally>
            -DWINE_RUN=${PROJECT_SOURCE_DIR}/cmake/wine-run.sh -DBITS=32 -DMANUALS=${PROJECT_SOURCE_DIR}/man
            -P ${PROJECT_SOURCE_DIR}/cmake/check_zip.cmake)
endif()
