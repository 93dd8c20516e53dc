# Cross build for 32-bit ARM Linux with hardware floating point (Debian's
# armhf, the 32-bit Raspberry Pi systems), tested under qemu-arm. Here
# pointers, size_t and long are 32 bits wide.
set(CMAKE_SYSTEM_PROCESSOR armv7l)
set(cross_triplet arm-linux-gnueabihf)
set(cross_qemu qemu-arm)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
