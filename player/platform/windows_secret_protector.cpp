/*
 * Encrypts a secret with DPAPI and carries the result as Base64 text, and undoes both steps in
 * reverse order. Protect gives the plain bytes to CryptProtectData and the resulting blob to
 * ToBase64; Unprotect runs FromBase64 and then CryptUnprotectData. LocalBlob owns what the two
 * system calls allocate. The caller's string is assigned last, so a failed step leaves it as it
 * was.
 */
#include "player/platform/windows_secret_protector.h"

#include <windows.h>
#include <wincrypt.h>

#include <cstdint>
#include <limits>
#include <vector>

namespace player::platform {

namespace {

constexpr DWORD kBase64Flags = CRYPT_STRING_BASE64 | CRYPT_STRING_NOCRLF;

// Frees a blob that CryptProtectData or CryptUnprotectData allocated, after
// wiping it.
struct LocalBlob {
    // Starts null, which the destructor takes as nothing to free; copies are deleted because two
    // owners would free it twice.
    DATA_BLOB blob{};
    LocalBlob() = default;
    LocalBlob(const LocalBlob&) = delete;
    LocalBlob& operator=(const LocalBlob&) = delete;
    ~LocalBlob() {
        if (blob.pbData == nullptr) return;
        SecureZeroMemory(blob.pbData, blob.cbData);
        LocalFree(blob.pbData);
    }
};

bool ToBase64(const BYTE* bytes, DWORD count, std::wstring* out) {
    DWORD length = 0;
    // With no buffer the call only reports the length, terminator included; the second call writes
    // the text and sets the length without it.
    if (!CryptBinaryToStringW(bytes, count, kBase64Flags, nullptr, &length) || length == 0) return false;
    std::wstring text(length, L'\0');
    if (!CryptBinaryToStringW(bytes, count, kBase64Flags, text.data(), &length)) return false;
    text.resize(length);
    // Some versions end the text with a line break even when asked not to.
    while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L'\0')) text.pop_back();
    if (text.empty()) return false;
    *out = std::move(text);
    return true;
}

bool FromBase64(const std::wstring& text, std::vector<BYTE>* out) {
    if (text.empty() || text.size() > std::numeric_limits<DWORD>::max()) return false;
    const DWORD chars = static_cast<DWORD>(text.size());
    DWORD count = 0;
    if (!CryptStringToBinaryW(text.c_str(), chars, CRYPT_STRING_BASE64, nullptr, &count, nullptr, nullptr) ||
        count == 0) {
        return false;
    }
    out->assign(count, 0);
    if (!CryptStringToBinaryW(text.c_str(), chars, CRYPT_STRING_BASE64, out->data(), &count, nullptr, nullptr)) {
        return false;
    }
    // The first call's count sized the buffer; the second sets how many bytes were really written.
    out->resize(count);
    return true;
}

}  // namespace

bool WindowsSecretProtector::Protect(const std::wstring& plain, std::wstring* text) {
    // Dividing the limit keeps the byte count below, two per unit, within a DWORD.
    if (text == nullptr || plain.size() > std::numeric_limits<DWORD>::max() / sizeof(wchar_t)) return false;
    // Gives an empty secret a valid pointer to go with its zero length.
    wchar_t nothing = 0;
    DATA_BLOB in{static_cast<DWORD>(plain.size() * sizeof(wchar_t)),
                 reinterpret_cast<BYTE*>(plain.empty() ? &nothing : const_cast<wchar_t*>(plain.data()))};
    LocalBlob protected_bytes;
    // No description or extra entropy goes in, so Unprotect has none to supply.
    if (!CryptProtectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &protected_bytes.blob)) {
        return false;
    }
    return ToBase64(protected_bytes.blob.pbData, protected_bytes.blob.cbData, text);
}

bool WindowsSecretProtector::Unprotect(const std::wstring& text, std::wstring* plain) {
    if (plain == nullptr) return false;
    std::vector<BYTE> bytes;
    if (!FromBase64(text, &bytes)) return false;
    DATA_BLOB in{static_cast<DWORD>(bytes.size()), bytes.data()};
    LocalBlob clear;
    if (!CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &clear.blob)) {
        return false;
    }
    // An odd byte count cannot be whole UTF-16 units.
    if (clear.blob.cbData % sizeof(wchar_t) != 0) return false;
    plain->assign(reinterpret_cast<const wchar_t*>(clear.blob.pbData), clear.blob.cbData / sizeof(wchar_t));
    return true;
}

SecretProtector& DefaultSecretProtector() {
    static WindowsSecretProtector protector;
    return protector;
}

}  // namespace player::platform
