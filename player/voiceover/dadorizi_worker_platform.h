#pragma once

// What the voice-over jobs need of the operating system, one object per job
// run, used by that job's thread only.

#include "player/platform/http.h"
#include "player/voiceover/dadorizi_request.h"
#include "player/voiceover/dadorizi_update.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "player/voiceover/file_macros.h"  // last: after anything that includes <windows.h>

namespace player_core {

// Sequential reads of one open file; the destructor closes it.
class DadoriZIFileReader {
public:
    virtual ~DadoriZIFileReader() = default;
    DadoriZIFileReader() = default;
    DadoriZIFileReader(const DadoriZIFileReader&) = delete;
    DadoriZIFileReader& operator=(const DadoriZIFileReader&) = delete;

    virtual bool GetSize(int64_t* out) = 0;
    // Up to bytes at the current position; *read is 0 at the end.
    virtual bool Read(void* buffer, int bytes, int* read) = 0;
};

inline constexpr uint64_t kReadWholeFileLimit = 536870912;  // 512 MiB, still accepted

class DadoriZIWorkerPlatform {
public:
    virtual ~DadoriZIWorkerPlatform() = default;
    DadoriZIWorkerPlatform() = default;
    DadoriZIWorkerPlatform(const DadoriZIWorkerPlatform&) = delete;
    DadoriZIWorkerPlatform& operator=(const DadoriZIWorkerPlatform&) = delete;

    virtual bool IsCancelled(uint64_t generation) = 0;
    virtual void QueueUpdate(const DadoriZIRequest& request, DadoriZIUpdate update) = 0;
    virtual void QueueProgress(const DadoriZIRequest& request, int percent) = 0;
    virtual player::platform::HttpResponse PerformHttpRequest(const player::platform::HttpRequestOptions& options) {
        return player::platform::PerformHttpRequest(options);
    }
    virtual bool FileExists(const std::wstring& path) = 0;
    virtual bool DeleteFile(const std::wstring& path) = 0;
    virtual bool CopyFile(const std::wstring& source, const std::wstring& target) = 0;
    virtual bool ReadWholeFile(const std::wstring& path, std::vector<uint8_t>* out) = 0;
    virtual std::unique_ptr<DadoriZIFileReader> OpenFileReader(const std::wstring& path) = 0;
    virtual bool WriteWholeFile(const std::wstring& path, const std::vector<uint8_t>& bytes) = 0;
    virtual uint64_t FileSize(const std::wstring& path) = 0;       // throws std::runtime_error
    virtual uint64_t FreeDiskSpace(const std::wstring& path) = 0;  // throws std::runtime_error
    virtual bool AvailablePhysicalMemory(uint64_t* out) = 0;
    virtual std::wstring ExeFolder() = 0;
    virtual std::wstring TempFilePath(const wchar_t* name) = 0;
    virtual std::string WideToUtf8(const std::wstring& text) = 0;
    virtual std::wstring Utf8ToWide(const std::string& text) = 0;
    virtual std::string WideToAnsi(const std::wstring& text) = 0;
    virtual std::wstring AnsiToWide(const std::vector<uint8_t>& bytes) = 0;
    virtual void Sleep(int ms) = 0;
    virtual bool AskYesNo(const std::wstring& text) = 0;
};

}  // namespace player_core
