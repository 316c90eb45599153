/*
 * Gives a voice-over job its files, text conversion, system figures, questions and a way to report
 * back. Updates and progress go into the job with the request's movie path and generation,
 * together with a callback that posts a message to the main window. File calls mostly report
 * failure through their return value, while the size and free-space queries throw.
 */
#include "player/voiceover/windows_worker_platform.h"

#include "player/app/window_messages.h"
#include "player/voiceover/dialog_seams.h"

#include <stdexcept>

#include "player/voiceover/file_macros.h"  // after <windows.h>

namespace player::platform::windows {

namespace {

// Owns the handle it is given and closes it on destruction, so the opener must not close it too.
class WindowsDadoriZIFileReader final : public player_core::DadoriZIFileReader {
public:
    explicit WindowsDadoriZIFileReader(HANDLE file) : file_(file) {}
    ~WindowsDadoriZIFileReader() override { CloseHandle(file_); }

    bool GetSize(int64_t* out) override {
        LARGE_INTEGER size{};
        if (out == nullptr || !GetFileSizeEx(file_, &size) || size.QuadPart < 0) return false;
        *out = size.QuadPart;
        return true;
    }

    // A count of zero or less succeeds without touching the file. At the end of the file the call
    // also succeeds, with *read at 0, so callers must look at the count to know when to stop.
    bool Read(void* buffer, int bytes, int* read) override {
        if (read == nullptr) return false;
        *read = 0;
        if (bytes <= 0) return true;
        DWORD done = 0;
        const BOOL ok = ReadFile(file_, buffer, static_cast<DWORD>(bytes), &done, nullptr);
        *read = static_cast<int>(done);
        return ok != FALSE;
    }

private:
    HANDLE file_;
};

// Shares writing as well as reading, so a file that another handle still has open for writing can
// be read, provided that handle shares reading.
HANDLE OpenForReading(const std::wstring& path) {
    return CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}

// Converts in two passes: the first asks for the size, the second fills the string. The text is
// cut at its first null, so L"ab\0cd" converts as "ab". Empty input and failure both give an empty
// string.
std::string WideToCodePage(UINT code_page, const std::wstring& text) {
    const size_t nul = text.find(L'\0');
    const size_t length = nul == std::wstring::npos ? text.size() : nul;
    // The Windows call takes the length as an int, so longer text is refused before the cast could
    // make it negative.
    if (length == 0 || length > 0x7FFFFFFF) return {};
    const int wide_length = static_cast<int>(length);
    const int size = WideCharToMultiByte(code_page, 0, text.data(), wide_length, nullptr, 0, nullptr, nullptr);
    if (size <= 0) return {};
    std::string out(static_cast<size_t>(size), '\0');
    if (WideCharToMultiByte(code_page, 0, text.data(), wide_length, out.data(), size, nullptr, nullptr) != size)
        return {};
    return out;
}

// The same two passes in the other direction, but without the cut: null bytes inside the data are
// converted along with the rest.
std::wstring CodePageToWide(UINT code_page, const char* data, size_t length) {
    if (length == 0 || length > 0x7FFFFFFF) return {};
    const int narrow_length = static_cast<int>(length);
    const int size = MultiByteToWideChar(code_page, 0, data, narrow_length, nullptr, 0);
    if (size <= 0) return {};
    std::wstring out(static_cast<size_t>(size), L'\0');
    if (MultiByteToWideChar(code_page, 0, data, narrow_length, out.data(), size) != size) return {};
    return out;
}

}  // namespace

// Captures the handle by value and not the object, so the callback stays valid even if it is run
// after this platform is destroyed.
std::function<void()> DadoriZIWorkerPlatform::Notify() const {
    const HWND main_window = main_window_;
    return [main_window]() {
        if (main_window != nullptr) PostMessageW(main_window, WM_PLAYER_VOICEOVER_UPDATE, 0, 0);
    };
}

// Without a job the answer is true, so work that checks it stops instead of running for nobody.
bool DadoriZIWorkerPlatform::IsCancelled(uint64_t generation) { return job_ == nullptr || job_->IsCancelled(generation); }

void DadoriZIWorkerPlatform::QueueUpdate(const player_core::DadoriZIRequest& request,
                                         player_core::DadoriZIUpdate update) {
    if (job_ != nullptr) job_->PostUpdate(request.movie_path, request.generation, std::move(update), Notify());
}

void DadoriZIWorkerPlatform::QueueProgress(const player_core::DadoriZIRequest& request, int percent) {
    if (job_ != nullptr) job_->PostProgress(request.movie_path, request.generation, percent, Notify());
}

bool DadoriZIWorkerPlatform::FileExists(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool DadoriZIWorkerPlatform::DeleteFile(const std::wstring& path) { return DeleteFileW(path.c_str()) != FALSE; }

bool DadoriZIWorkerPlatform::CopyFile(const std::wstring& source, const std::wstring& target) {
    // FALSE for the last argument lets the copy replace an existing target.
    return CopyFileW(source.c_str(), target.c_str(), FALSE) != FALSE;
}

// Clears *out first, so old contents do not survive a failed read. An empty file is a success with
// an empty vector.
bool DadoriZIWorkerPlatform::ReadWholeFile(const std::wstring& path, std::vector<uint8_t>* out) {
    if (out == nullptr) return false;
    out->clear();
    const HANDLE file = OpenForReading(path);
    if (file == INVALID_HANDLE_VALUE) return false;
    // The reader takes over the handle here and closes it on each later return, or if resize
    // throws.
    WindowsDadoriZIFileReader reader(file);
    int64_t size = 0;
    if (!reader.GetSize(&size) || static_cast<uint64_t>(size) > player_core::kReadWholeFileLimit) return false;
    if (size == 0) return true;
    out->resize(static_cast<size_t>(size));
    DWORD done = 0;
    if (!ReadFile(file, out->data(), static_cast<DWORD>(size), &done, nullptr)) {
        out->clear();
        return false;
    }
    // Trims the vector to the bytes read, in case the file became shorter after its size was
    // taken.
    out->resize(done);
    return true;
}

std::unique_ptr<player_core::DadoriZIFileReader> DadoriZIWorkerPlatform::OpenFileReader(const std::wstring& path) {
    const HANDLE file = OpenForReading(path);
    if (file == INVALID_HANDLE_VALUE) return nullptr;
    return std::make_unique<WindowsDadoriZIFileReader>(file);
}

// Replaces an existing file. Its old contents are gone once the open succeeds, even when a later
// write fails.
bool DadoriZIWorkerPlatform::WriteWholeFile(const std::wstring& path, const std::vector<uint8_t>& bytes) {
    // Keeps the size below 4 GiB, so the remaining length fits the DWORD cast in the loop.
    if (bytes.size() >= 0x100000000ull) return false;
    const HANDLE file =
        CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    size_t written = 0;
    bool ok = true;
    while (ok && written < bytes.size()) {
        DWORD done = 0;
        const DWORD chunk = static_cast<DWORD>(bytes.size() - written);
        // A write that succeeds with zero bytes counts as failure; otherwise the loop would never
        // advance.
        ok = WriteFile(file, bytes.data() + written, chunk, &done, nullptr) != FALSE && done > 0;
        written += done;
    }
    CloseHandle(file);
    return ok;
}

uint64_t DadoriZIWorkerPlatform::FileSize(const std::wstring& path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data) ||
        (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        throw std::runtime_error("nie można odczytać rozmiaru pliku");
    // Joins the two 32-bit halves: high 1 and low 5 give 4294967301. The cast must come before the
    // shift, which would otherwise be done in 32 bits.
    return (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

uint64_t DadoriZIWorkerPlatform::FreeDiskSpace(const std::wstring& path) {
    const size_t separator = path.find_last_of(L"\\/");
    if (separator == std::wstring::npos) throw std::runtime_error("nie można sprawdzić wolnego miejsca na dysku");
    // Keeps the separator: D:\out\film.mkv gives D:\out\, so the target file need not exist yet. A
    // path without a separator throws above.
    const std::wstring folder = path.substr(0, separator + 1);
    ULARGE_INTEGER available{};
    if (!GetDiskFreeSpaceExW(folder.c_str(), &available, nullptr, nullptr))
        throw std::runtime_error("nie można sprawdzić wolnego miejsca na dysku");
    // The space available to the calling user, which a disk quota can make smaller than the total
    // free space.
    return available.QuadPart;
}

bool DadoriZIWorkerPlatform::AvailablePhysicalMemory(uint64_t* out) {
    if (out == nullptr) return false;
    MEMORYSTATUSEX status{};
    // Windows requires the structure's size to be set before the call, which fails without it.
    status.dwLength = sizeof(status);
    if (!GlobalMemoryStatusEx(&status)) return false;
    *out = status.ullAvailPhys;
    return true;
}

std::wstring DadoriZIWorkerPlatform::ExeFolder() {
    wchar_t buffer[MAX_PATH] = {};
    const DWORD length = GetModuleFileNameW(nullptr, buffer, MAX_PATH);
    // A result equal to the buffer size means the path was cut off, so it is treated as failure
    // rather than used.
    if (length == 0 || length >= MAX_PATH) return {};
    std::wstring path(buffer, length);
    const size_t slash = path.find_last_of(L'\\');
    // Returns the folder without its trailing backslash, so callers must add one before a file
    // name.
    return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash);
}

std::wstring DadoriZIWorkerPlatform::TempFilePath(const wchar_t* name) {
    const std::wstring file = name != nullptr ? name : L"ZELtemp.tmp";
    wchar_t buffer[MAX_PATH] = {};
    const DWORD length = GetTempPathW(MAX_PATH, buffer);
    // Without a usable temp folder the bare name is returned, which Windows resolves against the
    // current directory; with no name either, the result is empty.
    if (length == 0 || length >= MAX_PATH) return name != nullptr ? std::wstring(name) : std::wstring();
    // GetTempPathW ends its result with a backslash, so the name can follow directly.
    return std::wstring(buffer, length) + file;
}

std::string DadoriZIWorkerPlatform::WideToUtf8(const std::wstring& text) { return WideToCodePage(CP_UTF8, text); }

std::wstring DadoriZIWorkerPlatform::Utf8ToWide(const std::string& text) {
    return CodePageToWide(CP_UTF8, text.data(), text.size());
}

std::string DadoriZIWorkerPlatform::WideToAnsi(const std::wstring& text) { return WideToCodePage(CP_ACP, text); }

std::wstring DadoriZIWorkerPlatform::AnsiToWide(const std::vector<uint8_t>& bytes) {
    return CodePageToWide(CP_ACP, reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// Negative times become 0; cast to DWORD, -1 would mean an endless wait.
void DadoriZIWorkerPlatform::Sleep(int ms) { ::Sleep(ms < 0 ? 0 : static_cast<DWORD>(ms)); }

bool DadoriZIWorkerPlatform::AskYesNo(const std::wstring& text) {
    const HWND owner = owner_window_ != nullptr ? owner_window_ : main_window_;
    // Blocks the calling thread until answered. No is the default button, so pressing Enter at
    // once declines, and any result other than Yes, a failed box included, returns false.
    return vorizu_ai::CurrentDialogSeams().message_box(owner, text.c_str(), L"DEVUrorov",
                                                       MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) == IDYES;
}

}  // namespace player::platform::windows
