#pragma once

// The Windows worker platform for job tests: waits recorded instead of
// slept, scripted answers to the questions, the temporary folder inside the
// test's folder, and updates read back from the job slot.

#include "player/voiceover/dadorizi_job.h"
#include "player/voiceover/windows_worker_platform.h"

#include <deque>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace test_support::voiceover {

class JobTestPlatform : public player::platform::windows::DadoriZIWorkerPlatform {
public:
    JobTestPlatform(player_core::DadoriZIJob* job, std::wstring temp_folder)
        : player::platform::windows::DadoriZIWorkerPlatform(job, nullptr, nullptr),
          temp_folder_(std::move(temp_folder)) {}

    void Sleep(int ms) override {
        sleeps.push_back(ms);
        if (on_sleep) on_sleep();
    }
    bool AskYesNo(const std::wstring& text) override {
        questions.push_back(text);
        if (on_ask) on_ask();
        if (answers.empty()) return true;
        const bool answer = answers.front();
        answers.pop_front();
        return answer;
    }
    std::wstring TempFilePath(const wchar_t* name) override {
        return temp_folder_ + L"\\" + (name != nullptr ? name : L"ZELtemp.tmp");
    }

    std::vector<int> sleeps;
    std::function<void()> on_sleep;
    std::vector<std::wstring> questions;
    std::function<void()> on_ask;
    std::deque<bool> answers;  // none left: Yes

private:
    std::wstring temp_folder_;
};

}  // namespace test_support::voiceover
