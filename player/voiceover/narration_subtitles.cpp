// The prepared subtitles of a narration, the lyric filter and the
// three-letter language codes.

#include "player/voiceover/narration_subtitles.h"

#include "player/playback/vlc_lib_extensions.h"
#include "player/voiceover/dadorizi_job.h"
#include "player/voiceover/dadorizi_worker_platform.h"
#include "player/voiceover/voiceover_service.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <utility>
#include <vector>

namespace player_core {
namespace {

// This mark is matched byte by byte. ReadSubtitleText leaves it out of the text it returns but
// does not remove it from a file that is already UTF-8.
constexpr std::string_view kBom = "\xEF\xBB\xBF";
constexpr std::string_view kNoteA = "\xE2\x99\xAA";  // U+266A
constexpr std::string_view kNoteB = "\xE2\x99\xAB";  // U+266B
constexpr size_t kNoteLength = 3;
// The first letter sits in the lowest byte, the order in which a FourCC is packed into an integer
// on a little-endian machine.
constexpr uint32_t kPgsCodec = 'b' | ('d' << 8) | ('p' << 16) | (static_cast<uint32_t>('g') << 24);
// The comparison is strict: 5 lyric cues leave the narration text as it is, the sixth brings in
// the lyric-free text.
constexpr int kLyricCueThreshold = 5;

std::string_view SkipBom(std::string_view text) {
    if (text.starts_with(kBom)) text.remove_prefix(kBom.size());
    return text;
}

// The test is structural: the lead byte gives the number of continuation bytes, and each of those
// must have the form 10xxxxxx. Plain ASCII and an empty buffer pass, so such files are never sent
// through the ANSI conversion.
bool IsValidUtf8(const uint8_t* data, size_t size) {
    size_t i = 0;
    while (i < size) {
        const uint8_t lead = data[i];
        size_t continuation = 0;
        if (lead < 0x80)
            continuation = 0;
        else if ((lead & 0xE0) == 0xC0)
            continuation = 1;
        else if ((lead & 0xF0) == 0xE0)
            continuation = 2;
        else if ((lead & 0xF8) == 0xF0)
            continuation = 3;
        else
            return false;
        // Since i < size, the subtraction cannot wrap. A sequence cut off by the end of the buffer
        // fails here, before the loop below could read past it.
        if (size - i - 1 < continuation) return false;
        for (size_t k = 1; k <= continuation; ++k) {
            if ((data[i + k] & 0xC0) != 0x80) return false;
        }
        i += continuation + 1;
    }
    return true;
}

size_t FindNote(std::string_view text, size_t from) {
    // The sum is on the left because text.size() - kNoteLength would wrap for a text shorter than
    // one note. A start near or past the end gives npos.
    for (size_t i = from; i + kNoteLength <= text.size(); ++i) {
        const std::string_view here = text.substr(i, kNoteLength);
        if (here == kNoteA || here == kNoteB) return i;
    }
    return std::string_view::npos;
}

// An empty line counts as blank whatever characters are allowed.
bool IsBlank(std::string_view line, std::string_view allowed) {
    return line.find_first_not_of(allowed) == std::string_view::npos;
}

std::vector<std::string_view> SplitLines(std::string_view text) {
    std::vector<std::string_view> lines;
    size_t start = 0;
    // With <= a text that ends in a line feed yields one more, empty line: "a\n" gives "a" and "".
    // An empty text gives a single empty line. The views point into the caller's text, which must
    // outlive them.
    while (start <= text.size()) {
        const size_t end = text.find('\n', start);
        std::string_view line = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        if (line.ends_with('\r')) line.remove_suffix(1);
        lines.push_back(line);
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return lines;
}

// Cuts every stretch from a note to the next one that holds more than white
// space. True when something was cut.
bool CutSungLines(std::string* text) {
    bool cut = false;
    size_t position = 0;
    while (true) {
        const size_t first = FindNote(*text, position);
        if (first == std::string::npos) break;
        // A note without a partner ends the search and stays in the text, so a lone note in front
        // of a spoken line removes nothing.
        const size_t second = FindNote(*text, first + kNoteLength);
        if (second == std::string::npos) break;
        const std::string_view between = std::string_view(*text).substr(first + kNoteLength, second - first - kNoteLength);
        if (!IsBlank(between, " \t\n\r")) {
            // Both notes go with the words, and so do the line breaks between them when a song
            // runs over several lines of the cue.
            text->erase(first, second + kNoteLength - first);
            cut = true;
            // After the erase, the text that followed the second note starts at first, so the
            // search resumes there.
            position = first;
        } else {
            // Only the first note is passed over. The second may open the next pair: in "♪ ♪ la ♪"
            // the blank pair is kept and " la " is then cut together with notes two and three.
            position = first + kNoteLength;
        }
    }
    return cut;
}

std::string StripTags(std::string_view line) {
    std::string out;
    size_t i = 0;
    while (i < line.size()) {
        if (line[i] == '<') {
            const size_t close = line.find('>', i);
            // Without a closing bracket the rest of the line is dropped.
            if (close == std::string_view::npos) break;
            i = close + 1;
            continue;
        }
        out += line[i++];
    }
    return out;
}

void FailPreparation(NarrationSubtitleContext& context, bool external) {
    const DadoriZIRequest& request = *context.request;
    // The codec in the request describes the embedded track, so it is ignored for an external
    // file, which gets the SRT message even if the codec says PGS.
    if (!external && request.subtitle_codec == kPgsCodec) {
        PostStatus(request,
                   LocalizedText(request.translations, "SubtitlePgsUnsupported",
                                 L"napisy w formacie PGS nie są obsługiwane - pobierz napisy w formacie SRT"),
                   kStatusColourError);
    } else {
        PostStatus(request,
                   LocalizedText(request.translations, "SubtitleSrtOnly",
                                 L"Problem z napisami - obsługiwany jest tylko format SRT"),
                   kStatusColourError);
    }
    PostControlFlag(request, DadoriZIUpdateKind::SetEnabled, "btnDadoriZIGet", true);
}

}  // namespace

NarrationSubtitleContext::~NarrationSubtitleContext() {
    // A destructor must not depend on a platform being installed, so it asks for the current one
    // and leaves the file alone when there is none. The path is empty if preparation never got as
    // far as choosing it.
    DadoriZIWorkerPlatform* platform = CurrentWorkerPlatform();
    if (platform != nullptr && !prepared_file.empty()) platform->DeleteFile(prepared_file);
}

bool ReadSubtitleText(const std::wstring& path, std::string* out) {
    DadoriZIWorkerPlatform& platform = RequireWorkerPlatform();
    std::vector<uint8_t> bytes;
    if (!platform.ReadWholeFile(path, &bytes)) return false;
    size_t start = 0;
    // The size test must come first, because this form of std::equal reads as many bytes as the
    // mark has, whatever the length of the buffer.
    if (bytes.size() >= kBom.size() && std::equal(kBom.begin(), kBom.end(), bytes.begin(),
                                                  [](char a, uint8_t b) { return static_cast<uint8_t>(a) == b; }))
        start = kBom.size();
    // Text that is already UTF-8 is returned without touching the file.
    if (IsValidUtf8(bytes.data() + start, bytes.size() - start)) {
        out->assign(reinterpret_cast<const char*>(bytes.data()) + start, bytes.size() - start);
        return true;
    }
    const std::vector<uint8_t> ansi(bytes.begin() + static_cast<std::ptrdiff_t>(start), bytes.end());
    std::string utf8 = platform.WideToUtf8(platform.AnsiToWide(ansi));
    // The path is overwritten, so callers must pass a copy they own. The output is set only after
    // the write has succeeded, which keeps the text and the file in agreement.
    if (!platform.WriteWholeFile(path, std::vector<uint8_t>(utf8.begin(), utf8.end()))) return false;
    *out = std::move(utf8);
    return true;
}

bool LooksLikeSrt(std::string_view text) {
    text = SkipBom(text);
    const size_t arrow = text.find("-->");
    // In "1\r\n00:00:01,000 --> " the arrow stands at byte 16, so a limit of 20 leaves room for a
    // few stray bytes but not for a long preamble.
    if (arrow == std::string_view::npos || arrow > 20) return false;
    const auto digit_then = [&](size_t at, std::string_view line_end) {
        return text.size() >= at + 1 + line_end.size() && (text[at] == '0' || text[at] == '1') &&
               text.substr(at + 1, line_end.size()) == line_end;
    };
    return digit_then(0, "\r\n") || digit_then(2, "\r\n") || digit_then(0, "\n") || digit_then(1, "\n");
}

bool ContainsMusicalNote(std::string_view text) { return FindNote(text, 0) != std::string_view::npos; }

LyricFilterResult RemoveLyrics(std::string_view text) {
    LyricFilterResult result;
    int number = 0;
    std::vector<std::string_view> block;
    // Handles one block, the lines between two blank ones. The time line may be first, when the
    // cue number is missing, or second; a block without one there is copied through and takes no
    // number.
    const auto flush = [&] {
        if (block.empty()) return;
        size_t time_line = block.size();
        if (block[0].find("-->") != std::string_view::npos)
            time_line = 0;
        else if (block.size() > 1 && block[1].find("-->") != std::string_view::npos)
            time_line = 1;
        if (time_line == block.size()) {
            for (std::string_view line : block) {
                result.text.append(line);
                result.text += '\n';
            }
            result.text += '\n';
            block.clear();
            return;
        }
        std::string cue_text;
        for (size_t i = time_line + 1; i < block.size(); ++i) {
            cue_text.append(block[i]);
            cue_text += '\n';
        }
        // Only a cue that lost something is cleaned of tags and dash-only lines. Other cues keep
        // their markup and unpaired notes.
        if (CutSungLines(&cue_text)) {
            ++result.lyric_cues;
            std::string cleaned;
            std::vector<std::string_view> lines = SplitLines(cue_text);
            // The text ends in a line feed, so SplitLines adds an empty last line that is not part
            // of the cue.
            if (!lines.empty() && lines.back().empty() && cue_text.ends_with('\n')) lines.pop_back();
            for (std::string_view line : lines) {
                const std::string stripped = StripTags(line);
                if (IsBlank(stripped, " \t-")) continue;
                cleaned += stripped;
                cleaned += '\n';
            }
            cue_text = std::move(cleaned);
        }
        // The number rises only for cues that are written. If cue 1 is just "♪ la ♪", the cut
        // leaves "\n", cleaning leaves nothing, and cue 2 comes out as number 1.
        if (!cue_text.empty()) {
            result.text += std::to_string(++number);
            result.text += '\n';
            result.text.append(block[time_line]);
            result.text += '\n';
            result.text += cue_text;
            result.text += '\n';
        }
        block.clear();
    };
    for (std::string_view line : SplitLines(text)) {
        if (IsBlank(line, " \t"))
            flush();
        else
            block.push_back(line);
    }
    // The last block may end with the text instead of a blank line. An empty block makes this call
    // do nothing.
    flush();
    return result;
}

std::string LanguageCode3(std::string_view code) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 23> kCodes{{
        {"ar", "ara"}, {"da", "dan"}, {"de", "deu"}, {"el", "ell"}, {"en", "eng"}, {"es", "spa"},
        {"fi", "fin"}, {"fr", "fra"}, {"he", "heb"}, {"iw", "heb"}, {"hi", "hin"}, {"it", "ita"},
        {"ja", "jpn"}, {"ko", "kor"}, {"ms", "msa"}, {"nl", "nld"}, {"no", "nor"}, {"pl", "pol"},
        {"pt", "por"}, {"sv", "swe"}, {"sw", "swa"}, {"tr", "tur"}, {"zh", "zho"},
    }};
    const size_t first = code.find_first_not_of(" \t\r\n\v\f");
    if (first == std::string_view::npos) return {};
    const size_t last = code.find_last_not_of(" \t\r\n\v\f");
    std::string key(code.substr(first, last - first + 1));
    // The cast matters: std::tolower is undefined for negative values, which a plain char above
    // 0x7F can have.
    for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // The whole trimmed key must match, so a code that already has three letters, such as "eng",
    // gives an empty result.
    for (const auto& [two, three] : kCodes) {
        if (key == two) return std::string(three);
    }
    return {};
}

bool PrepareNarrationSubtitles(NarrationSubtitleContext& context) {
    if (context.request == nullptr) return false;
    DadoriZIWorkerPlatform& platform = RequireWorkerPlatform();
    const DadoriZIRequest& request = *context.request;
    // The results are cleared before anything can fail, so a context used again never shows the
    // hash or text of its previous run.
    context.subtitle_hash.clear();
    context.lyric_free_text.reset();
    context.prepared_file = platform.TempFilePath(kPreparedSubtitleName);
    platform.DeleteFile(context.prepared_file);

    const bool external = !request.external_subtitle_file.empty();
    std::string text;
    if (external) {
        // Work goes on in a copy because ReadSubtitleText may rewrite the file it reads, and the
        // user's own file has to stay as it was.
        if (!platform.CopyFile(request.external_subtitle_file, context.prepared_file) ||
            !ReadSubtitleText(context.prepared_file, &text)) {
            FailPreparation(context, external);
            return false;
        }
    } else if (request.embedded_subtitle_index < 0) {
        FailPreparation(context, external);
        return false;
    }

    // An embedded track always needs extraction; an external file needs it only when it is not SRT
    // already. The busy message and the progress therefore appear on this path alone.
    if (!external || !LooksLikeSrt(text)) {
        PostStatus(request, LocalizedText(request.translations, "AiWorking", L"AI pracuje - proszę czekać..."),
                   kStatusColourInfo);
        platform.QueueProgress(request, 0);
        const bool extracted =
            external ? vlc_lib::ExtractSubtitle(request.external_subtitle_file, 0, context.prepared_file, nullptr)
                     : vlc_lib::ExtractSubtitle(request.movie_path, request.embedded_subtitle_index,
                                                context.prepared_file, nullptr);
        if (!extracted || !ReadSubtitleText(context.prepared_file, &text) || !LooksLikeSrt(text)) {
            FailPreparation(context, external);
            return false;
        }
        platform.QueueProgress(request, 100);
    }

    if (ContainsMusicalNote(text)) {
        LyricFilterResult filtered = RemoveLyrics(text);
        // The optional can hold an empty string, meaning that nothing but lyrics was found; that
        // differs from having no value.
        if (filtered.lyric_cues > kLyricCueThreshold) context.lyric_free_text = std::move(filtered.text);
    }

    // The hash must come after ReadSubtitleText, which may have converted the file. It covers the
    // prepared file with its lyrics, not the filtered text.
    context.subtitle_hash = ComputeFileHash(context.prepared_file);
    if (context.subtitle_hash.empty()) {
        FailPreparation(context, external);
        return false;
    }
    return true;
}

}  // namespace player_core
