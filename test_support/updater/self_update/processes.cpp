/*
 * Walks a snapshot of the running processes and compares image paths without regard to case. Both
 * public functions pass a callback to the same walk, which opens and closes each handle, so a
 * callback must not keep it.
 */
#include "test_support/updater/self_update/processes.h"

#include <windows.h>
#include <tlhelp32.h>

#include <functional>
#include <string>

namespace updater_test {

namespace {

// Calls `visit` with each process's handle and image path.
void for_each_process(DWORD access, const std::function<void(HANDLE, const std::wstring&)>& visit) {
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
        HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | access, FALSE, entry.th32ProcessID);
        // Processes that refuse the requested rights are skipped, so they are neither ended nor
        // reported as running.
        if (!process) continue;
        wchar_t image[MAX_PATH * 2];
        DWORD size = MAX_PATH * 2;
        if (QueryFullProcessImageNameW(process, 0, image, &size)) visit(process, std::wstring(image, size));
        CloseHandle(process);
    }
    CloseHandle(snapshot);
}

}  // namespace

void end_processes_under(const std::filesystem::path& folder) {
    // The trailing separator keeps sibling folders out: "C:\t\run\" does not match
    // "C:\t\run2\a.exe".
    const std::wstring prefix = folder.wstring() + L"\\";
    for_each_process(PROCESS_TERMINATE | SYNCHRONIZE, [&](HANDLE process, const std::wstring& image) {
        if (image.size() > prefix.size() &&
            CompareStringOrdinal(image.c_str(), static_cast<int>(prefix.size()), prefix.c_str(),
                                 static_cast<int>(prefix.size()), TRUE) == CSTR_EQUAL) {
            TerminateProcess(process, 0);
            // TerminateProcess returns before the process is gone; waiting up to five seconds lets
            // it release its image file.
            WaitForSingleObject(process, 5000);
        }
    });
}

bool image_is_running(const std::filesystem::path& image) {
    bool found = false;
    for_each_process(0, [&](HANDLE, const std::wstring& running) {
        found = found || CompareStringOrdinal(running.c_str(), -1, image.c_str(), -1, TRUE) == CSTR_EQUAL;
    });
    return found;
}

}  // namespace updater_test
