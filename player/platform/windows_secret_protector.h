#pragma once

#include "player/platform/secret_protector.h"

namespace player::platform {

// CryptProtectData for the current user, without prompts, over the UTF-16LE
// bytes of the secret; the protected bytes travel as Base64 on one line.
// Stateless; any thread.
class WindowsSecretProtector final : public SecretProtector {
public:
    bool Protect(const std::wstring& plain, std::wstring* text) override;
    bool Unprotect(const std::wstring& text, std::wstring* plain) override;
};

// The process-wide instance.
SecretProtector& DefaultSecretProtector();

}  // namespace player::platform
