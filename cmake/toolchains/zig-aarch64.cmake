# Windows ARM64 with zig's clang, MinGW-w64 headers and CRT (pinned npm package).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR ARM64)

get_filename_component(_zig_wrappers "${CMAKE_CURRENT_LIST_DIR}/../../tools/zig" ABSOLUTE)
set(CMAKE_C_COMPILER "${_zig_wrappers}/zig-cc")
set(CMAKE_CXX_COMPILER "${_zig_wrappers}/zig-c++")
set(CMAKE_AR "${_zig_wrappers}/zig-ar" CACHE FILEPATH "")
set(CMAKE_RANLIB "${_zig_wrappers}/zig-ranlib" CACHE FILEPATH "")
set(CMAKE_RC_COMPILER llvm-windres-14)
set(CMAKE_DLLTOOL llvm-dlltool-14)

set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)

set(DEVUROROV_WINDOWS_ARCH aarch64)
# llvm-windres writes x64 objects unless told otherwise.
set(CMAKE_RC_FLAGS_INIT "--target=aarch64-w64-mingw32")
