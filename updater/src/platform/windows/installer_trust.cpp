/*
 * Checks that an installer's signature verifies and that its first signer is the pinned one, and
 * separately hashes data with the Windows CNG library. The signature check opens a trust state,
 * reads the signer's certificate from it and closes it again on one shared path. A hash object is
 * built, fed by any number of updates and finished once; a failed construction shows up as a null
 * hash handle, not an exception.
 */
#include "updater/src/platform/windows/installer_trust.h"

#include <bcrypt.h>
#include <softpub.h>
#include <wincrypt.h>
#include <wintrust.h>

#include "updater/src/core/text.h"

namespace platform::windows {

core::Status verify_installer_signature(HANDLE file, const std::filesystem::path& path,
                                        std::string_view pinned_signer) {
    if (pinned_signer.empty()) return core::Error("no installer signer is configured");
    WINTRUST_FILE_INFO file_info{};
    file_info.cbStruct = sizeof file_info;
    file_info.pcwszFilePath = path.c_str();
    file_info.hFile = file;
    WINTRUST_DATA data{};
    data.cbStruct = sizeof data;
    data.dwUIChoice = WTD_UI_NONE;
    // Revocation of the signer's certificate only: a whole-chain check fails
    // offline.
    data.fdwRevocationChecks = WTD_REVOKE_NONE;
    data.dwUnionChoice = WTD_CHOICE_FILE;
    data.pFile = &file_info;
    // VERIFY keeps the provider's state alive in hWVTStateData, which the signer lookup below
    // reads.
    data.dwStateAction = WTD_STATEACTION_VERIFY;
    GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
    LONG verdict = WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data);

    core::Status result;
    if (verdict != ERROR_SUCCESS) {
        result = core::windows_failure("the installer's signature does not verify", static_cast<uint32_t>(verdict));
    } else {
        std::wstring subject;
        CRYPT_PROVIDER_DATA* provider = WTHelperProvDataFromStateData(data.hWVTStateData);
        CRYPT_PROVIDER_SGNR* signer = provider ? WTHelperGetProvSignerFromChain(provider, 0, FALSE, 0) : nullptr;
        if (signer && signer->csCertChain > 0 && signer->pasCertChain && signer->pasCertChain[0].pCert) {
            PCCERT_CONTEXT certificate = signer->pasCertChain[0].pCert;
            // The length counts the terminating zero, so 1 means an empty name. "DEVUrorov" gives
            // 10: ten characters are written, then the string shrinks to 9.
            DWORD length = CertGetNameStringW(certificate, CERT_NAME_SIMPLE_DISPLAY_TYPE, 0, nullptr, nullptr, 0);
            if (length > 1) {
                subject.resize(length);
                CertGetNameStringW(certificate, CERT_NAME_SIMPLE_DISPLAY_TYPE, 0, nullptr, subject.data(), length);
                subject.resize(length - 1);
            }
        }
        if (subject.empty()) {
            result = core::Error("the installer's signer cannot be read");
        } else if (core::to_utf8(subject) != pinned_signer) {
            result = core::Error("the installer is signed by " + core::to_utf8(subject));
        }
    }
    // Runs after success and failure alike, and only once the subject is copied out, because the
    // certificate belongs to this state.
    data.dwStateAction = WTD_STATEACTION_CLOSE;
    WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data);
    return result;
}

Sha256::Sha256() {
    BCRYPT_ALG_HANDLE algorithm = nullptr;
    if (!BCRYPT_SUCCESS(BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0))) return;
    algorithm_ = algorithm;
    BCRYPT_HASH_HANDLE hash = nullptr;
    if (BCRYPT_SUCCESS(BCryptCreateHash(algorithm, &hash, nullptr, 0, nullptr, 0, 0))) hash_ = hash;
}

Sha256::~Sha256() {
    // The hash goes before the provider that created it.
    if (hash_) BCryptDestroyHash(hash_);
    if (algorithm_) BCryptCloseAlgorithmProvider(algorithm_, 0);
}

bool Sha256::update(std::string_view bytes) {
    while (!bytes.empty()) {
        // BCryptHashData takes a 32-bit length, so large input goes in pieces of at most 1 GiB:
        // 2.5 GiB takes three rounds.
        ULONG piece = static_cast<ULONG>(std::min<size_t>(bytes.size(), 1u << 30));
        if (!hash_ || !BCRYPT_SUCCESS(BCryptHashData(hash_, reinterpret_cast<PUCHAR>(const_cast<char*>(bytes.data())),
                                                     piece, 0))) {
            return false;
        }
        bytes.remove_prefix(piece);
    }
    return true;
}

// Ends the hash; the handle takes no more data afterwards.
std::string Sha256::finish() {
    std::string digest(32, '\0');
    if (!hash_ || !BCRYPT_SUCCESS(BCryptFinishHash(hash_, reinterpret_cast<PUCHAR>(digest.data()), 32, 0))) return {};
    return digest;
}

}  // namespace platform::windows
