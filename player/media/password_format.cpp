/*
 * Turns a media file into its locked form and back by rewriting a few bytes at its start and, in
 * one form, its end. ReadPasswordState tells a caller whether a file is locked, in which form and
 * with what password; that form is then passed to UnprotectFile. Writes are ordered and flushed so
 * that the original first bytes can be recovered while a change is under way, and a failed write
 * is followed by an attempt to restore the form found at the start.
 */
#include "player/media/password_format.h"

#include <cstring>

namespace player_core {

namespace {

constexpr char kAviMarker[4] = {'R', 'U', 'Z', '1'};
constexpr char kTrailerMarker[8] = {'R', 'U', 'Z', '2', ' ', ' ', ' ', ' '};
constexpr char kRiff[4] = {'R', 'I', 'F', 'F'};
constexpr char kAviList[8] = {'A', 'V', 'I', ' ', 'L', 'I', 'S', 'T'};
constexpr uint64_t kHeaderSize = 16;
constexpr uint64_t kTrailerSize = 16;

// Zeroes a secret's whole buffer, then empties it; no platform call, so the
// format builds anywhere.
void Wipe(std::string* text) {
    // volatile keeps the writes from being dropped as stores that nobody reads before the clear.
    volatile char* bytes = text->data();
    for (size_t i = 0; i < text->capacity(); ++i) bytes[i] = 0;
    text->clear();
}

bool StartsWith(const char* bytes, const char* marker, size_t count) { return std::memcmp(bytes, marker, count) == 0; }

// Writes `count` bytes at `offset` and flushes; both must succeed.
bool WriteAndFlush(PasswordFile& file, int64_t offset, const void* data, uint64_t count) {
    return file.WriteAt(offset, false, data, count) && file.Flush();
}

// The first 16 bytes of a file of at least 16 bytes, and its size.
bool ReadHeader(PasswordFile& file, uint64_t* size, char header[kHeaderSize]) {
    return file.GetSize(size) && *size >= kHeaderSize && file.ReadAt(0, false, header, kHeaderSize);
}

// Bytes 4 to 7 are the size field and differ from file to file, so they are skipped. A RIFF file
// of another kind, such as WAVE, fails here and takes the trailer form.
bool IsAviFile(const char header[kHeaderSize]) {
    return StartsWith(header, kRiff, 4) && StartsWith(header + 8, kAviList, 8);
}

// The overwritten "RIFF" and "AVI LIST" are fixed text, which is why they need no saved copy; the
// size field stays in place. On failure the old header is written back without checking the
// result.
ProtectOutcome ProtectAvi(PasswordFile& file, const char header[kHeaderSize], uint64_t encoded) {
    char locked[kHeaderSize];
    std::memcpy(locked, kAviMarker, 4);
    std::memcpy(locked + 4, header + 4, 4);
    std::memcpy(locked + 8, &encoded, 8);
    if (WriteAndFlush(file, 0, locked, kHeaderSize)) return ProtectOutcome::Protected;
    file.WriteAt(0, false, header, kHeaderSize);
    return ProtectOutcome::Failed;
}

ProtectOutcome ProtectWithTrailer(PasswordFile& file, uint64_t size, const char header[kHeaderSize], uint64_t encoded) {
    const auto end = static_cast<int64_t>(size);
    char trailer[kTrailerSize];
    std::memcpy(trailer, &encoded, 8);
    std::memcpy(trailer + 8, header, 8);
    // The trailer goes to disk before the marker: until the marker is written, the file still
    // starts with its own bytes and merely has up to 16 more at the end. The other order could
    // lose the first 8 bytes with no copy.
    if (!WriteAndFlush(file, end, trailer, kTrailerSize)) {
        file.Truncate(end);
        return ProtectOutcome::Failed;
    }
    if (WriteAndFlush(file, 0, kTrailerMarker, 8)) return ProtectOutcome::Protected;
    // The trailer keeps the file's own first bytes when even this fails.
    if (WriteAndFlush(file, 0, header, 8)) file.Truncate(end);
    return ProtectOutcome::Failed;
}

bool UnprotectAvi(PasswordFile& file, const char header[kHeaderSize]) {
    // Catches a wrong `avi_form`: without this, a file in another form would get an AVI header
    // over its own bytes.
    if (!StartsWith(header, kAviMarker, 4)) return false;
    char unlocked[kHeaderSize];
    std::memcpy(unlocked, kRiff, 4);
    std::memcpy(unlocked + 4, header + 4, 4);
    std::memcpy(unlocked + 8, kAviList, 8);
    if (WriteAndFlush(file, 0, unlocked, kHeaderSize)) return true;
    file.WriteAt(0, false, header, kHeaderSize);
    return false;
}

bool UnprotectTrailer(PasswordFile& file, uint64_t size, const char header[kHeaderSize]) {
    if (size < kHeaderSize + kTrailerSize || !StartsWith(header, kTrailerMarker, 8)) return false;
    const auto trailer_at = static_cast<int64_t>(size - kTrailerSize);
    char trailer[kTrailerSize];
    if (!file.ReadAt(trailer_at, false, trailer, kTrailerSize)) return false;
    // The trailer holds the saved first 8 bytes, so they are put back before it is cut off. For a
    // 32-byte locked file the cut is at 16.
    if (!WriteAndFlush(file, 0, trailer + 8, 8) || !file.Truncate(trailer_at)) {
        WriteAndFlush(file, 0, header, 8);
        return false;
    }
    if (file.Flush()) return true;
    // The cut has already happened, so the trailer returns first and the marker follows if that
    // worked; a marker without its trailer could not be unlocked.
    if (WriteAndFlush(file, trailer_at, trailer, kTrailerSize)) WriteAndFlush(file, 0, header, 8);
    return false;
}

}  // namespace

// For "abc" the bytes are hex 61 62 63 and five spaces (20), inverted to 9E 9D 9C and five DF.
// Longer passwords lose what follows the eighth byte.
uint64_t EncodePassword(const std::string& password) {
    unsigned char bytes[8];
    std::memset(bytes, ' ', sizeof bytes);
    std::memcpy(bytes, password.data(), password.size() < 8 ? password.size() : 8);
    for (unsigned char& byte : bytes) byte = static_cast<unsigned char>(~byte);
    uint64_t encoded = 0;
    std::memcpy(&encoded, bytes, sizeof bytes);
    std::memset(bytes, 0, sizeof bytes);
    return encoded;
}

// Inner spaces survive, trailing ones do not: "ab" stored with its padding returns as "ab", and
// eight spaces return as an empty string.
std::string DecodePassword(const char bytes[8]) {
    std::string password(8, ' ');
    for (size_t i = 0; i < 8; ++i) password[i] = static_cast<char>(~static_cast<unsigned char>(bytes[i]));
    size_t length = 8;
    while (length > 0 && password[length - 1] == ' ') --length;
    // Wipes the dropped spaces' bytes too: the buffer is reused.
    std::memset(password.data() + length, 0, 8 - length);
    password.resize(length);
    return password;
}

bool ReadPasswordState(PasswordFileServices& services, const std::wstring& path, PasswordFileState* state) {
    if (state == nullptr) return false;
    Wipe(&state->password);
    state->locked = false;
    state->avi_form = false;
    const std::unique_ptr<PasswordFile> file = services.OpenForRead(path);
    if (!file) return false;
    uint64_t size = 0;
    char marker[4];
    if (!file->GetSize(&size) || size < 4 || !file->ReadAt(0, false, marker, 4)) return false;
    const bool avi = StartsWith(marker, kAviMarker, 4);
    if (!avi && !StartsWith(marker, kTrailerMarker, 4)) return true;
    char encoded[8];
    if (size < kHeaderSize) return false;
    // The password field is at offset 8 in the AVI form and opens the last 16 bytes in the trailer
    // form.
    if (!(avi ? file->ReadAt(8, false, encoded, 8) : file->ReadAt(-16, true, encoded, 8))) return false;
    state->locked = true;
    state->avi_form = avi;
    state->password = DecodePassword(encoded);
    std::memset(encoded, 0, sizeof encoded);
    return true;
}

ProtectOutcome TryProtectFile(PasswordFileServices& services, const std::wstring& path, const std::string& password) {
    const std::unique_ptr<PasswordFile> file = services.OpenForWrite(path);
    if (!file) return ProtectOutcome::OpenFailed;
    uint64_t size = 0;
    char header[kHeaderSize];
    if (!ReadHeader(*file, &size, header)) return ProtectOutcome::Failed;
    // Locking twice would save the marker as the file's first bytes, so a locked file returns
    // before any write and keeps its old password.
    if (StartsWith(header, kAviMarker, 4) || StartsWith(header, kTrailerMarker, 8)) return ProtectOutcome::Protected;
    const uint64_t encoded = EncodePassword(password);
    return IsAviFile(header) ? ProtectAvi(*file, header, encoded) : ProtectWithTrailer(*file, size, header, encoded);
}

bool ProtectFile(PasswordFileServices& services, const std::wstring& path, const std::string& password) {
    return TryProtectFile(services, path, password) == ProtectOutcome::Protected;
}

bool UnprotectFile(PasswordFileServices& services, const std::wstring& path, bool avi_form) {
    const std::unique_ptr<PasswordFile> file = services.OpenForWrite(path);
    if (!file) return false;
    uint64_t size = 0;
    char header[kHeaderSize];
    if (!ReadHeader(*file, &size, header)) return false;
    return avi_form ? UnprotectAvi(*file, header) : UnprotectTrailer(*file, size, header);
}

}  // namespace player_core
