#pragma once

#include "player/platform/secret_protector.h"

#include <cstdio>
#include <string>

namespace test_support {

// A reversible stand-in for the per-user protection: "fake-" followed by
// four hex digits per UTF-16 unit, each XOR 0x5A5A, so the plain text never
// shows. Anything else fails to unprotect, as does everything while
// `fail` is set.
class FakeSecretProtector : public player::platform::SecretProtector {
public:
    bool fail = false;
    int protects = 0;

    bool Protect(const std::wstring& plain, std::wstring* text) override {
        ++protects;
        if (fail || text == nullptr) return false;
        std::wstring out = L"fake-";
        for (wchar_t unit : plain) {
            wchar_t digits[8];
            std::swprintf(digits, 8, L"%04X", static_cast<unsigned>(unit ^ 0x5A5A) & 0xFFFF);
            out += digits;
        }
        *text = out;
        return true;
    }

    bool Unprotect(const std::wstring& text, std::wstring* plain) override {
        if (fail || plain == nullptr || text.rfind(L"fake-", 0) != 0 || (text.size() - 5) % 4 != 0) return false;
        std::wstring out;
        for (size_t i = 5; i < text.size(); i += 4) {
            unsigned value = 0;
            for (size_t j = i; j < i + 4; ++j) {
                const wchar_t c = text[j];
                const int digit = (c >= L'0' && c <= L'9') ? c - L'0' : (c >= L'A' && c <= L'F') ? c - L'A' + 10 : -1;
                if (digit < 0) return false;
                value = value * 16 + static_cast<unsigned>(digit);
            }
            out += static_cast<wchar_t>(value ^ 0x5A5A);
        }
        *plain = out;
        return true;
    }
};

}  // namespace test_support
