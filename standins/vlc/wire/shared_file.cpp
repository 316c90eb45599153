/*
 * Maps the first `size` bytes of a file so that two processes share its pages, with one
 * implementation for Windows and one for POSIX. On POSIX, Create sizes and maps a file and owns
 * its name until Unlink or the destructor removes it, while Open maps an existing file and leaves
 * the name alone. Failures return null after releasing what was acquired. RemoveLeftovers deletes
 * by name prefix what an ended process left.
 */
#include "standins/vlc/wire/shared_file.h"

#include <cstring>
#include <string>

#ifdef _WIN32
#include <windows.h>
#else
#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace vlc_standin::wire {

#ifdef _WIN32

std::unique_ptr<SharedFile> SharedFile::Create(const std::string&, size_t) { return nullptr; }

std::unique_ptr<SharedFile> SharedFile::Open(const std::string& path, size_t size) {
    int n = MultiByteToWideChar(CP_UTF8, 0, path.c_str(), -1, nullptr, 0);
    // The count includes the terminator: "ab" gives 3, an empty path 1 and a failed conversion 0.
    if (n <= 1 || size == 0) return nullptr;
    std::wstring wide(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, path.c_str(), -1, wide.data(), n);
    // Sharing delete access lets the name be removed while this handle is open.
    HANDLE file = CreateFileW(wide.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return nullptr;
    LARGE_INTEGER length{};
    if (!GetFileSizeEx(file, &length) || static_cast<unsigned long long>(length.QuadPart) < size) {
        CloseHandle(file);
        return nullptr;
    }
    HANDLE mapping = CreateFileMappingW(file, nullptr, PAGE_READWRITE, 0, 0, nullptr);
    // The mapping keeps the file open, so its handle is not needed any longer.
    CloseHandle(file);
    if (!mapping) return nullptr;
    void* view = MapViewOfFile(mapping, FILE_MAP_READ | FILE_MAP_WRITE, 0, 0, size);
    if (!view) {
        CloseHandle(mapping);
        return nullptr;
    }
    std::unique_ptr<SharedFile> f(new SharedFile);
    f->data_ = view;
    f->size_ = size;
    f->path_ = path;
    f->mapping_ = mapping;
    return f;
}

void SharedFile::Unlink() {}

void SharedFile::RemoveLeftovers(unsigned helper_pid) {
    for (const wchar_t* dir : {L"Z:\\dev\\shm\\", L"Z:\\tmp\\"}) {
        // The hyphen after the number matters: for process 42 the pattern must not match files of
        // 421.
        std::wstring pattern = dir + (L"devurorov-vlc-" + std::to_wstring(helper_pid) + L"-*");
        WIN32_FIND_DATAW found;
        HANDLE search = FindFirstFileW(pattern.c_str(), &found);
        if (search == INVALID_HANDLE_VALUE) continue;
        do {
            DeleteFileW((dir + std::wstring(found.cFileName)).c_str());
        } while (FindNextFileW(search, &found));
        FindClose(search);
    }
}

SharedFile::~SharedFile() {
    if (data_) UnmapViewOfFile(data_);
    if (mapping_) CloseHandle(mapping_);
}

#else

std::unique_ptr<SharedFile> SharedFile::Create(const std::string& path, size_t size) {
    if (size == 0) return nullptr;
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return nullptr;
    // The file was truncated to nothing, so the extension reads as zeros.
    if (ftruncate(fd, static_cast<off_t>(size)) != 0) {
        close(fd);
        unlink(path.c_str());
        return nullptr;
    }
    void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    close(fd);
    if (p == MAP_FAILED) {
        unlink(path.c_str());
        return nullptr;
    }
    std::unique_ptr<SharedFile> f(new SharedFile);
    f->data_ = p;
    f->size_ = size;
    f->path_ = path;
    // Only the creator sets this, so closing an opened mapping leaves the name in place.
    f->linked_ = true;
    return f;
}

std::unique_ptr<SharedFile> SharedFile::Open(const std::string& path, size_t size) {
    if (size == 0) return nullptr;
    int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) return nullptr;
    off_t end = lseek(fd, 0, SEEK_END);
    // Touching mapped pages past the file's end would raise SIGBUS, so a file that is too short is
    // refused.
    if (end < 0 || static_cast<size_t>(end) < size) {
        close(fd);
        return nullptr;
    }
    void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    close(fd);
    if (p == MAP_FAILED) return nullptr;
    std::unique_ptr<SharedFile> f(new SharedFile);
    f->data_ = p;
    f->size_ = size;
    f->path_ = path;
    return f;
}

void SharedFile::RemoveLeftovers(unsigned helper_pid) {
    std::string prefix = "devurorov-vlc-" + std::to_string(helper_pid) + "-";
    for (const char* path : {"/dev/shm", "/tmp"}) {
        DIR* dir = opendir(path);
        if (!dir) continue;
        while (dirent* e = readdir(dir)) {
            if (std::strncmp(e->d_name, prefix.c_str(), prefix.size()) == 0)
                unlink((std::string(path) + "/" + e->d_name).c_str());
        }
        closedir(dir);
    }
}

// Clearing the flag makes a second call do nothing and keeps the destructor from deleting a newer
// file of the same name.
void SharedFile::Unlink() {
    if (linked_) {
        unlink(path_.c_str());
        linked_ = false;
    }
}

SharedFile::~SharedFile() {
    if (data_) munmap(data_, size_);
    Unlink();
}

#endif

}  // namespace vlc_standin::wire
