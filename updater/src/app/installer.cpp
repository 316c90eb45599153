/*
 * Downloads the player installer, makes sure the file on disk holds the bytes received, then
 * checks and starts it. download_installer hashes the chunks while it writes them to an unshared
 * file, reopens that file for reading and compares a second hash. The HeldInstaller it returns
 * stays alive in download_and_run_installer through the check and the start, which keeps writers
 * out during both. A silent reply starts the installer and ends the process; otherwise the user is
 * asked first and the page is hidden after the start.
 */
#include "updater/src/app/installer.h"

#include <algorithm>
#include <limits>

#include "updater/src/app/page.h"
#include "updater/src/core/net/url.h"
#include "updater/src/core/text.h"
#include "updater/src/platform/windows/installer_trust.h"

namespace app {

namespace {

// Closes the file on every return path. The empty state is INVALID_HANDLE_VALUE, not null, because
// that is how CreateFileW reports failure; release() leaves that value behind so the destructor
// does nothing.
class FileHandle {
public:
    explicit FileHandle(HANDLE handle) : handle_(handle) {}
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    ~FileHandle() {
        if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
    }
    HANDLE get() const { return handle_; }
    HANDLE release() { return std::exchange(handle_, INVALID_HANDLE_VALUE); }
    bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }

private:
    HANDLE handle_;
};

// announced must not be zero; the caller tests that. 250 of 1000 gives 25000 / 1000 = 25. A
// product that would overflow is held at the 64-bit maximum instead of wrapping, and more bytes
// than announced still give at most 100.
uint32_t progress_of(uint64_t received, uint64_t announced) {
    uint64_t product = received > std::numeric_limits<uint64_t>::max() / 100 ? std::numeric_limits<uint64_t>::max()
                                                                              : received * 100;
    return static_cast<uint32_t>(std::min<uint64_t>(product / announced, 100));
}

core::Result<std::string> hash_through(HANDLE file) {
    LARGE_INTEGER start{};
    // Rewinds first, so the digest covers the whole file wherever the handle's position was.
    if (!SetFilePointerEx(file, start, nullptr, FILE_BEGIN)) return core::last_windows_error();
    platform::windows::Sha256 hash;
    std::string buffer(1 << 20, '\0');
    for (;;) {
        DWORD read = 0;
        if (!ReadFile(file, buffer.data(), static_cast<DWORD>(buffer.size()), &read, nullptr)) {
            return core::last_windows_error();
        }
        // For a file, a successful read of zero bytes means the end was reached.
        if (read == 0) break;
        if (!hash.update(std::string_view(buffer.data(), read))) return core::Error("SHA-256 failed");
    }
    std::string digest = hash.finish();
    if (digest.empty()) return core::Error("SHA-256 failed");
    return digest;
}

}  // namespace

InstallerCheck default_installer_check() {
    return [](void* file, const std::filesystem::path& path) {
        return platform::windows::verify_installer_signature(file, path, platform::windows::pinned_installer_signer());
    };
}

core::Status download_and_run_installer(Shell& shell, const std::shared_ptr<AppState>& state,
                                        const core::protocol::CheckResponse& response) {
    // held lives until this function returns, so the file stays closed to writers while the check
    // runs, the user decides and the installer is started.
    core::Result<HeldInstaller> held =
        core::net::download_installer(shell, state, response.installer_url, state->platform->installer_path());
    if (!held) return held.error();
    core::Status checked = state->check_installer(held->file(), held->path());
    if (!checked) return core::Error::caused_by("błąd pobierania instalatora", checked.error());

    if (response.silent) {
        core::Status started = state->platform->run_installer(held->path(), std::string("/verysilent"), true);
        if (!started) return started;
        // Reached only after a successful start; when the start fails, the error goes back and the
        // updater keeps running.
        end_process(shell, *state, 0);
        return {};
    }
    std::optional<platform::PlayerSnapshot> player = state->copy_last_player();
    // With no player seen yet, the prompt gets an empty language.
    core::Result<bool> yes = state->platform->confirm_install(player ? player->system_language : std::string());
    if (!yes) return yes.error();
    // Declining is a normal result, not an error, and leaves the page visible.
    if (!*yes) return {};
    core::Status started = state->platform->run_installer(held->path(), std::nullopt, false);
    if (!started) return started;
    if (std::shared_ptr<PageWindow> window = page_window(shell)) (void)window->hide();
    return {};
}

}  // namespace app

