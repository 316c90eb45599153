// Placeholder: replaced by the entry module's install folder, guards, file
// operations, log and autostart functions.
#include "updater/src/platform/self_update_windows/install_ops_placeholder.h"

#include <shlobj.h>

#include <chrono>
#include <ctime>
#include <mutex>
#include <thread>
#include <vector>

#include "updater/src/platform/self_update_windows/windows_errors.h"

namespace platform::self_update_windows {

namespace fs = std::filesystem;

namespace {

std::mutex g_seam_mutex;  // guards the two test answers below; any thread
// While empty, the real per-user folder is looked up; a set value is returned as it is.
std::optional<fs::path> g_install_dir;
std::optional<bool> g_elevated;

}  // namespace

void set_install_dir_for_testing(std::optional<fs::path> folder) {
    std::lock_guard lock(g_seam_mutex);
    g_install_dir = std::move(folder);
}

void set_elevated_for_testing(std::optional<bool> elevated) {
    std::lock_guard lock(g_seam_mutex);
    g_elevated = elevated;
}

// Creates and checks only the parent of the returned folder. The folder itself may not exist yet;
// prepare_install_dir adds it.
Result<fs::path> install_dir() {
    {
        std::lock_guard lock(g_seam_mutex);
        // The copy is made under the lock, so a setter on another thread cannot change the path
        // halfway. An override skips both the creation and the reparse check of the parent.
        if (g_install_dir) return *g_install_dir;
    }
    PWSTR raw = nullptr;
    const HRESULT hr = SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &raw);
    if (FAILED(hr)) {
        // The shell requires this buffer to be freed even after a failure, and CoTaskMemFree
        // accepts null.
        CoTaskMemFree(raw);
        return windows_error_from(static_cast<DWORD>(hr));
    }
    fs::path base(raw);
    CoTaskMemFree(raw);
    std::error_code ec;
    fs::create_directories(base / L"DEVUrorov", ec);
    // An existing folder is no error: create_directories then returns false but leaves `ec` clear,
    // so only `ec` is tested.
    if (ec) return Error(ec.message());
    // A Status is empty on success and holds the error otherwise, so the body of such an `if` is
    // the failure path.
    if (auto bad = ensure_not_reparse_point(base / L"DEVUrorov")) return *bad;
    return base / L"DEVUrorov" / L"Updater";
}

Result<fs::path> prepare_install_dir() {
    auto dir = install_dir();
    if (!dir) return dir.error();
    std::error_code ec;
    fs::create_directories(*dir / L"staging", ec);
    if (ec) return Error(ec.message());
    // The check opens the path, so it has to come after the creation. It looks only at the last
    // component, which is why the folder and "staging" are each checked.
    if (auto bad = ensure_not_reparse_point(*dir)) return *bad;
    if (auto bad = ensure_not_reparse_point(*dir / L"staging")) return *bad;
    return *dir;
}

fs::path candidate_path(const fs::path& d) { return d / L"staging" / L"candidate.exe"; }
fs::path staged_manifest_path(const fs::path& d) { return d / L"staging" / L"manifest.json"; }
fs::path helper_path(const fs::path& d) { return d / L"staging" / L"helper.exe"; }

Status ensure_not_elevated() {
    {
        std::lock_guard lock(g_seam_mutex);
        if (g_elevated) {
            if (*g_elevated) return Error("Self-update must run without administrator privileges");
            return std::nullopt;
        }
    }
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return last_windows_error();
    TOKEN_ELEVATION elevation{};
    DWORD size = 0;
    const BOOL ok = GetTokenInformation(token, TokenElevation, &elevation, sizeof elevation, &size);
    // Saved before CloseHandle, which may overwrite the last error.
    const DWORD error = GetLastError();
    CloseHandle(token);
    if (!ok) return windows_error_from(error);
    if (elevation.TokenIsElevated) return Error("Self-update must run without administrator privileges");
    return std::nullopt;
}

Status ensure_not_reparse_point(const fs::path& path) {
    // FILE_FLAG_OPEN_REPARSE_POINT opens a link itself instead of its target, without which the
    // attribute would never show. FILE_FLAG_BACKUP_SEMANTICS is needed to get a handle to a
    // directory. Full sharing keeps this short open from blocking other users of the path.
    HANDLE h = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return last_windows_error();
    FILE_BASIC_INFO info{};
    const BOOL ok = GetFileInformationByHandleEx(h, FileBasicInfo, &info, sizeof info);
    const DWORD error = GetLastError();
    CloseHandle(h);
    if (!ok) return windows_error_from(error);
    if (info.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) return Error("Updater directories must not be reparse points");
    return std::nullopt;
}

bool same_path(const fs::path& a, const fs::path& b) {
    std::error_code ea, eb;
    // canonical resolves dot segments and links but needs an existing path, so a missing file
    // makes the answer false even for two equal arguments. Case is ignored in the comparison
    // afterwards.
    const fs::path ca = fs::canonical(a, ea), cb = fs::canonical(b, eb);
    if (ea || eb) return false;
    return CompareStringOrdinal(ca.c_str(), -1, cb.c_str(), -1, TRUE) == CSTR_EQUAL;
}

Status ensure_per_user_installation(const fs::path& install_folder) {
    auto self = running_executable_path();
    if (!self) return self.error();
    if (!same_path(*self, install_folder / L"RUZUpdate.exe")) {
        return Error("Self-update is available only in the per-user installation");
    }
    return std::nullopt;
}

