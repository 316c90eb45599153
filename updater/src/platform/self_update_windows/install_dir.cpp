/*
 * Builds and checks the folder a self-update works in, and answers the questions that decide
 * whether it may run: elevation, reparse points, the location of the running program and its
 * version. Folders are created from the top down and checked after creation, because the check has
 * to open them. The path helpers only join names and touch no disk. Four readings of the system go
 * through replaceable values behind one mutex, and an empty value selects the real Windows call.
 * Failures come back as Result or Status, except in same_path, which answers false.
 */
#include "updater/src/platform/self_update_windows/install_dir.h"

#include <shlobj.h>

#include "updater/src/platform/self_update_windows/file_operations.h"

#include <mutex>
#include <vector>

namespace platform::self_update_windows {

namespace {

using core::Error;

constexpr char kReparseRefused[] = "Updater directories must not be reparse points";

// Test seams. Lock order: a leaf lock, taken by any thread only to copy or
// set a value; no other lock is taken while it is held.
std::mutex g_seam_mutex;
std::optional<std::filesystem::path> g_install_root;
std::optional<std::filesystem::path> g_running_executable;
std::optional<bool> g_elevated;
AttributeReader g_attribute_reader;

// Returns a copy, so the caller uses the value after the lock is gone. This matters for the
// attribute reader: it runs outside the mutex and may itself touch a seam without a deadlock.
template <class T>
T read_seam(const T& value) {
    std::lock_guard<std::mutex> lock(g_seam_mutex);
    return value;
}

template <class T>
void write_seam(T& slot, T value) {
    std::lock_guard<std::mutex> lock(g_seam_mutex);
    slot = std::move(value);
}

Result<std::filesystem::path> local_app_data() {
    if (std::optional<std::filesystem::path> root = read_seam(g_install_root)) return *root;
    PWSTR folder = nullptr;
    HRESULT hr = SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &folder);
    if (FAILED(hr)) {
        // The shell's buffer belongs to the caller even when the call fails, so both ways out free
        // it. On success the path copies the text first.
        if (folder) CoTaskMemFree(folder);
        return core::windows_error(static_cast<uint32_t>(hr));
    }
    std::filesystem::path path(folder);
    CoTaskMemFree(folder);
    return path;
}

// Creates the folder and every missing parent.
Status create_folder_tree(const std::filesystem::path& path) {
    if (is_existing_folder(path)) return {};
    std::filesystem::path parent = path.parent_path();
    // The recursion ends at the first existing folder, or at a root, whose parent_path is the root
    // itself. With only C:\A present, C:\A\B\C first creates B and then C.
    if (!parent.empty() && parent != path) {
        if (Status made = create_folder_tree(parent); !made) return made;
    }
    if (!CreateDirectoryW(path.c_str(), nullptr)) {
        DWORD code = GetLastError();
        // Another process may create the folder between the check above and this call, which is
        // fine. A file of that name gives the same code, so the second check tells the two apart.
        if (code != ERROR_ALREADY_EXISTS || !is_existing_folder(path)) {
            return core::windows_failure("Cannot create updater directory", code);
        }
    }
    return {};
}

Result<uint32_t> read_attributes_without_following(const std::filesystem::path& path) {
    // FILE_FLAG_OPEN_REPARSE_POINT opens the link itself rather than its target, which would hide
    // the attribute. FILE_FLAG_BACKUP_SEMANTICS is required to open a folder at all.
    HANDLE handle = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS,
                                nullptr);
    if (handle == INVALID_HANDLE_VALUE) return core::last_windows_error();
    BY_HANDLE_FILE_INFORMATION information{};
    BOOL read = GetFileInformationByHandle(handle, &information);
    // Saved before CloseHandle, which may overwrite the last error.
    DWORD code = GetLastError();
    CloseHandle(handle);
    if (!read) return core::windows_error(code);
    return static_cast<uint32_t>(information.dwFileAttributes);
}