namespace core::net {

core::Result<app::HeldInstaller> download_installer(app::Shell& shell, const std::shared_ptr<app::AppState>& state,
                                                    const std::optional<std::string>& address,
                                                    const std::filesystem::path& path) {
    if (!address) return core::Error("NEWGET nie zawiera G");
    core::Result<HttpUrl> url = parse_http_url(*address);
    if (!url) return core::Error::caused_by("błąd pobierania instalatora", url.error());
    core::Result<std::unique_ptr<HttpResponse>> response = state->clients.check_client->get(url->href);
    if (!response) {
        // The client reports an HTTP error status as a failed get, told apart only by how its
        // message begins. Changing that wording there would change the text chosen here.
        bool status = response.error().message.starts_with("HTTP status ");
        return core::Error::caused_by(status ? "serwer instalatora zwrócił błąd HTTP" : "błąd pobierania instalatora",
                                      response.error());
    }
    std::optional<uint64_t> announced = (*response)->content_length();

    const std::string shown_path = core::to_utf8(path.native());
    // The file is created only once the request has succeeded, so a refused address or an HTTP
    // error leaves an earlier download untouched. Share mode 0 keeps others from opening the file
    // while it is written.
    app::FileHandle file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                                     nullptr));
    if (!file.valid()) return core::Error::caused_by("nie można utworzyć " + shown_path, core::last_windows_error());
    app::set_page_progress(shell, 0);

    platform::windows::Sha256 written_hash;
    uint64_t received = 0;
    for (;;) {
        core::Result<std::optional<std::string>> chunk = (*response)->next_chunk();
        if (!chunk) return core::Error::caused_by("błąd strumienia instalatora", chunk.error());
        if (!*chunk) break;
        std::string_view bytes = **chunk;
        while (!bytes.empty()) {
            DWORD written = 0;
            // WriteFile takes a 32-bit length, so a larger chunk is cut into pieces of at most 1
            // GiB. The loop advances by what was really written, which also covers a short write.
            DWORD piece = static_cast<DWORD>(std::min<size_t>(bytes.size(), 1u << 30));
            if (!WriteFile(file.get(), bytes.data(), piece, &written, nullptr)) {
                return core::Error::caused_by("błąd zapisu instalatora", core::last_windows_error());
            }
            bytes.remove_prefix(written);
        }
        if (!written_hash.update(**chunk)) return core::Error("błąd zapisu instalatora");
        received += (*chunk)->size();
        // Without an announced length, or with a length of zero, there is nothing to divide by;
        // the page then goes from 0 straight to the 100 sent after the flush.
        if (announced && *announced != 0) app::set_page_progress(shell, app::progress_of(received, *announced));
    }
    if (!FlushFileBuffers(file.get())) {
        return core::Error::caused_by("błąd końcowego zapisu instalatora", core::last_windows_error());
    }
    app::set_page_progress(shell, 100);
    // The writing handle shares nothing, so it must be closed before the file can be opened again
    // below.
    CloseHandle(file.release());

    // Reopened at once for reading with read sharing only; the second hash
    // proves nobody wrote between the two opens.
    app::FileHandle held(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                     FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!held.valid()) return core::Error::caused_by("nie można otworzyć " + shown_path, core::last_windows_error());
    std::string expected = written_hash.finish();
    core::Result<std::string> actual = app::hash_through(held.get());
    if (!actual) return core::Error::caused_by("błąd odczytu instalatora", actual.error());
    // An empty digest means that hashing failed, so it is refused rather than compared.
    if (expected.empty() || *actual != expected) return core::Error("instalator zmienił się po pobraniu");
    // release() passes the handle on; without it both FileHandle and HeldInstaller would close it.
    return app::HeldInstaller(held.release(), path);
}

}  // namespace core::net
