# Run by CPack before it makes the Debian package of a build that links the
# C++ runtime into the programs: such a package would not take the
# distribution's fixes of that library, so it is not made.
message(FATAL_ERROR "this build links the C++ runtime statically, which a Debian package must "
                    "not; make the package with: cmake --workflow --preset deb")
