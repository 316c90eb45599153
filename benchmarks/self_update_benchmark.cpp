// Self-update figures: verifying a 64 KiB signed manifest, and the helper's
// commit and rollback as real processes of the test variant in a temporary
// install folder. Run by scripts/bench.sh.
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "test_support/temp_dir.h"
#include "test_support/updater/build_paths.h"
#include "test_support/updater/self_update/ed25519_signer.h"
#include "test_support/updater/self_update/processes.h"
#include "updater/src/core/self_update/arch.h"
#include "updater/src/core/self_update/digest.h"
#include "updater/src/core/self_update/manifest.h"
#include "updater/src/core/text.h"
#include "updater/src/platform/self_update_windows/file_operations.h"
#include "updater/src/platform/self_update_windows/install_dir.h"
#include "updater/src/platform/self_update_windows/installation.h"
#include "updater/src/platform/self_update_windows/self_update.h"
#include "updater/src/platform/windows/autostart.h"

namespace fs = std::filesystem;
namespace su = core::self_update;
namespace suw = platform::self_update_windows;
using Clock = std::chrono::steady_clock;

namespace {

// The same token goes into the journal and onto the helper's command line, so both must come from
// this constant.
const std::string kToken = "00112233445566778899aabbccddeeff";

double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Builds the JSON text with its outermost brace still open, so that padding can go in before the
// final one. With pad_to at 0 there is no padding.
std::string manifest_for(const su::Release& release, size_t pad_to = 0) {
    std::string manifest = "{\"schema\":1,\"releases\":{\"" + std::string(su::kArchitectureKey) + "\":{\"version\":\"" +
                           release.version + "\",\"url\":\"https://www.devurorov.com/u.exe\",\"size\":" +
                           std::to_string(release.size) + ",\"sha256\":\"" + release.sha256 + "\"}}";
    // White space inside the signed payload brings the envelope to its size.
    const size_t envelope_overhead = 40 + 88;
    if (pad_to > 0) {
        // Counts 4 envelope characters for 3 payload bytes. For 65536, (65536 - 128) / 4 * 3 is
        // 49056 bytes of JSON; less the text so far and the closing brace, the rest is spaces. The
        // subtraction is unsigned, so pad_to must leave room for the text or the count wraps
        // round.
        const size_t payload = (pad_to - envelope_overhead) / 4 * 3 - manifest.size() - 1;
        manifest += std::string(payload, ' ');
    }
    return manifest + "}";
}

// Signs a padded manifest once, then returns the fastest of 20 verifications, which is the one
// least disturbed by other work on the machine. A failed verification returns -1, which wmain
// treats as no figure.
double verify_figure() {
    const auto key = updater_test::key_from_seed("benchmark seed of thirty-two b..");
    const su::Release release{"10.0.5.0", "", 1048576, std::string(64, 'a')};
    const std::string envelope = updater_test::signed_envelope(key, manifest_for(release, 65536));
    const std::string public_key = updater_test::public_key_base64(key);
    double best = 1e9;
    for (int round = 0; round < 20; ++round) {
        const auto start = Clock::now();
        auto manifest = su::verify_manifest(envelope, public_key);
        const double ms = ms_since(start);
        if (!manifest.ok()) {
            std::printf("verify failed: %s\n", manifest.error().text().c_str());
            return -1;
        }
        best = std::min(best, ms);
    }
    std::printf("manifest of %zu bytes verified in %.2f ms (target 5 ms)\n", envelope.size(), best);
    return best;
}

// Returns a process handle that the caller must close, or nullptr when the process did not start.
HANDLE start(const fs::path& program, const std::wstring& arguments, DWORD* pid = nullptr) {
    // CreateProcessW may write to its command line, so it gets a mutable string; the quotes keep a
    // path with spaces in one piece.
    std::wstring command = L"\"" + program.wstring() + L"\" " + arguments;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    if (!CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr,
                        &startup, &info)) {
        return nullptr;
    }
    CloseHandle(info.hThread);
    if (pid) *pid = info.dwProcessId;
    return info.hProcess;
}

