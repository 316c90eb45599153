/*
 * Tests the fingerprints with real files in a temporary directory and the text search with
 * hand-built byte strings. File contents come from a reproducible generator, and the expected hash
 * is computed a second, simpler way. A wrapper around the real file counts opens and reads; since
 * hashing a file always reads it, zero reads on a successful lookup means the cache answered. The
 * cache is shared by the whole process, so tests use separate files and do not assume it starts
 * empty.
 */
#include "player/subtitles/media_fingerprint.h"

#include "test_support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

namespace {

using media_fingerprint::FindTextBeforeProgramStream;
using player::platform::FileIdentity;
using player::platform::ReadFile;
using test_support::TempDir;

// A reproducible byte stream (32-bit LCG, bits 16..23).
std::string Pattern(size_t size) {
    // A shorter pattern is a prefix of a longer one, which lets one stream serve several sizes.
    // The first byte is 0xC6, which is not text, so these files report a text length of 0.
    std::string bytes(size, '\0');
    uint32_t x = 1;
    for (size_t i = 0; i < size; ++i) {
        x = x * 1103515245u + 12345u;
        bytes[i] = static_cast<char>((x >> 16) & 0xFF);
    }
    return bytes;
}

// MD5 of Pattern(10 MiB), computed outside the program.
constexpr const char* kPatternTenMibMd5 = "16ea8cb547c8ee17777af485ebfb508c";

// The movie hash written the plain way: size plus the little-endian words of
// the head and the tail, each padded to whole words.
std::string ExpectedMovieHash(const std::string& bytes) {
    const size_t chunk = std::min<size_t>(bytes.size(), 65536);
    uint64_t sum = bytes.size();
    // For files up to 64 KiB both starts are 0, so the same part is added twice, as in Compute.
    for (const size_t start : {size_t{0}, bytes.size() - chunk}) {
        std::string part = bytes.substr(start, chunk);
        // Rounds up to whole words: 100 bytes become 104.
        part.resize((part.size() + 7) / 8 * 8, '\0');
        for (size_t i = 0; i < part.size(); i += 8) {
            // Copying into an integer uses the machine's byte order, so this matches the
            // little-endian sum on a little-endian machine.
            uint64_t word;
            std::memcpy(&word, part.data() + i, 8);
            sum += word;
        }
    }
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(sum));
    return text;
}

struct Counters {
    int opens = 0;
    int reads = 0;
    int identity_reads = 0;
};

// The real file, counting what is done to it; with `change_identity` every
// identity read after the first reports a newer write time.
class CountingFile final : public ReadFile {
public:
    CountingFile(std::unique_ptr<ReadFile> file, Counters& counters, bool change_identity)
        : file_(std::move(file)), counters_(counters), change_identity_(change_identity) {}
    bool GetInfo(FileIdentity& out) override {
        if (!file_->GetInfo(out)) return false;
        // The first read stays unaltered so that the lookup gets a normal identity; the second,
        // after hashing, then differs.
        if (change_identity_ && counters_.identity_reads > 0) out.last_write_time += 1;
        ++counters_.identity_reads;
        return true;
    }
    bool ReadExact(void* buffer, size_t count) override {
        ++counters_.reads;
        return file_->ReadExact(buffer, count);
    }
    bool Seek(uint64_t offset) override { return file_->Seek(offset); }

private:
    std::unique_ptr<ReadFile> file_;
    // Held by reference, so the counters must outlive both the opener and the files it makes.
    Counters& counters_;
    bool change_identity_;
};

media_fingerprint::FileOpener CountingOpener(Counters& counters, bool change_identity = false) {
    return [&counters, change_identity](std::wstring_view path) -> std::unique_ptr<ReadFile> {
        // Counted before the attempt, so a failed open shows up too.
        ++counters.opens;
        auto file = player::platform::OpenReadFile(path);
        if (!file) return nullptr;
        // Restarts the count for each opened file, which makes "first identity read" mean the
        // first of that lookup.
        counters.identity_reads = 0;
        return std::make_unique<CountingFile>(std::move(file), counters, change_identity);
    };
}

TEST(MediaFingerprint, HashesAroundTheChunkAndMd5Sizes) {
    TempDir dir;
    const std::string stream = Pattern(10485761);
    // The sizes lie just below, at and just above the 64 KiB chunk and the 10 MiB limit. At 65537
    // bytes the two chunks overlap in all but one byte each.
    for (const size_t size : {size_t{1}, size_t{100}, size_t{65535}, size_t{65536}, size_t{65537},
                              size_t{10485760}, size_t{10485761}}) {
        SCOPED_TRACE(size);
        const std::string bytes = stream.substr(0, size);
        const std::wstring path = dir.Write(L"movie" + std::to_wstring(size) + L".mkv", bytes);
        const auto fingerprint = media_fingerprint::Get(path);
        ASSERT_NE(fingerprint, nullptr);
        EXPECT_EQ(fingerprint->size, size);
        EXPECT_EQ(fingerprint->movie_hash, ExpectedMovieHash(bytes));
        // Exactly 10 MiB has no MD5. One byte more has the known one, since only the first 10 MiB
        // are digested.
        EXPECT_EQ(fingerprint->md5, size > 10485760 ? kPatternTenMibMd5 : "");
        EXPECT_EQ(fingerprint->text_length, 0u);
    }
}

