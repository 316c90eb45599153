#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace test_support {

// A fresh folder under the user's temp folder, removed with its contents.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // Full wide path of a name inside the folder.
    std::wstring File(std::wstring_view name) const;
    // Writes bytes to a file inside the folder and returns its path.
    std::wstring Write(std::wstring_view name, std::string_view bytes) const;
    // Names of the entries in the folder, sorted.
    std::vector<std::wstring> Entries() const;

private:
    std::filesystem::path path_;
};

// Whole content of a file; empty when it cannot be read.
std::string ReadAll(const std::filesystem::path& path);

}  // namespace test_support
