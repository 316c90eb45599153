// Test support: stands in for the staged helper in the tests of the parent's
// start. Run as "<install>\staging\helper.exe", it records its command line
// in "<install>\helper-command-line.txt" and answers in "<install>\ready.json"
// from the journal's token and version. DEVUROROV_FAKE_HELPER_MODE chooses
// another answer: "wrong-token", "garbage" or "silent".
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

std::string field(const std::string& json, const std::string& key) {
    const std::string marker = "\"" + key + "\":\"";
    const size_t start = json.find(marker);
    if (start == std::string::npos) return {};
    const size_t end = json.find('"', start + marker.size());
    return json.substr(start + marker.size(), end - start - marker.size());
}

}  // namespace

int wmain() {
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring install(self);
    install = install.substr(0, install.rfind(L'\\'));  // staging
    install = install.substr(0, install.rfind(L'\\'));
    {
        std::ofstream record(std::filesystem::path(install + L"\\helper-command-line.txt"), std::ios::binary);
        const std::wstring line = GetCommandLineW();
        record << std::string(line.begin(), line.end());
    }
    wchar_t mode[64] = {};
    GetEnvironmentVariableW(L"DEVUROROV_FAKE_HELPER_MODE", mode, 64);
    const std::wstring chosen(mode);
    if (chosen == L"silent") return 0;
    std::ifstream in(std::filesystem::path(install + L"\\pending.json"), std::ios::binary);
    const std::string journal((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string token = field(journal, "token");
    if (chosen == L"wrong-token") token = std::string(32, '0');
    std::string answer = "{\"token\":\"" + token + "\",\"version\":\"" + field(journal, "version") + "\"}";
    if (chosen == L"garbage") answer = "{not json";
    std::ofstream(std::filesystem::path(install + L"\\ready.writing"), std::ios::binary) << answer;
    MoveFileExW((install + L"\\ready.writing").c_str(), (install + L"\\ready.json").c_str(), MOVEFILE_REPLACE_EXISTING);
    return 0;
}
