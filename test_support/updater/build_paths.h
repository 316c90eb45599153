#pragma once

// Paths of build outputs, passed to the tests as the host's paths, seen
// from Wine through its Z: drive.

#include <filesystem>
#include <string>
#include <string_view>

namespace test_support {

inline std::filesystem::path build_output(std::string_view host_path) {
    std::wstring path = L"Z:";
    for (char c : host_path) path += c == '/' ? L'\\' : static_cast<wchar_t>(static_cast<unsigned char>(c));
    return std::filesystem::path(path);
}

}  // namespace test_support
