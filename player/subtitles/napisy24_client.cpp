/*
 * Runs downloads and uploads of subtitles as jobs on one worker queue. A download identifies the
 * movie by its fingerprint, learns the service's URLs from a links answer, posts a form and
 * unpacks the subtitle from the archive in the reply, then saves it beside the movie or hands over
 * the bytes. An upload filters the subtitle file, asks with a first form whether it is wanted and
 * sends a second form only after an accepting verdict, without posting any update. The helpers for
 * requests, links and updates read the thread-local slots, so a job fills these before anything
 * else.
 */
#include "player/subtitles/napisy24_client.h"

#include "player/platform/maker_links_service.h"
#include "player/subtitles/media_fingerprint.h"
#include "player/subtitles/napisy24_service.h"
#include "player/subtitles/opensubtitles_service.h"
#include "player/subtitles/service_answers.h"
#include "player/subtitles/subtitle_queues.h"
#include "player/subtitles/zip_subtitle_archive.h"

#include <cctype>
#include <cstdio>
#include <cwctype>
#include <optional>
#include <utility>

namespace player::core::subtitle_services {
namespace {

// The running job's flag and platform; worker thread only.
thread_local JobSlots t_slots;

// Filled after the first complete fetch; only Napisy24 jobs, one at a
// time, touch it, so it needs no lock.
std::optional<Napisy24Links> g_links;

constexpr uint64_t kLargestUpload = 16 * 1024 * 1024;

// Splits each header line at its first colon and drops one space after it, so "Name: a:b" gives
// "Name" and "a:b". A line without a colon becomes a header with an empty value.
ServiceResponse HttpRequest(const std::wstring& url, std::string_view method, const std::vector<std::wstring>& lines,
                            const std::string* body) {
    const SubtitlePlatformServices& platform = *t_slots.platform;
    const std::string url_text = platform.WideToUtf8(url);
    player::platform::HttpRequestOptions options = ServiceRequestOptions(url_text, method, t_slots);
    for (const std::wstring& line : lines) {
        const std::string text = platform.WideToUtf8(line);
        const size_t colon = text.find(':');
        if (colon == std::string::npos) {
            options.headers.emplace_back(text, "");
            continue;
        }
        size_t value = colon + 1;
        if (value < text.size() && text[value] == ' ') ++value;
        options.headers.emplace_back(text.substr(0, colon), text.substr(value));
    }
    // A null pointer means no body, while an empty string still marks the request as having one.
    // Only a view is stored, so the string must live until the request returns.
    if (body) {
        options.body = std::span(reinterpret_cast<const uint8_t*>(body->data()), body->size());
        options.has_body = true;
    }
    return CompleteResponse(platform.PerformHttpRequest(options));
}

// Copies nothing, so the response must outlive every view taken from it.
std::string_view Text(const ServiceResponse& response) {
    return {reinterpret_cast<const char*>(response.body.data()), response.body.size()};
}

// Runs a job body with the slots filled; what it throws ends it.
template <typename Body>
void RunJob(const CancelFlag& cancel, const SubtitlePlatformServices& platform, Body body) {
    const ScopedJobSlots slots(t_slots, cancel.get(), &platform);
    try {
        body();
    } catch (...) {
    }
}

void RunDownload(const Napisy24Input& input, bool automatic, const Napisy24Callback& callback) {
    using napisy24::UpdateType;
    const Napisy24MovieFields fields = GetNapisy24MovieFields(input.media_path);
    if (t_slots.Cancelled()) return;
    Napisy24Links links;
    // An empty hash stops the test before the links are fetched, so a file without a fingerprint
    // causes no request. A fetch cut short by a cancel lands here too, but the post then drops the
    // update.
    if (fields.movie_hash.empty() || !FetchNapisy24Links(&links)) {
        return PostNapisy24Outcome(UpdateType::Failed, input.media_path, automatic, callback);
    }
    Napisy24Form form = NewNapisy24Form();
    AddNapisy24FormField(form, "postAction", "CheckSub");
    AddNapisy24FormField(form, "postVer", "ZV10.0");
    // From here on the values go through the field encoding; the action and the version above are
    // sent as plain text.
    AddNapisy24FormField(form, "fh", EncodeNapisy24Field(fields.movie_hash));
    AddNapisy24FormField(form, "md", EncodeNapisy24Field(fields.md5));
    AddNapisy24FormField(form, "fs", EncodeNapisy24Field(fields.size));
    AddNapisy24FormField(form, "nl", EncodeNapisy24Field("pl"));
    const ServiceResponse answer = PostNapisy24Form(links.get_url, form);
    if (t_slots.Cancelled()) return;
    if (answer.status != 200) return PostNapisy24Outcome(UpdateType::Failed, input.media_path, automatic, callback);
    const std::optional<std::string_view> archive = FindNapisy24Archive(Text(answer));
    ZipSubtitle subtitle;
    if (archive) {
        subtitle = ExtractSubtitleFromZip(
            std::span(reinterpret_cast<const uint8_t*>(archive->data()), archive->size()), *t_slots.platform);
    }
    // An answer without an archive skips the extraction and arrives here with a default-made
    // ZipSubtitle, so the default must mean "not found".
    if (!subtitle.found) return PostNapisy24Outcome(UpdateType::NotFound, input.media_path, automatic, callback);

    napisy24::Update update;
    update.media_path = input.media_path;
    update.automatic = automatic;
    // In two cases the bytes are handed over and not saved: an automatic check only offers the
    // subtitle, and some platforms cannot save from the worker thread.
    if (automatic || !t_slots.platform->CanSaveFromWorker()) {
        update.type = automatic ? UpdateType::Offered : UpdateType::Downloaded;
        update.extension = std::move(subtitle.extension);
        update.data = std::move(subtitle.data);
        return PostNapisy24Update(std::move(update), callback);
    }
    // The last chance to stop before the disk is touched. A later cancel only holds back the
    // update; a file already saved stays.
    if (t_slots.Cancelled()) return;
    std::wstring saved;
    if (SaveSubtitleNextToMedia(*t_slots.platform, input.media_path, subtitle.extension, subtitle.data, &saved)) {
        update.type = UpdateType::Saved;
        update.saved_path = std::move(saved);
    } else {
        update.type = UpdateType::SaveFailed;
    }
    PostNapisy24Update(std::move(update), callback);
}

// The lead byte gives the length and the top bits, and each further byte adds six bits: C5 9B
// gives (5 << 6) | 0x1B = 0x15B. Codes that a shorter form could hold are refused, as C0 80 with
// code 0 is, and so are surrogates and values above 0x10FFFF. Empty input is well formed.
bool WellFormedUtf8(const std::vector<uint8_t>& bytes) {
    size_t i = 0;
    while (i < bytes.size()) {
        const uint8_t lead = bytes[i];
        size_t length = 0;
        uint32_t code = 0;
        uint32_t minimum = 0;
        if (lead < 0x80) {
            ++i;
            continue;
        } else if ((lead & 0xE0) == 0xC0) {
            length = 2, code = lead & 0x1F, minimum = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3, code = lead & 0x0F, minimum = 0x800;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4, code = lead & 0x07, minimum = 0x10000;
        } else {
            return false;
        }
        // The index is below the size here, so the subtraction cannot wrap, and the reads below
        // stay inside the buffer.
        if (bytes.size() - i < length) return false;
        for (size_t k = 1; k < length; ++k) {
            if ((bytes[i + k] & 0xC0) != 0x80) return false;
            code = (code << 6) | (bytes[i + k] & 0x3F);
        }
        if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
        i += length;
    }
    return true;
}

// The order matters: byte order marks first, then a strict UTF-8 test, and the ANSI code page
// last. ANSI text with accented letters seldom forms valid UTF-8, whereas UTF-8 read as ANSI would
// turn into wrong letters without an error. Bytes after a UTF-8 mark are taken as they are.
std::string DecodeSubtitleText(const std::vector<uint8_t>& bytes, const SubtitlePlatformServices& platform) {
    if (bytes.size() >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) {
        return std::string(bytes.begin() + 3, bytes.end());
    }
    if (bytes.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE) {
        std::wstring wide;
        // Joins little-endian pairs, so 41 00 becomes 0x0041. An odd byte at the end is dropped.
        for (size_t i = 2; i + 1 < bytes.size(); i += 2) {
            wide += static_cast<wchar_t>(bytes[i] | (bytes[i + 1] << 8));
        }
        return platform.WideToUtf8(wide);
    }
    if (WellFormedUtf8(bytes)) return std::string(bytes.begin(), bytes.end());
    return platform.WideToUtf8(platform.AnsiToWide(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

std::wstring LowerWide(std::wstring text) {
    for (wchar_t& c : text) c = static_cast<wchar_t>(std::towlower(c));
    return text;
}

// Used for the check form and the send form, so both name the same movie and subtitle. The movie
// hash is called "hm" here but "fh" in the download form.
void AddIdentity(Napisy24Form& form, const Napisy24MovieFields& fields, const std::string& hs) {
    AddNapisy24FormField(form, "hm", EncodeNapisy24Field(fields.movie_hash));
    AddNapisy24FormField(form, "md", EncodeNapisy24Field(fields.md5));
    AddNapisy24FormField(form, "hs", EncodeNapisy24Field(hs));
    AddNapisy24FormField(form, "fs", EncodeNapisy24Field(fields.size));
}

// The tests run from cheap to costly: settings and path, then the file's text, then the movie's
// fingerprint, and the network last. Each refusal simply returns, and no update tells of it.
void RunUpload(const Napisy24Input& input) {
    const SubtitlePlatformServices& platform = *t_slots.platform;
    if (LowerWide(input.ui_language) != L"polski" || !platform.IsSystemLanguagePolish()) return;
    const std::wstring lower_path = LowerWide(input.subtitle_path);
    if (lower_path.empty() || lower_path.find(L"\\temp\\") != std::wstring::npos) return;
    if (LowerWide(FileNameOfPath(input.subtitle_path)) == L"t.dll") return;

    std::vector<uint8_t> bytes;
    if (!platform.ReadFileUpTo(input.subtitle_path, kLargestUpload, &bytes) || bytes.empty()) return;
    std::string text = DecodeSubtitleText(bytes, platform);
    if (text.empty()) return;
    // Starts at 1 because the last line may lack a line break: 14 breaks make 15 lines and pass,
    // 13 make 14 and do not.
    size_t lines = 1;
    for (char c : text) lines += c == '\n';
    if (lines < 15) return;
    // The long text begins with the short one, so it must be replaced first. The other order would
    // break the long match and leave its second half in the subtitle.
    text = ReplaceAll(std::move(text), NapiProjektAdvertisementLong(), Napisy24Tagline());
    text = ReplaceAll(std::move(text), NapiProjektAdvertisementShort(), Napisy24Tagline());
    const std::vector<uint8_t> upload = platform.WideToAnsi(platform.Utf8ToWide(text));
    if (upload.empty()) return;

    const Napisy24MovieFields fields = GetNapisy24MovieFields(input.media_path);
    if (fields.movie_hash.empty()) return;
    Napisy24Links links;
    if (!FetchNapisy24Links(&links) || t_slots.Cancelled()) return;
    // Taken over the converted bytes, not those of the file on disk, because the converted bytes
    // are what the form sends.
    const std::string hs = SubtitleBytesHash(upload);
    const std::string im = LookUpImdbId(fields, input.rest_api_key);

    Napisy24Form check = NewNapisy24Form();
    AddNapisy24FormField(check, "postAction", "Check");
    AddIdentity(check, fields, hs);
    // The id is optional: when the lookup gives an empty string, both forms leave the field out.
    if (!im.empty()) AddNapisy24FormField(check, "im", EncodeNapisy24Field(im));
    const ServiceResponse answer = PostNapisy24Form(links.send_url, check);
    if (answer.status != 200 || t_slots.Cancelled()) return;
    const std::string verdict = TrimWhitespace(Text(answer));
    // Any other verdict ends the upload. Both accepted ones lead to the second form, but only OK-0
    // adds the subtitle file to it.
    if (verdict != "OK-0" && verdict != "OK-1") return;

    // A new form is needed, because posting the first one closed its body.
    Napisy24Form send = NewNapisy24Form();
    AddNapisy24FormField(send, "postAction", "Send");
    AddIdentity(send, fields, hs);
    AddNapisy24FormField(send, "tm", EncodeNapisy24Field(FormatHms(input.length_ms)));
    // If either dimension is unknown the text is empty instead of, say, "1920x0"; with both known
    // it reads like "1920x1080".
    const std::string size = input.video_width == 0 || input.video_height == 0
                                 ? std::string()
                                 : std::to_string(input.video_width) + "x" + std::to_string(input.video_height);
    AddNapisy24FormField(send, "dm", EncodeNapisy24Field(size));
    AddNapisy24FormField(send, "fp", EncodeNapisy24Field(FormatFrameRate(input.frame_rate)));
    if (!im.empty()) AddNapisy24FormField(send, "im", EncodeNapisy24Field(im));
    // The file name goes as plain UTF-8, without the field encoding used above.
    AddNapisy24FormField(send, "fn", platform.WideToUtf8(FileNameOfPath(input.media_path)));
    if (verdict == "OK-0") AddNapisy24FormFile(send, platform.WideToUtf8(FileNameOfPath(input.subtitle_path)), upload);
    (void)PostNapisy24Form(links.send_url, send);
}

}  // namespace

// Tests for a cancel itself, so callers can post without asking first. The type is copied before
// the move, and the callback runs after the push, when the update is already in the queue.
void PostNapisy24Update(napisy24::Update&& update, const Napisy24Callback& callback) {
    if (t_slots.Cancelled()) return;
    const napisy24::UpdateType type = update.type;
    Napisy24Queue().Push(std::move(update));
    if (callback) callback(type);
}

void PostNapisy24Outcome(napisy24::UpdateType type, const std::wstring& media_path, bool automatic,
                         const Napisy24Callback& callback) {
    napisy24::Update update;
    update.type = type;
    update.media_path = media_path;
    update.automatic = automatic;
    PostNapisy24Update(std::move(update), callback);
}

// Without a fingerprint all fields are empty. Callers recognise this by the empty movie hash, so
// that field must not be filled on failure.
Napisy24MovieFields GetNapisy24MovieFields(const std::wstring& media_path) {
    const auto fingerprint = media_fingerprint::Get(media_path);
    if (!fingerprint) return {};
    return {fingerprint->movie_hash, fingerprint->md5, std::to_string(fingerprint->size)};
}

// Answers from the cache when both URLs are there. The cache is written only after a complete
// success, so any failure leaves it unchanged and the next job asks again.
bool FetchNapisy24Links(Napisy24Links* out) {
    if (!out) return false;
    if (g_links && !g_links->get_url.empty() && !g_links->send_url.empty()) {
        *out = *g_links;
        return true;
    }
    const std::wstring url = t_slots.platform->Utf8ToWide(
        player::platform::MakerLinksAddress().Url(player::platform::kMakerLinksPath));
    const ServiceResponse answer = HttpRequest(url, "GET", {}, nullptr);
    if (answer.status != 200) return false;
    const std::optional<Napisy24LinkLines> lines = ParseNapisy24Links(Text(answer));
    if (!lines) return false;
    Napisy24Links links{t_slots.platform->Utf8ToWide(lines->get_url), t_slots.platform->Utf8ToWide(lines->send_url)};
    if (links.get_url.empty() || links.send_url.empty()) return false;
    g_links = links;
    *out = std::move(links);
    return true;
}

// The cached links have no lock, so this must not run while a job is using them.
void ResetNapisy24LinksForTesting() { g_links.reset(); }

// XORs each byte with the low byte of its squared position, counted from 1, plus the field key.
// The squares give 1, 4, 9 and so on, so equal characters usually encode differently. The result
// is written as hex with the low half first: 0x4B becomes "B4". The output is twice as long as the
// input, and empty input stays empty.
std::string EncodeNapisy24Field(std::string_view value) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(value.size() * 2);
    for (size_t i = 0; i < value.size(); ++i) {
        const unsigned position = static_cast<unsigned>(i) + 1;
        // Only the low eight bits are kept, so the result is the same even if the square wraps
        // around.
        const uint8_t key = static_cast<uint8_t>((position * position + kNapisy24FieldKey) & 0xFF);
        const uint8_t byte = static_cast<uint8_t>(value[i]) ^ key;
        out += kHex[byte & 0x0F];
        out += kHex[byte >> 4];
    }
    return out;
}

Napisy24Form NewNapisy24Form() { return {std::string(kNapisy24Boundary), {}}; }

// Parts are appended in call order, so the order of the calls is the order of the fields in the
// request.
void AddNapisy24FormField(Napisy24Form& form, std::string_view name, std::string_view value) {
    form.body += "--";
    form.body += form.boundary;
    form.body += "\r\nContent-Disposition: form-data; name=\"";
    form.body += name;
    form.body += "\"\r\n\r\n";
    form.body += value;
    form.body += "\r\n";
}

// The bytes are appended by range and not as a C string, so nulls inside the file do not cut it
// short.
void AddNapisy24FormFile(Napisy24Form& form, std::string_view file_name, const std::vector<uint8_t>& bytes) {
    form.body += "--";
    form.body += form.boundary;
    form.body += "\r\nContent-Disposition: form-data; name=\"sf\"; filename=\"";
    form.body += file_name;
    form.body += "\"\r\nContent-Type: application/octet-stream\r\n\r\n";
    form.body.append(bytes.begin(), bytes.end());
    form.body += "\r\n";
}

// Adds the closing delimiter to the caller's form, after which the form can take no more parts and
// must not be posted again.
ServiceResponse PostNapisy24Form(const std::wstring& url, Napisy24Form& form) {
    form.body += "--";
    form.body += form.boundary;
    form.body += "--\r\n";
    const std::wstring type = L"Content-Type: multipart/form-data; boundary=" +
                              std::wstring(form.boundary.begin(), form.boundary.end());
    return HttpRequest(url, "POST", {type}, &form.body);
}

// Puts the subtitle under the movie's name with its own extension. The output path is cleared
// first and set only after a successful save, so on failure it is empty.
bool SaveSubtitleNextToMedia(const SubtitlePlatformServices& platform, const std::wstring& media_path,
                             const std::wstring& extension, const std::vector<uint8_t>& data,
                             std::wstring* saved_path) {
    if (!saved_path) return false;
    saved_path->clear();
    const std::wstring ext = LowerWide(extension);
    if (media_path.empty() || !IsSubtitleExtension(ext) || data.empty()) return false;
    const size_t separator = media_path.find_last_of(L"/\\");
    const size_t name_start = separator == std::wstring::npos ? 0 : separator + 1;
    // A path that ends in a separator has no file name to build on.
    if (name_start >= media_path.size()) return false;
    const size_t dot = media_path.rfind(L'.');
    // The dot counts only behind the first character of the name. The dot in "C:\a.b\film" belongs
    // to a folder and the one in ".film" starts the name, so both keep the whole path as their
    // stem.
    const bool has_extension = dot != std::wstring::npos && dot > name_start;
    const std::wstring stem = has_extension ? media_path.substr(0, dot) : media_path;
    // With equal extensions the target would be the media file itself, and the save would replace
    // it.
    if (LowerWide(media_path.substr(stem.size())) == ext) return false;
    // The extension is used in lower case: "Film.mkv" with ".SRT" gives "Film.srt".
    std::wstring target = stem + ext;
    if (!platform.SaveSubtitleBesideMovie(media_path, target, data)) return false;
    *saved_path = std::move(target);
    return true;
}

// An empty result covers every way to fail, from a missing key to an answer without an id, and the
// upload goes on without one.
std::string LookUpImdbId(const Napisy24MovieFields& fields, const std::string& api_key) {
    if (fields.movie_hash.empty() || api_key.empty()) return {};
    const std::string url = OpenSubtitlesRestAddress().Url(kOpenSubtitlesRestSubtitlesPath) +
                            "?languages=all&moviehash=" + fields.movie_hash;
    // The key goes only where secrets may go.
    if (!OpenSubtitlesRestAddress().MaySendSecretsTo(url)) return {};
    const SubtitlePlatformServices& platform = *t_slots.platform;
    const ServiceResponse answer = HttpRequest(
        platform.Utf8ToWide(url), "GET", {L"Api-Key: " + platform.Utf8ToWide(api_key), L"User-Agent: DEVUrorov V10.0"},
        nullptr);
    if (answer.status != 200 || answer.body.empty()) return {};
    return FindImdbId(Text(answer));
}

// Adds the size and all complete 8-byte little-endian words, wrapping at 64 bits. Up to seven
// bytes at the end count only through the size. Nine bytes, 01 and then eight zeros, give 9 + 1 =
// 10, written as "000000000000000a".
std::string SubtitleBytesHash(const std::vector<uint8_t>& bytes) {
    uint64_t sum = bytes.size();
    for (size_t offset = 0; offset + 8 <= bytes.size(); offset += 8) {
        uint64_t word = 0;
        for (int k = 7; k >= 0; --k) word = (word << 8) | bytes[offset + k];
        sum += word;
    }
    // Sixteen hex digits and the terminating null.
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(sum));
    return text;
}

// 3725000 ms gives "01:02:05". Parts of a second are cut off, so 999 ms gives "00:00:00", and the
// hours may grow past two digits. Zero or a negative length gives an empty string.
std::string FormatHms(int64_t ms) {
    if (ms <= 0) return {};
    char text[48];
    std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld", static_cast<long long>(ms / 3600000),
                  static_cast<long long>((ms / 60000) % 60), static_cast<long long>((ms / 1000) % 60));
    return text;
}

std::string FormatFrameRate(double rate) {
    // Written as a negated test so that NaN, for which every comparison is false, also gives an
    // empty string.
    if (!(rate > 0)) return {};
    char text[64];
    std::snprintf(text, sizeof text, "%.3f", rate);
    std::string out = text;
    // Zeros may be cut only behind a decimal point: "25.000" becomes "25" and "29.970" becomes
    // "29.97", but "100" without a point would shrink to "1".
    if (out.find('.') == std::string::npos) return out;
    while (!out.empty() && out.back() == '0') out.pop_back();
    if (!out.empty() && out.back() == '.') out.pop_back();
    return out;
}

std::wstring FileNameOfPath(const std::wstring& path) {
    const size_t separator = path.find_last_of(L"/\\");
    return separator == std::wstring::npos ? path : path.substr(separator + 1);
}

// The search goes on behind the inserted text, so a replacement that contains the searched text
// cannot loop forever. An empty search text would match everywhere, so it changes nothing.
std::string ReplaceAll(std::string text, std::string_view from, std::string_view to) {
    if (from.empty()) return text;
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

// The casts are needed because isspace is undefined for negative values, which bytes above 0x7F
// can have as plain char.
std::string TrimWhitespace(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
    return std::string(text);
}

// The accented letters are written as UTF-8 bytes to match the decoded subtitle text, whatever
// encoding the compiler assumes for the source.
std::string NapiProjektAdvertisementShort() {
    return std::string(kNapiProjektWebAddress) + " - nowa jako\xC5\x9B\xC4\x87 napis\xC3\xB3w.";
}

// Built from the short text, so the two always share their beginning; the order of the
// replacements in the upload depends on that.
std::string NapiProjektAdvertisementLong() {
    return NapiProjektAdvertisementShort() +
           "|Napisy zosta\xC5\x82y specjalnie dopasowane do Twojej wersji filmu.";
}

std::string Napisy24Tagline() {
    return ".:: " + std::string(kNapisy24SiteName) + " - Wprost od t\xC5\x82umaczy ::.";
}

bool StartNapisy24Download(const Napisy24Input& input, bool automatic,
                           std::shared_ptr<const SubtitlePlatformServices> platform, Napisy24Callback callback) {
    if (input.media_path.empty() || !platform) return false;
    return Napisy24Queue().Start(
        [input, automatic, platform = std::move(platform), callback = std::move(callback)](const CancelFlag& cancel) {
            RunJob(cancel, *platform, [&] {
                // This inner handler reports an exception as Failed while the slots are still
                // filled, which the post needs. The handler in RunJob then only has to stop what
                // is thrown during that post.
                try {
                    RunDownload(input, automatic, callback);
                } catch (...) {
                    PostNapisy24Outcome(napisy24::UpdateType::Failed, input.media_path, automatic, callback);
                }
            });
        });
}

// Success means that the job was accepted, not that anything will be sent: the upload's own tests
// run later on the worker.
bool StartNapisy24Upload(const Napisy24Input& input, std::shared_ptr<const SubtitlePlatformServices> platform,
                         Napisy24Callback callback) {
    if (input.media_path.empty() || input.subtitle_path.empty() || !platform) return false;
    return Napisy24Queue().Start([input, platform = std::move(platform), callback = std::move(callback)](
                                     const CancelFlag& cancel) { RunJob(cancel, *platform, [&] { RunUpload(input); }); });
}

}  // namespace player::core::subtitle_services
