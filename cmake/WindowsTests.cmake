# GoogleTest programs for Windows, run under Wine on the x86_64 tree.

include(GoogleTest)

set(DEVUROROV_GTEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources")
set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory("${DEVUROROV_GTEST_SOURCE}" "${CMAKE_BINARY_DIR}/googletest" EXCLUDE_FROM_ALL SYSTEM)

# Tests run only where an emulator can start them (the x86_64 tree);
# the ARM64 tree builds the same programs without running them.
set(DEVUROROV_SOURCE_DIR "${PROJECT_SOURCE_DIR}")
if(DEVUROROV_WINDOWS_ARCH STREQUAL "x86_64")
    set(DEVUROROV_WINE_STATE "${CMAKE_BINARY_DIR}/wine" CACHE PATH "Wine harness state (prefix, display, server)")
    set(DEVUROROV_RUN_TESTS ON)
    configure_file("${PROJECT_SOURCE_DIR}/tools/wine/wine-run.in"
        "${CMAKE_BINARY_DIR}/wine-run" @ONLY
        FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
    set(CMAKE_CROSSCOMPILING_EMULATOR "${CMAKE_BINARY_DIR}/wine-run")
else()
    set(DEVUROROV_RUN_TESTS OFF)
endif()
enable_testing()

# devurorov_test(NAME SOURCES ... [LIBRARIES ...] [RESOURCE_LOCK name])
# RESOURCE_LOCK keeps the program's cases from running at the same time as
# other cases holding that lock (named kernel objects, machine-wide files).
function(devurorov_test name)
    cmake_parse_arguments(T "" "RESOURCE_LOCK" "SOURCES;LIBRARIES" ${ARGN})
    add_executable(${name} ${T_SOURCES})
    target_link_libraries(${name} PRIVATE devurorov_defaults ${T_LIBRARIES} gmock gtest_main)
    set_property(TARGET ${name} PROPERTY CROSSCOMPILING_EMULATOR "${CMAKE_CROSSCOMPILING_EMULATOR}")
    set_property(GLOBAL APPEND PROPERTY DEVUROROV_TEST_PROGRAMS ${name})
    set(_lock "")
    if(T_RESOURCE_LOCK)
        set(_lock RESOURCE_LOCK ${T_RESOURCE_LOCK})
    endif()
    if(DEVUROROV_RUN_TESTS)
        gtest_discover_tests(${name}
            TEST_PREFIX "${name}."
            DISCOVERY_MODE PRE_TEST
            DISCOVERY_TIMEOUT 120
            PROPERTIES TIMEOUT 150 ${_lock})
    endif()
endfunction()