// The canonical path with links followed; nothing when it cannot be opened.
std::optional<std::wstring> final_path(const std::filesystem::path& path) {
    HANDLE handle = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return std::nullopt;
    std::wstring out(MAX_PATH, L'\0');
    DWORD length = GetFinalPathNameByHandleW(handle, out.data(), static_cast<DWORD>(out.size()), FILE_NAME_NORMALIZED);
    // On success the length excludes the terminating null; when the buffer is too small it is the
    // required size including it. A value not below the buffer size therefore means a second try
    // with more room.
    if (length >= out.size()) {
        out.resize(length + 1);
        length = GetFinalPathNameByHandleW(handle, out.data(), static_cast<DWORD>(out.size()), FILE_NAME_NORMALIZED);
    }
    CloseHandle(handle);
    // Zero is a failed call. A length that still does not fit means that the path grew between the
    // two calls, and it is given up.
    if (length == 0 || length >= out.size()) return std::nullopt;
    out.resize(length);
    return out;
}

// Folds A to Z only, independent of the locale: "RUZ" equals "ruz", while letters outside ASCII
// must match exactly.
wchar_t fold_ascii(wchar_t c) { return (c >= L'A' && c <= L'Z') ? static_cast<wchar_t>(c - L'A' + L'a') : c; }

}  // namespace

Result<std::filesystem::path> install_dir() {
    Result<std::filesystem::path> root = local_app_data();
    if (!root) return root.error();
    std::filesystem::path product = *root / L"DEVUrorov";
    if (Status made = create_folder_tree(product); !made) return made.error();
    // Covers "DEVUrorov" itself, not the folders above it. "Updater" is only appended here;
    // prepare_install_dir creates and checks it.
    if (Status checked = ensure_not_reparse_point(product); !checked) return checked.error();
    return product / L"Updater";
}

Result<std::filesystem::path> prepare_install_dir() {
    Result<std::filesystem::path> folder = install_dir();
    if (!folder) return folder;
    // The order matters: "Updater" is checked before "staging" is created inside it, so nothing is
    // created through a redirected folder.
    for (const std::filesystem::path& path : {*folder, *folder / L"staging"}) {
        if (Status made = create_folder_tree(path); !made) return made.error();
        if (Status checked = ensure_not_reparse_point(path); !checked) return checked.error();
    }
    return folder;
}

std::filesystem::path candidate_path(const std::filesystem::path& install_folder) {
    return install_folder / L"staging" / L"candidate.exe";
}

std::filesystem::path staged_manifest_path(const std::filesystem::path& install_folder) {
    return install_folder / L"staging" / L"manifest.json";
}

std::filesystem::path helper_path(const std::filesystem::path& install_folder) {
    return install_folder / L"staging" / L"helper.exe";
}

std::filesystem::path installed_executable_path(const std::filesystem::path& install_folder) {
    return install_folder / L"RUZUpdate.exe";
}

Status ensure_not_elevated() {
    std::optional<bool> elevated = read_seam(g_elevated);
    // An override of false also skips the query; only an empty override reads the process token.
    if (!elevated) {
        HANDLE token = nullptr;
        if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return core::last_windows_error();
        TOKEN_ELEVATION elevation{};
        DWORD size = 0;
        BOOL read = GetTokenInformation(token, TokenElevation, &elevation, sizeof elevation, &size);
        DWORD code = GetLastError();
        CloseHandle(token);
        if (!read) return core::windows_error(code);
        elevated = elevation.TokenIsElevated != 0;
    }
    if (*elevated) return Error("Self-update must run without administrator privileges");
    return {};
}