Result<TransactionLock> lock_transaction(const fs::path& install_folder) {
    // Share mode 0 makes every further open fail until this handle is closed, and that is the
    // whole lock. The file itself may remain: OPEN_ALWAYS takes an old one as readily as a new
    // one. Any open failure gets the same outer message, with the Windows error kept inside.
    HANDLE h = CreateFileW((install_folder / L"update.lock").c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                           OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return last_windows_error().wrapped("Another updater transaction is active");
    return TransactionLock(h);
}

Result<core::self_update::ReleaseVersion> executable_version(const fs::path& path) {
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
    // Zero means that no version data could be found; the upper bound limits the allocation below.
    if (size == 0 || size > 1048576) return Error("Missing executable version resource");
    std::vector<unsigned char> buffer(size);
    if (!GetFileVersionInfoW(path.c_str(), 0, size, buffer.data())) return last_windows_error();
    VS_FIXEDFILEINFO* info = nullptr;
    UINT length = 0;
    // "\\" asks for the fixed root block. `info` then points into `buffer`, so the buffer has to
    // outlive every read through it.
    if (!VerQueryValueW(buffer.data(), L"\\", reinterpret_cast<void**>(&info), &length)) return last_windows_error();
    if (info == nullptr || length < 52) return Error("Invalid executable version");
    if (info->dwSignature != 0xFEEF04BD) return Error("Invalid version signature");
    // Each DWORD carries two 16-bit parts, high half first: 0x00010002 and 0x00030004 give
    // 1.2.3.4.
    return core::self_update::ReleaseVersion{HIWORD(info->dwFileVersionMS), LOWORD(info->dwFileVersionMS),
                                             HIWORD(info->dwFileVersionLS), LOWORD(info->dwFileVersionLS)};
}

// Writes a sibling file first and then moves it over the target, so a reader finds the old or the
// new content, not half of it. For "installation.json" the sibling is "installation.writing". A
// failed write leaves it behind, and CREATE_ALWAYS empties it on the next call.
Status write_file_atomically(const fs::path& path, std::string_view bytes) {
    fs::path temporary = path;
    temporary.replace_extension(L"writing");
    HANDLE h = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return last_windows_error();
    if (auto bad = write_all(h, bytes)) {
        CloseHandle(h);
        return bad;
    }
    // Flushed before the move, so that the final name does not appear ahead of its data.
    if (!FlushFileBuffers(h)) {
        const DWORD error = GetLastError();
        CloseHandle(h);
        return windows_error_from(error);
    }
    // The handle was opened without sharing, so the move would fail while it is open.
    CloseHandle(h);
    return move_file_replacing(temporary, path);
}

Status move_file_replacing(const fs::path& from, const fs::path& to) {
    if (!MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        return last_windows_error().wrapped("Cannot move updater file");
    }
    return std::nullopt;
}

Status remove_file_if_exists(const fs::path& path) {
    if (DeleteFileW(path.c_str())) return std::nullopt;
    DWORD error = GetLastError();
    // A file or folder that is already gone counts as removed.
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return std::nullopt;
    // Windows refuses to delete a read-only file, so that attribute is cleared and the deletion
    // tried once more.
    if (error == ERROR_ACCESS_DENIED) {
        const DWORD attributes = GetFileAttributesW(path.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) &&
            SetFileAttributesW(path.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY) && DeleteFileW(path.c_str())) {
            return std::nullopt;
        }
        error = GetLastError();
    }
    return windows_error_from(error);
}

// Tries at least once, then repeats about every 100 ms for up to 10 seconds, but only while
// another process holds the file. Other errors end the loop at once. Without a backup path the old
// file is not kept.
Status replace_file_with_retry(const fs::path& target, const fs::path& replacement, const std::optional<fs::path>& backup) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (true) {
        if (ReplaceFileW(target.c_str(), replacement.c_str(), backup ? backup->c_str() : nullptr, 0, nullptr, nullptr)) {
            return std::nullopt;
        }
        const DWORD error = GetLastError();
        if ((error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION) &&
            std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            continue;
        }
        return windows_error_from(error).wrapped("Cannot replace updater executable");
    }
}

void append_log(const fs::path& install_folder, std::string_view text) {
    // With FILE_APPEND_DATA and no general write right, each write lands at the end of the file.
    HANDLE h = CreateFileW((install_folder / L"self-update.log").c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                           nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return;
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_s(&local, &now);
    char stamp[40];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%S%z", &local);
    std::string line(stamp);
    // %z yields an offset such as +0100; a colon before the last two characters makes it +01:00.
    if (line.size() >= 5) line.insert(line.size() - 2, ":");
    line += " ";
    line += text;
    line += "\n";
    (void)write_all(h, line);
    CloseHandle(h);
}

// Failures are dropped here and in append_log, so logging an error cannot replace the error being
// handled.
void log_event(const Error& error) {
    auto dir = prepare_install_dir();
    if (!dir) return;
    append_log(*dir, error.text());
}

}  // namespace platform::self_update_windows

namespace platform::windows {

LSTATUS set_autostart(HKEY run_key, std::wstring_view command) {
    // The view need not end in a null, but REG_SZ data must. The copy supplies it, and the size
    // counts it: "ab" is stored as (2 + 1) * 2 = 6 bytes.
    const std::wstring data(command);
    return RegSetValueExW(run_key, L"RUZUpdate", 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                          static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t)));
}

// A missing value comes back as an error status, unlike in remove_file_if_exists, so the caller
// decides whether that matters.
LSTATUS delete_autostart(HKEY run_key) { return RegDeleteValueW(run_key, L"RUZUpdate"); }

}  // namespace platform::windows
