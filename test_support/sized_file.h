#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

namespace test_support {

// Makes a file of `size` bytes without writing them.
inline bool MakeSizedFile(const std::wstring& path, int64_t size) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    LARGE_INTEGER distance{};
    distance.QuadPart = size;
    const bool ok = SetFilePointerEx(file, distance, nullptr, FILE_BEGIN) && SetEndOfFile(file);
    CloseHandle(file);
    return ok;
}

}  // namespace test_support