Status ensure_not_reparse_point(const std::filesystem::path& path) {
    AttributeReader reader = read_seam(g_attribute_reader);
    Result<uint32_t> attributes = reader ? reader(path) : read_attributes_without_following(path);
    // A path that cannot be opened, such as a missing one, is an error and does not pass as an
    // ordinary folder.
    if (!attributes) return attributes.error();
    // Tests one bit among others: a plain folder has 0x10 and passes, a junction has 0x410 and is
    // refused.
    if ((*attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return Error(kReparseRefused);
    return {};
}

// Compares where the paths lead, not how they are written, so a short name or a link to the same
// file matches. If either path cannot be opened the answer is false.
bool same_path(const std::filesystem::path& a, const std::filesystem::path& b) {
    std::optional<std::wstring> first = final_path(a);
    std::optional<std::wstring> second = final_path(b);
    if (!first || !second || first->size() != second->size()) return false;
    for (size_t i = 0; i < first->size(); ++i) {
        if (fold_ascii((*first)[i]) != fold_ascii((*second)[i])) return false;
    }
    return true;
}

Result<std::filesystem::path> running_executable_path() {
    if (std::optional<std::filesystem::path> path = read_seam(g_running_executable)) return *path;
    std::vector<wchar_t> buffer(MAX_PATH);
    while (true) {
        DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0) return core::last_windows_error();
        // When the buffer is too small the text is cut and the length equals the buffer size, so
        // only a smaller length is a complete path. The buffer doubles from 260 up to 33280
        // characters, which is past the limit below, and then the loop ends with an error.
        if (length < buffer.size()) return std::filesystem::path(std::wstring(buffer.data(), length));
        if (buffer.size() >= 32768) return core::windows_error(ERROR_INSUFFICIENT_BUFFER);
        buffer.resize(buffer.size() * 2);
    }
}

Status ensure_per_user_installation(const std::filesystem::path& install_folder) {
    Result<std::filesystem::path> running = running_executable_path();
    if (!running) return running.error();
    // Both files must exist and open; otherwise the installation counts as a different one and the
    // update is refused.
    if (!same_path(*running, installed_executable_path(install_folder))) {
        return Error("Self-update is available only in the per-user installation");
    }
    return {};
}

TransactionLock& TransactionLock::operator=(TransactionLock&& other) noexcept {
    // Without this check a self-assignment would close the handle it is about to keep. Clearing
    // `other` leaves a single owner, so the handle is closed once.
    if (this != &other) {
        release();
        handle_ = other.handle_;
        other.handle_ = INVALID_HANDLE_VALUE;
    }
    return *this;
}

void TransactionLock::release() {
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
    // Reset so that a second release(), or the destructor after an explicit one, does nothing.
    handle_ = INVALID_HANDLE_VALUE;
}

Result<TransactionLock> lock_transaction(const std::filesystem::path& install_folder) {
    std::filesystem::path file = install_folder / L"update.lock";
    // Share mode 0 makes the open handle the lock: a second open fails until the first is closed,
    // which Windows also does when the process dies. The file stays behind, and its mere existence
    // means nothing. The install folder must already exist, as OPEN_ALWAYS creates only the file.
    HANDLE handle = CreateFileW(file.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return core::windows_failure("Another updater transaction is active", GetLastError());
    }
    return TransactionLock(handle);
}

Result<ExecutableVersion> executable_version(const std::filesystem::path& path) {
    DWORD ignored = 0;
    DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
    // Zero means that there is no version resource or that the file cannot be read. The upper
    // bound of 1 MiB limits the allocation, since the size comes from the file.
    if (size == 0 || size > 1048576) return Error("Missing executable version resource");
    std::vector<unsigned char> block(size);
    if (!GetFileVersionInfoW(path.c_str(), 0, size, block.data())) return core::last_windows_error();
    void* root = nullptr;
    UINT root_size = 0;
    if (!VerQueryValueW(block.data(), L"\\", &root, &root_size)) return core::last_windows_error();
    if (!root || root_size < sizeof(VS_FIXEDFILEINFO)) return Error("Invalid executable version");
    // Points into `block`, so it is valid only while that lives; the numbers are copied out below.
    const auto* info = static_cast<const VS_FIXEDFILEINFO*>(root);
    if (info->dwSignature != 0xFEEF04BD) return Error("Invalid version signature");
    // Each 32-bit half holds two parts, the high word first: 0x000A0000 and 0x00050000 give
    // 10.0.5.0.
    return ExecutableVersion{HIWORD(info->dwFileVersionMS), LOWORD(info->dwFileVersionMS),
                             HIWORD(info->dwFileVersionLS), LOWORD(info->dwFileVersionLS)};
}

void set_install_root_for_testing(std::optional<std::filesystem::path> root) { write_seam(g_install_root, std::move(root)); }

void set_running_executable_for_testing(std::optional<std::filesystem::path> path) {
    write_seam(g_running_executable, std::move(path));
}

void set_elevation_for_testing(std::optional<bool> elevated) { write_seam(g_elevated, elevated); }

void set_attribute_reader_for_testing(AttributeReader reader) { write_seam(g_attribute_reader, std::move(reader)); }

}  // namespace platform::self_update_windows