TEST(MediaFingerprint, ExtensionsAndSizeLimitOfMediaOpening) {
    TempDir dir;
    const std::wstring mp3 = dir.Write(L"song.mp3", Pattern(10000000));
    EXPECT_EQ(media_fingerprint::GetForMedia(mp3), nullptr) << "not a video file and not above 50 MiB";
    // The same file succeeds here, so the null above came from the size rule and not from reading.
    EXPECT_NE(media_fingerprint::Get(mp3), nullptr);

    // The upper-case extension shows that the comparison ignores case.
    const std::wstring mkv = dir.Write(L"Clip.MKV", Pattern(1000));
    const auto fingerprint = media_fingerprint::GetForMedia(mkv);
    ASSERT_NE(fingerprint, nullptr);
    EXPECT_EQ(fingerprint->size, 1000u);

    EXPECT_EQ(media_fingerprint::Get(dir.File(L"missing.mkv")), nullptr);
    EXPECT_EQ(media_fingerprint::Get(dir.path().wstring()), nullptr) << "directory";
    EXPECT_EQ(media_fingerprint::Get(dir.Write(L"empty.mkv", "")), nullptr) << "size 0";
    EXPECT_EQ(media_fingerprint::Get(L""), nullptr);
}

TEST(MediaFingerprint, UrlsNeverReachTheFileSystem) {
    Counters counters;
    // The last entry is a drive path that merely contains "://"; it is refused as well.
    for (const wchar_t* url : {L"http://example.com/movie.mkv", L"file:///C:/movie.mkv", L"C:\\a://b.mkv"}) {
        EXPECT_EQ(media_fingerprint::Lookup(url, false, CountingOpener(counters)), nullptr) << url;
    }
    EXPECT_EQ(counters.opens, 0);
}

TEST(MediaFingerprint, FileChangedWhileHashedGivesNullAndIsNotCached) {
    TempDir dir;
    const std::wstring path = dir.Write(L"growing.avi", Pattern(200000));
    Counters changing;
    EXPECT_EQ(media_fingerprint::Lookup(path, false, CountingOpener(changing, true)), nullptr);
    // Shows that the file was really hashed and then discarded, rather than refused at the start.
    EXPECT_GT(changing.reads, 0);

    Counters first;
    const auto fingerprint = media_fingerprint::Lookup(path, false, CountingOpener(first));
    ASSERT_NE(fingerprint, nullptr);
    EXPECT_GT(first.reads, 0) << "the changed file was not cached";

    Counters second;
    // Compares pointers: the cache returns the same object, not an equal copy.
    EXPECT_EQ(media_fingerprint::Lookup(path, false, CountingOpener(second)), fingerprint);
    EXPECT_EQ(second.reads, 0) << "now it is";
}

TEST(MediaFingerprint, LeastRecentlyUsedOfThirtyTwoIsEvicted) {
    TempDir dir;
    std::vector<std::wstring> paths;
    for (int i = 0; i < 33; ++i) paths.push_back(dir.Write(L"f" + std::to_wstring(i) + L".mp4", Pattern(100 + i)));

    const auto reads_of = [](const std::wstring& path) {
        Counters counters;
        EXPECT_NE(media_fingerprint::Lookup(path, false, CountingOpener(counters)), nullptr);
        return counters.reads;
    };
    // Thirty-two new files fill the cache and push out whatever earlier tests left there.
    for (int i = 0; i < 32; ++i) EXPECT_GT(reads_of(paths[i]), 0);
    // Moves f0 to the back, which leaves f1 as the next to go.
    EXPECT_EQ(reads_of(paths[0]), 0) << "cached; now the most recent";
    EXPECT_GT(reads_of(paths[32]), 0) << "the 33rd file evicts f1, the least recently used";
    EXPECT_EQ(reads_of(paths[0]), 0);
    EXPECT_EQ(reads_of(paths[2]), 0);
    // Reading f1 again evicts f3, because f0 and f2 were just used. f5 is therefore still cached
    // when it is rewritten below.
    EXPECT_GT(reads_of(paths[1]), 0) << "f1 was evicted";

    // A rewritten file misses the cache by its identity.
    const std::wstring rewritten = dir.Write(L"f5.mp4", Pattern(4096));
    Counters counters;
    const auto fingerprint = media_fingerprint::Lookup(rewritten, false, CountingOpener(counters));
    ASSERT_NE(fingerprint, nullptr);
    EXPECT_EQ(fingerprint->size, 4096u);
    EXPECT_GT(counters.reads, 0);
}

// --- Text before MPEG program-stream data --------------------------------------

std::string Bytes(std::initializer_list<int> values) {
    std::string bytes;
    // Built byte by byte because the units contain zero bytes, at which a plain literal would end.
    for (const int v : values) bytes.push_back(static_cast<char>(v));
    return bytes;
}

