#pragma once

// In-memory PasswordFileServices for the protection tests: each file is a
// byte image; every write, flush and truncation is numbered from 1 across
// all files. The operations in `failing` return false without effect;
// from operation `crash_at` on nothing is applied (as if the process had
// died there). Single-threaded.

#include "player/media/password_format.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace test_support {

class MemoryPasswordFiles final : public player_core::PasswordFileServices {
public:
    using Bytes = std::vector<unsigned char>;

    std::map<std::wstring, Bytes> files;
    std::set<int> failing;  // the operations that fail
    int crash_at = 0;       // 0: none
    int operations = 0;
    int write_opens_to_refuse = 0;  // the next N OpenForWrite calls fail
    int read_opens = 0;
    int write_opens = 0;

    std::unique_ptr<player_core::PasswordFile> OpenForRead(const std::wstring& path) override {
        ++read_opens;
        if (files.count(path) == 0) return nullptr;
        return std::make_unique<File>(this, &files[path]);
    }
    std::unique_ptr<player_core::PasswordFile> OpenForWrite(const std::wstring& path) override {
        ++write_opens;
        if (write_opens_to_refuse > 0) {
            --write_opens_to_refuse;
            return nullptr;
        }
        if (files.count(path) == 0) return nullptr;
        return std::make_unique<File>(this, &files[path]);
    }
    bool IsFile(const std::wstring& path) override { return files.count(path) != 0; }

private:
    // True when the numbered operation takes effect.
    bool Step(bool* result) {
        ++operations;
        if (crash_at != 0 && operations >= crash_at) {
            *result = true;
            return false;
        }
        *result = failing.count(operations) == 0;
        return *result;
    }

    class File final : public player_core::PasswordFile {
    public:
        File(MemoryPasswordFiles* owner, Bytes* bytes) : owner_(owner), bytes_(bytes) {}
        bool GetSize(uint64_t* size) override {
            *size = bytes_->size();
            return true;
        }
        bool ReadAt(int64_t offset, bool from_end, void* buffer, uint64_t count) override {
            const int64_t at = from_end ? static_cast<int64_t>(bytes_->size()) + offset : offset;
            if (at < 0 || static_cast<uint64_t>(at) + count > bytes_->size()) return false;
            std::memcpy(buffer, bytes_->data() + at, count);
            return true;
        }
        bool WriteAt(int64_t offset, bool from_end, const void* data, uint64_t count) override {
            bool result = false;
            if (!owner_->Step(&result)) return result;
            const int64_t at = from_end ? static_cast<int64_t>(bytes_->size()) + offset : offset;
            if (at < 0) return false;
            if (bytes_->size() < static_cast<uint64_t>(at) + count) bytes_->resize(at + count);
            std::memcpy(bytes_->data() + at, data, count);
            return true;
        }
        bool Truncate(int64_t size) override {
            bool result = false;
            if (!owner_->Step(&result)) return result;
            bytes_->resize(static_cast<size_t>(size));
            return true;
        }
        bool Flush() override {
            bool result = false;
            owner_->Step(&result);
            return result;
        }

    private:
        MemoryPasswordFiles* owner_;
        Bytes* bytes_;
    };
};

inline MemoryPasswordFiles::Bytes BytesOf(const std::string& text) {
    return MemoryPasswordFiles::Bytes(text.begin(), text.end());
}

}  // namespace test_support
