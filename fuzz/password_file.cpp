// Any bytes as a media file: examining it never fails for a file of 16
// bytes or more; a locked form unlocks or stays exactly as it was; an
// unlocked file locks and unlocks back to the same bytes.

#include "player/media/password_format.h"
#include "test_support/memory_password_files.h"

#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::wstring path = L"C:\\film";
    const test_support::MemoryPasswordFiles::Bytes original(data, data + size);
    test_support::MemoryPasswordFiles files;
    files.files[path] = original;
    player_core::PasswordFileState state;
    const bool examined = player_core::ReadPasswordState(files, path, &state);
    if (size >= 16 && !examined) std::abort();
    if (!examined) return 0;
    if (state.locked) {
        if (!player_core::UnprotectFile(files, path, state.avi_form) && files.files[path] != original) std::abort();
        return 0;
    }
    const std::string password(reinterpret_cast<const char*>(data), size < 5 ? size : 5);
    if (!player_core::ProtectFile(files, path, password)) {
        if (size >= 16 || files.files[path] != original) std::abort();
        return 0;
    }
    if (!player_core::ReadPasswordState(files, path, &state) || !state.locked) std::abort();
    if (!player_core::UnprotectFile(files, path, state.avi_form) || files.files[path] != original) std::abort();
    return 0;
}
