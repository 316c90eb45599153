/*
 * Gives a test a private folder on disk: construction claims a new one, the methods build paths
 * from the stored path, and destruction deletes the tree. ReadAll is separate and takes a path
 * from anywhere.
 */
#include "test_support/temp_dir.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <sstream>
#include <vector>

namespace test_support {

namespace {
std::atomic<unsigned> g_counter{0};
}

TempDir::TempDir() {
    wchar_t base[MAX_PATH + 1] = {};
    GetTempPathW(MAX_PATH, base);
    for (;;) {
        // The process id separates test programs running at once, the counter separates folders
        // within one: process 40 gets devurorov-test-40-0, then devurorov-test-40-1.
        std::filesystem::path candidate = std::filesystem::path(base) /
            (L"devurorov-test-" + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(g_counter++));
        // Creation fails when the name exists, so a leftover folder is passed over and the next
        // counter value is tried.
        if (CreateDirectoryW(candidate.c_str(), nullptr)) {
            path_ = candidate;
            return;
        }
    }
}

TempDir::~TempDir() {
    std::error_code ignored;
    // The error_code overload reports failure without throwing, which a destructor must not do.
    std::filesystem::remove_all(path_, ignored);
}

std::wstring TempDir::File(std::wstring_view name) const { return (path_ / name).wstring(); }

std::wstring TempDir::Write(std::wstring_view name, std::string_view bytes) const {
    const std::filesystem::path file = path_ / name;
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return file.wstring();
}

std::vector<std::wstring> TempDir::Entries() const {
    std::vector<std::wstring> names;
    for (const auto& entry : std::filesystem::directory_iterator(path_)) {
        names.push_back(entry.path().filename().wstring());
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::string ReadAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

}  // namespace test_support
