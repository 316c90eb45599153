# The native fuzz tree: Debian's clang 14 with libFuzzer, AddressSanitizer
# and UndefinedBehaviorSanitizer.
set(CMAKE_C_COMPILER clang-14)
set(CMAKE_CXX_COMPILER clang++-14)
set(DEVUROROV_FUZZ ON CACHE BOOL "Build the fuzz targets only" FORCE)
