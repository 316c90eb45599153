#pragma once

#include <string>

namespace player::platform {

// Protects short secrets (account passwords and codes) for the current user,
// so that the settings file never holds them in plain text. The protected
// form is printable text without line breaks. Implementations never log or
// keep the plain text.
class SecretProtector {
public:
    virtual ~SecretProtector() = default;

    // False, with `text` untouched, when the secret cannot be protected or
    // `text` is null.
    virtual bool Protect(const std::wstring& plain, std::wstring* text) = 0;
    // False, with `plain` untouched, for text that is not a protected secret
    // of this user (corrupt, truncated, another user's) or a null `plain`.
    virtual bool Unprotect(const std::wstring& text, std::wstring* plain) = 0;
};

}  // namespace player::platform
