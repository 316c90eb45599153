# Compile settings shared by every target of the project's own code.

add_library(devurorov_defaults INTERFACE)
target_compile_options(devurorov_defaults INTERFACE
    -Wall -Wextra -Wpedantic -Werror -Wnon-virtual-dtor)

if(WIN32)
    target_compile_definitions(devurorov_defaults INTERFACE
        UNICODE _UNICODE NOMINMAX WIN32_LEAN_AND_MEAN
        _WIN32_WINNT=0x0A00 WINVER=0x0A00)
endif()

# Project code sees its headers from the repository root:
#   #include "player/platform/files.h"
target_include_directories(devurorov_defaults INTERFACE "${PROJECT_SOURCE_DIR}")

function(devurorov_library name)
    add_library(${name} STATIC ${ARGN})
    target_link_libraries(${name} PUBLIC devurorov_defaults)
endfunction()

# Wide entry points: MinGW GCC has -municode; the ARM64 driver does not, so
# a small shim supplies main or WinMain there.
function(devurorov_wide_entry target kind)
    if(DEVUROROV_WINDOWS_ARCH STREQUAL "aarch64")
        target_sources(${target} PRIVATE "${PROJECT_SOURCE_DIR}/tools/zig/unicode_entry.c")
        if(kind STREQUAL "console")
            target_compile_definitions(${target} PRIVATE DEVUROROV_ENTRY_WMAIN)
            target_link_libraries(${target} PRIVATE shell32)
        else()
            target_link_options(${target} PRIVATE -Wl,--subsystem,windows)
        endif()
    else()
        target_link_options(${target} PRIVATE -municode)
    endif()
endfunction()

# A Windows GUI program with wWinMain.
function(devurorov_gui_program name)
    add_executable(${name} WIN32 ${ARGN})
    target_link_libraries(${name} PRIVATE devurorov_defaults)
    devurorov_wide_entry(${name} gui)
    set_property(GLOBAL APPEND PROPERTY DEVUROROV_PROGRAMS ${name})
endfunction()

# A Windows console program with wmain (tools and benchmarks).
function(devurorov_console_program name)
    add_executable(${name} ${ARGN})
    target_link_libraries(${name} PRIVATE devurorov_defaults)
    devurorov_wide_entry(${name} console)
    set_property(GLOBAL APPEND PROPERTY DEVUROROV_PROGRAMS ${name})
endfunction()