// The shortest MPEG-2 pack, 14 bytes: the low three bits of 0xF8 announce no stuffing.
const std::string kPack2 = Bytes({0, 0, 1, 0xBA, 0x44, 0, 0x04, 0, 0x04, 0x01, 0, 0, 0x03, 0xF8});
// 0xFA announces two stuffing bytes, both 0xFF as required.
const std::string kPack2Stuffed = Bytes({0, 0, 1, 0xBA, 0x44, 0, 0x04, 0, 0x04, 0x01, 0, 0, 0x03, 0xFA, 0xFF, 0xFF});
const std::string kPack2BadStuffing = Bytes({0, 0, 1, 0xBA, 0x44, 0, 0x04, 0, 0x04, 0x01, 0, 0, 0x03, 0xFA, 0xFF, 0});
// The seventh byte lacks bit 0x04, one of the marker bits checked.
const std::string kPack2BadMarker = Bytes({0, 0, 1, 0xBA, 0x44, 0, 0x00, 0, 0x04, 0x01, 0, 0, 0x03, 0xF8});
const std::string kPack1 = Bytes({0, 0, 1, 0xBA, 0x21, 0, 0x01, 0, 0x01, 0x80, 0, 0x01});
// Declares 6 bytes, the least accepted for code 0xBB.
const std::string kSystemHeader = Bytes({0, 0, 1, 0xBB, 0, 6, 1, 2, 3, 4, 5, 6});
const std::string kVideo = Bytes({0, 0, 1, 0xE0, 0, 4, 1, 2, 3, 4});
const std::string kAudio = Bytes({0, 0, 1, 0xC0, 0, 2, 1, 2});
const std::string kPrivate1 = Bytes({0, 0, 1, 0xBD, 0, 1, 9});
const std::string kPadding = Bytes({0, 0, 1, 0xBE, 0, 2, 0xFF, 0xFF});
const std::string kEmptyPes = Bytes({0, 0, 1, 0xE0, 0, 0});
// Declares 9 bytes after its header but holds one, so it runs past the end.
const std::string kTruncatedPes = Bytes({0, 0, 1, 0xE0, 0, 9, 1});

TEST(FindTextBeforeProgramStream, NeedsTextThenThreeUnitsWithAStream) {
    // Ends in CR, LF and tab, the three control characters that count as text.
    const std::string text = "Converted by a tool v1.0\r\n\t";
    struct Case {
        const char* label;
        std::string bytes;
        uint64_t expected;
    };
    // Each case changes one condition of the search; an accepted one returns the length of the
    // text, never the offset of a later unit.
    const Case cases[] = {
        {"three packs, no stream", text + kPack2 + kPack2 + kPack2, 0},
        {"video among the units", text + kPack2 + kVideo + kPack2, text.size()},
        {"MPEG-1 pack, system header, private stream", text + kPack1 + kSystemHeader + kPrivate1, text.size()},
        {"stuffed pack, audio", text + kPack2Stuffed + kAudio + kPadding, text.size()},
        {"padding is no stream", text + kPack2 + kPadding + kPadding, 0},
        {"no text", kPack2 + kVideo + kPack2, 0},
        {"only text", text, 0},
        {"bad marker bit", text + kPack2BadMarker + kVideo + kPack2, 0},
        {"stuffing byte not 0xFF", text + kPack2BadStuffing + kVideo + kPack2, 0},
        {"first unit not a pack", text + kVideo + kPack2 + kPack2, 0},
        {"zero-length unit", text + kPack2 + kEmptyPes + kVideo, 0},
        {"unit past the end", text + kPack2 + kVideo + kTruncatedPes, 0},
        {"two units only", text + kPack2 + kVideo, 0},
        {"code outside the range", text + kPack2 + Bytes({0, 0, 1, 0xF0, 0, 1, 0}) + kVideo, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FindTextBeforeProgramStream(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size()),
                  c.expected)
            << c.label;
    }
    EXPECT_EQ(FindTextBeforeProgramStream(nullptr, 10), 0u);
    EXPECT_EQ(FindTextBeforeProgramStream(reinterpret_cast<const uint8_t*>(text.data()), 0), 0u);

    // Only the first 64 KiB count: text filling them is nothing but text.
    const std::string long_text = std::string(70000, 'a') + kPack2 + kVideo + kPack2;
    EXPECT_EQ(FindTextBeforeProgramStream(reinterpret_cast<const uint8_t*>(long_text.data()), long_text.size()), 0u);
}

TEST(MediaFingerprint, ReportsTheTextLengthOfAFile) {
    TempDir dir;
    const std::string text = "Recorded with a box\n";
    // The pattern after the third unit has no effect, since the search stops at three. The .mpg
    // extension lets such a small file through GetForMedia.
    const std::wstring path = dir.Write(L"recording.mpg", text + kPack2 + kVideo + kPack2 + Pattern(5000));
    const auto fingerprint = media_fingerprint::GetForMedia(path);
    ASSERT_NE(fingerprint, nullptr);
    EXPECT_EQ(fingerprint->text_length, text.size());
}

}  // namespace