// One helper run in a fresh install folder; the time from the helper's start
// until it ends, or a negative number when the outcome is not `exit_code`.
double helper_run(const fs::path& candidate, DWORD exit_code) {
    test_support::TempDir root;
    // Child processes inherit the environment, so this must be set before the helper starts. The
    // call after it sets the root inside this process.
    SetEnvironmentVariableW(L"DEVUROROV_TEST_INSTALL_ROOT", root.path().c_str());
    suw::set_install_root_for_testing(root.path());
    auto install = suw::prepare_install_dir();
    if (!install) return -1;
    // One build serves as both the installed program and the helper; only the candidate differs
    // between the two runs.
    const fs::path variant = test_support::build_output(UPDATER_TEST_VARIANT);
    CopyFileW(variant.c_str(), suw::installed_executable_path(*install).c_str(), FALSE);
    CopyFileW(variant.c_str(), suw::helper_path(*install).c_str(), FALSE);
    CopyFileW(candidate.c_str(), suw::candidate_path(*install).c_str(), FALSE);
    std::string player = core::to_utf8((root.path() / L"player.exe").wstring());
    (void)suw::write_file_atomically(root.path() / L"player.exe", "MZ");
    (void)suw::write_file_atomically(*install / L"installation.json", suw::write_installation({player}));
    const std::string candidate_bytes = test_support::ReadAll(candidate);
    // Size and digest come from the candidate's real bytes, so the signed manifest describes
    // exactly the file copied above.
    const su::Release release{"10.0.5.0", "", candidate_bytes.size(), su::sha256_hex(candidate_bytes)};
    (void)suw::write_file_atomically(suw::staged_manifest_path(*install),
                                     updater_test::signed_envelope(updater_test::committed_test_key(), manifest_for(release)));
    // The journal holds the digest of the installed build, not the candidate's, and starts in the
    // Prepared phase with the token the helper is given.
    const su::Journal journal{kToken, "10.0.5.0", su::sha256_hex(test_support::ReadAll(variant)), su::Phase::Prepared, false};
    (void)suw::write_journal(suw::journal_path(*install), journal);

    DWORD parent_pid = 0;
    // The helper is passed this process's id, so the parent has to be running first.
    HANDLE parent = start(test_support::build_output(UPDATER_PARENT_STAND_IN), L"", &parent_pid);
    // Taken before the helper is launched, so the figure includes creating its process.
    const auto started = Clock::now();
    HANDLE helper = start(suw::helper_path(*install), L"--apply-self-update " + core::to_utf16(kToken) + L" " +
                                                          std::to_wstring(parent_pid));
    while (!fs::exists(suw::ready_path(*install)) && ms_since(started) < 30000) Sleep(5);
    // The parent is kept alive until the helper's ready file appears, or for 30 seconds at most.
    // The polling above can add about 5 ms to the figure.
    TerminateProcess(parent, 0);
    WaitForSingleObject(helper, 60000);
    const double ms = ms_since(started);
    // Differs from both expected codes, 0 and 1, so a failed query counts as a wrong outcome. A
    // helper still running after 60 seconds reports 259 and is a mismatch too.
    DWORD code = 0xDEAD;
    GetExitCodeProcess(helper, &code);
    CloseHandle(helper);
    CloseHandle(parent);
    // Must come before root goes out of scope, since Windows does not delete the executable of a
    // running process.
    updater_test::end_processes_under(root.path());  // the committed updater
    suw::set_install_root_for_testing(std::nullopt);
    // The sign carries the outcome: a run of 850 ms with the wrong exit code returns -850, which
    // fails the checks for a figure above 0.
    return code == exit_code ? ms : -ms;
}

}  // namespace

int wmain() {
    SetEnvironmentVariableW(L"DEVUROROV_TEST_ELEVATED", L"0");
    platform::windows::RegistryKey run;
    RegCreateKeyExW(HKEY_CURRENT_USER, platform::windows::kRunKeyPath, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                    run.receive(), nullptr);
    // Read before the helper runs, so that the user's own autostart entry can be put back at the
    // end. An empty optional means there was none, and any entry left by then is deleted.
    const std::optional<std::wstring> saved = platform::windows::read_autostart(run.get());

    const double verify = verify_figure();
    const fs::path committing = test_support::build_output(UPDATER_NEW_VARIANT);
    // A commit is expected to end with exit code 0, the rollback below with 1.
    const double commit = helper_run(committing, 0);
    std::printf("helper committed a %.1f MiB candidate in %.0f ms from its start (target 3000 ms)\n",
                static_cast<double>(fs::file_size(committing)) / 1048576.0, commit);
    const double rollback = helper_run(test_support::build_output(UPDATER_TEST_CANDIDATE), 1);
    std::printf("helper rolled back a candidate that exits at once in %.0f ms from its start (target 3000 ms)\n", rollback);

    if (saved) {
        platform::windows::set_autostart(run.get(), *saved);
    } else {
        platform::windows::delete_autostart(run.get());
    }
    // Missing a target changes only the printed verdict. A commit of 3500 ms prints NOT met, yet
    // the program still returns 0 if the other figures were taken.
    const bool met = verify >= 0 && verify < 5 && commit > 0 && commit < 3000 && rollback > 0 && rollback < 3000;
    std::printf("self-update targets %s\n", met ? "met" : "NOT met");
    return verify >= 0 && commit > 0 && rollback > 0 ? 0 : 1;  // 1: a figure could not be taken
}
