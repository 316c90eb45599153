#pragma once

// A file in the shared-memory file system, mapped read-write. The helper
// creates it under /dev/shm; the DLL opens the same file through its Wine
// path (Z:\dev\shm\...), so both map the same pages.

#include <cstddef>
#include <memory>
#include <string>

namespace vlc_standin::wire {

class SharedFile {
public:
    ~SharedFile();
    SharedFile(const SharedFile&) = delete;
    SharedFile& operator=(const SharedFile&) = delete;

    // Linux: creates (or truncates) the file with `size` zero bytes.
    static std::unique_ptr<SharedFile> Create(const std::string& path, size_t size);
    // Maps an existing file of at least `size` bytes. On Windows `path` is
    // the UTF-8 Windows path.
    static std::unique_ptr<SharedFile> Open(const std::string& path, size_t size);

    void* data() const { return data_; }
    size_t size() const { return size_; }
    const std::string& path() const { return path_; }
    // Removes the name; the mapping stays valid (Linux only).
    void Unlink();

    // Removes what a helper process left behind in /dev/shm and /tmp (its
    // shared files and its jobs' files are named after its process id), for
    // when it ended without cleaning up.
    static void RemoveLeftovers(unsigned helper_pid);

private:
    SharedFile() = default;
    void* data_ = nullptr;
    size_t size_ = 0;
    std::string path_;
    bool linked_ = false;
#ifdef _WIN32
    void* mapping_ = nullptr;
#endif
};

}  // namespace vlc_standin::wire
