# Cross build for 32-bit Windows with Debian's mingw-w64, the programs run
# through 32-bit wine. 32-bit Windows is the one that still runs the DOS
# programs of a BBS beside tally; a 64-bit tally.exe does not start there.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(mingw_triplet i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-common.cmake)
