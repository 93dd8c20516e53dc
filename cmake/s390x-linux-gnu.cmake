# Cross build for 64-bit IBM Z Linux, tested under qemu-s390x: the one
# big-endian target, which shows whether the byte layout of the files read
# and written depends on the machine's byte order.
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(cross_triplet s390x-linux-gnu)
set(cross_qemu qemu-s390x)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
