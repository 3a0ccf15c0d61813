# Cross build for the unit: 32-bit ARM Linux, hard-float ABI, with Debian's
# cross compiler and the armhf builds of the libraries installed beside the
# build machine's own (multiarch).
#
# With the library architecture set, find_library and find_package look in
# /usr/lib/arm-linux-gnueabihf only, never in the build machine's library
# folder. Headers of multiarch packages are the same for every architecture;
# their architecture-specific parts sit in /usr/include/arm-linux-gnueabihf,
# which the cross compiler searches by itself.

set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR arm)
set(CMAKE_LIBRARY_ARCHITECTURE arm-linux-gnueabihf)

set(CMAKE_CXX_COMPILER arm-linux-gnueabihf-g++)

# The test programs run under user-mode emulation, which takes the ARM
# dynamic linker and C runtime from the cross prefix and the armhf
# libraries from their multiarch folders.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-arm -L /usr/arm-linux-gnueabihf)

# Everything is built with this one compiler, so GCC's notes on the ARM
# argument-passing change of GCC 7.1 concern nothing here.
set(CMAKE_CXX_FLAGS_INIT "-Wno-psabi")
