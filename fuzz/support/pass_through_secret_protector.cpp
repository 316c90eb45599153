// The process-wide secret protector of the fuzz tree, which has no
// CryptProtectData: it protects nothing and takes every stored text as its
// own plain text, so that the settings reader's paths after it still run.

#include "player/platform/secret_protector.h"
#include "player/platform/windows_secret_protector.h"

namespace player::platform {

namespace {

class PassThroughProtector final : public SecretProtector {
public:
    bool Protect(const std::wstring&, std::wstring*) override { return false; }
    bool Unprotect(const std::wstring& text, std::wstring* plain) override {
        if (plain == nullptr) return false;
        *plain = text;
        return true;
    }
};

}  // namespace

SecretProtector& DefaultSecretProtector() {
    static PassThroughProtector protector;
    return protector;
}

}  // namespace player::platform
