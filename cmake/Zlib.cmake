# zlib 1.2.13 as the static target devurorov_zlib.
#   x86_64: Debian's libz-mingw-w64-dev.
#   aarch64 and the fuzz tree (instrumented there like the code it serves):
#   the library sources of Debian's zlib source package, unpacked under
#   tools/zlib/src by scripts/setup.sh (no gz* file I/O parts).

if(DEVUROROV_WINDOWS_ARCH STREQUAL "aarch64" OR DEVUROROV_FUZZ)
    set(_zlib_src "${PROJECT_SOURCE_DIR}/tools/zlib/src")
    if(NOT EXISTS "${_zlib_src}/zlib.h")
        message(FATAL_ERROR "zlib sources missing in ${_zlib_src}: run scripts/setup.sh")
    endif()
    add_library(devurorov_zlib STATIC
        "${_zlib_src}/adler32.c" "${_zlib_src}/compress.c" "${_zlib_src}/crc32.c"
        "${_zlib_src}/deflate.c" "${_zlib_src}/infback.c" "${_zlib_src}/inffast.c"
        "${_zlib_src}/inflate.c" "${_zlib_src}/inftrees.c" "${_zlib_src}/trees.c"
        "${_zlib_src}/uncompr.c" "${_zlib_src}/zutil.c")
    # Third-party code: built without the project's warning flags.
    target_compile_options(devurorov_zlib PRIVATE -w)
    target_include_directories(devurorov_zlib SYSTEM PUBLIC "${_zlib_src}")
else()
    find_path(DEVUROROV_ZLIB_INCLUDE zlib.h REQUIRED)
    find_library(DEVUROROV_ZLIB_LIBRARY NAMES libz.a REQUIRED)
    add_library(devurorov_zlib STATIC IMPORTED GLOBAL)
    set_target_properties(devurorov_zlib PROPERTIES
        IMPORTED_LOCATION "${DEVUROROV_ZLIB_LIBRARY}"
        INTERFACE_INCLUDE_DIRECTORIES "${DEVUROROV_ZLIB_INCLUDE}")
endif()
