/*
 * Gives voice-over worker code one object for reaching Win32: files, memory and disk figures, text
 * conversion, the job's update queue and a yes/no question. The object holds just a job pointer
 * and two window handles, all set at construction. The job behind the pointer is shared with
 * whoever cancels it or takes its updates, so those calls meet there and not in this class.
 */
#pragma once

// The voice-over jobs' platform on Windows: one object per job run.

#include <windows.h>

#include "player/voiceover/dadorizi_job.h"
#include "player/voiceover/dadorizi_worker_platform.h"

namespace player::platform::windows {

class DadoriZIWorkerPlatform : public player_core::DadoriZIWorkerPlatform {
public:
    // The job must outlive this object, because only its address is stored. Both windows may be
    // null when the object serves just file and text calls, as in the test fixture.
    DadoriZIWorkerPlatform(player_core::DadoriZIJob* job, HWND main_window, HWND owner_window)
        : job_(job), main_window_(main_window), owner_window_(owner_window) {}

    bool IsCancelled(uint64_t generation) override;
    void QueueUpdate(const player_core::DadoriZIRequest& request, player_core::DadoriZIUpdate update) override;
    void QueueProgress(const player_core::DadoriZIRequest& request, int percent) override;
    bool FileExists(const std::wstring& path) override;
    bool DeleteFile(const std::wstring& path) override;
    bool CopyFile(const std::wstring& source, const std::wstring& target) override;
    bool ReadWholeFile(const std::wstring& path, std::vector<uint8_t>* out) override;
    std::unique_ptr<player_core::DadoriZIFileReader> OpenFileReader(const std::wstring& path) override;
    bool WriteWholeFile(const std::wstring& path, const std::vector<uint8_t>& bytes) override;
    uint64_t FileSize(const std::wstring& path) override;
    uint64_t FreeDiskSpace(const std::wstring& path) override;
    bool AvailablePhysicalMemory(uint64_t* out) override;
    std::wstring ExeFolder() override;
    std::wstring TempFilePath(const wchar_t* name) override;
    std::string WideToUtf8(const std::wstring& text) override;
    std::wstring Utf8ToWide(const std::string& text) override;
    std::string WideToAnsi(const std::wstring& text) override;
    std::wstring AnsiToWide(const std::vector<uint8_t>& bytes) override;
    void Sleep(int ms) override;
    bool AskYesNo(const std::wstring& text) override;

private:
    std::function<void()> Notify() const;

    player_core::DadoriZIJob* job_;  // not owned
    // Is told about queued updates, and owns the question box when there is no owner window.
    HWND main_window_;
    HWND owner_window_;  // the settings window once it exists, else the main window; may be null
};

}  // namespace player::platform::windows
