# The Debian package's programs are built with the distribution's hardening,
# as dpkg-buildflags gives it: fortified string and memory calls, the stack
# protector, relro and immediate binding (the compiler makes PIE by default).
# Included before any target, so that every target gets the flags.
option(TALLY_DEBIAN_BUILDFLAGS "Compile and link with the flags of dpkg-buildflags, all hardening on" OFF)
if(TALLY_DEBIAN_BUILDFLAGS)
  find_program(DPKG_BUILDFLAGS dpkg-buildflags REQUIRED)
  foreach(kind CPPFLAGS CXXFLAGS LDFLAGS)
    # Run in the source tree, so that the file-prefix map writes its paths
    # relative to it.
    execute_process(COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
                            ${DPKG_BUILDFLAGS} --get ${kind}
                    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
                    OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE
                    COMMAND_ERROR_IS_FATAL ANY)
    separate_arguments(flags UNIX_COMMAND "${flags}")
    if(kind STREQUAL "LDFLAGS")
      add_link_options(${flags})
    else()
      add_compile_options(${flags})
    endif()
  endforeach()
endif()
