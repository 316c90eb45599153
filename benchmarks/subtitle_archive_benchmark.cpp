// Times the subtitle readers: the subtitle of a typical archive, a 16 MiB
// member, and a SearchSubtitles answer of 500 results read member by member.
// Prints one line per figure with its target; exit code 1 when one is missed.

#include "bench_clock.h"

#include "player/subtitles/subtitle_platform.h"
#include "player/subtitles/xml_rpc_text.h"
#include "player/subtitles/zip_subtitle_archive.h"
#include "test_support/zip_writer.h"

#include <algorithm>
#include <cstdio>
#include <cstdint>
#include <span>
#include <string>

namespace {

using namespace player::core::subtitle_services;

// SubRip-like text of about size bytes from a fixed word list.
std::string SubRipText(size_t size) {
    // Sixteen entries, matching the % 16 that indexes them below; a shorter list without changing
    // that number would read past the end. Some words hold letters outside ASCII.
    static const char* const kWords[] = {"nie", "wiem", "co", "powiedzieć", "chodź", "tutaj", "szybko", "dobrze",
                                         "jutro", "zobaczymy", "gdzie", "jest", "on", "ona", "dom", "noc"};
    std::string text;
    // The fixed seed makes the same text on each run, so timings and archive sizes can be compared
    // between runs.
    uint32_t state = 12345;
    for (int cue = 1; text.size() < size; ++cue) {
        // The text around the cue number takes 33 characters, so even a six-digit number needs
        // only 39 and a terminator.
        char head[64];
        std::snprintf(head, sizeof head, "%d\r\n00:%02d:%02d,%03d --> 00:%02d:%02d,%03d\r\n", cue, cue / 60 % 60,
                      cue % 60, cue * 7 % 1000, cue / 60 % 60, cue % 60, (cue * 7 + 900) % 1000);
        text += head;
        for (int w = 0; w < 9; ++w) {
            // Unsigned arithmetic wraps at 32 bits, which this generator relies on. The word comes
            // from bits 16 to 19, because the lowest four bits repeat every 16 steps. The first
            // step gives 3554416254, whose upper half is 54236; modulo 16 that is 12, the word
            // "on".
            state = state * 1103515245u + 12345u;
            text += kWords[(state >> 16) % 16];
            // Words 0 to 4 form the first line of the cue and words 5 to 8 the second.
            text += w == 4 ? "\r\n" : " ";
        }
        text += "\r\n\r\n";
    }
    // The loop adds whole cues and so can overshoot. The cut gives exactly size bytes, which the
    // 16 MiB case needs to land on its limit, but it can split the last cue or even a multi-byte
    // letter.
    text.resize(size);
    return text;
}

template <typename F>
double BestMs(int runs, F&& body) {
    // Any real time is below this start value; with no runs it is returned as it is and misses
    // each target.
    double best = 1e30;
    for (int i = 0; i < runs; ++i) {
        const double start = bench::NowMs();
        body();
        // The fastest run is kept because other load on the machine can only lengthen a run.
        best = std::min(best, bench::NowMs() - start);
    }
    return best;
}

std::span<const uint8_t> Bytes(const std::string& text) {
    // Only a view: the string must outlive the span and stay unchanged while it is in use.
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

std::string Member(const std::string& name, const std::string& value) {
    // Nothing is escaped here, so callers pass text that is already valid XML, such as the "&amp;"
    // in SubFileName.
    return "<member><name>" + name + "</name><value><string>" + value + "</string></value></member>";
}

std::string SearchAnswer(int results) {
    // The outer struct and the data array stay open here; the closing tags after the loop must
    // mirror them in reverse order.
    std::string answer = "<?xml version=\"1.0\"?><methodResponse><params><param><value><struct>" +
                         Member("status", "200 OK") + "<member><name>data</name><value><array><data>";
    for (int i = 0; i < results; ++i) {
        const std::string n = std::to_string(i);
        // Values vary with the index: results 0, 3, 6 and so on match by "moviehash", the others
        // by "fulltext", and even ones are "en", odd ones "PL". Each result also nests a
        // QueryParameters struct without an IDSubMovieFile member, so structs inside structs are
        // part of the measured work.
        answer += "<value><struct>" + Member("MatchedBy", i % 3 ? "fulltext" : "moviehash") +
                  Member("IDSubMovieFile", n) + Member("MovieHash", "8e245d9679d31e12") +
                  Member("MovieByteSize", "734003200") + Member("IDSubtitleFile", "10" + n) +
                  Member("SubFileName", "Movie.Title.2010.720p.BluRay.x264-GROUP &amp; co." + n + ".srt") +
                  Member("SubAddDate", "2011-03-14 20:11:53") + Member("SubLanguageID", "pol") +
                  Member("ISO639", i % 2 ? "PL" : "en") + Member("LanguageName", i % 2 ? "Polish" : "English") +
                  Member("MovieName", "Movie Title") + Member("MovieYear", "2010") +
                  Member("SubDownloadsCnt", "1234") + Member("SubRating", "0.0") +
                  Member("ZipDownloadLink", "https://dl.example.org/download/sub/" + n + ".zip") +
                  "<member><name>QueryParameters</name><value><struct>" + Member("moviehash", "8e245d9679d31e12") +
                  "</struct></value></member></struct></value>";
    }
    answer += "</data></array></value></member>" + Member("seconds", "0.25") +
              "</struct></value></param></params></methodResponse>";
    return answer;
}

}  // namespace

int wmain() {
    const auto platform = GetSubtitlePlatform();
    bool ok = true;

    // Archives are built before the clock starts, so only extraction is timed. The .nfo entry
    // comes first, ahead of the 153,600-byte subtitle.
    const std::string typical = test_support::BuildZip(
        {{"Movie.Title.2010.nfo", SubRipText(4000)}, {"Movie.Title.2010.720p.srt", SubRipText(150 * 1024)}});
    const double typical_ms = BestMs(20, [&] {
        // A failed extraction in one run clears ok for good; later successes don't set it again.
        if (!ExtractSubtitleFromZip(Bytes(typical), *platform).found) ok = false;
    });
    std::printf("typical archive (%zu bytes): %.3f ms (target 2 ms)\n", typical.size(), typical_ms);

    // The member is exactly as long as kZipMemberLimit, the largest size this benchmark asks the
    // reader to unpack.
    const std::string large = test_support::BuildZip({{"big.srt", SubRipText(kZipMemberLimit)}});
    const double large_ms = BestMs(5, [&] {
        if (!ExtractSubtitleFromZip(Bytes(large), *platform).found) ok = false;
    });
    std::printf("16 MiB member (%zu bytes deflated): %.1f ms (target 150 ms)\n", large.size(), large_ms);

    const std::string answer = SearchAnswer(500);
    static const char* const kMembers[] = {"MatchedBy", "IDSubMovieFile", "ISO639", "LanguageName", "SubFileName",
                                           "SubAddDate", "ZipDownloadLink", "MovieYear"};
    size_t read = 0;
    const double answer_ms = BestMs(10, [&] {
        // Reset in each run so the count describes the last one; otherwise ten runs would add up
        // to 40,000.
        read = 0;
        for (const std::string& result : XmlRpcFindStructs(answer, "IDSubMovieFile")) {
            // Each value that isn't empty adds one. Counting also uses the result of each lookup.
            for (const char* name : kMembers) read += !XmlRpcFindValue(result, name).empty();
        }
    });
    // 500 results with 8 names each must give 4000 values, so a fast time with missing values
    // still fails. The 500 has to agree with the argument of SearchAnswer.
    if (read != 500 * std::size(kMembers)) ok = false;
    std::printf("SearchSubtitles answer of 500 results (%zu bytes): %.2f ms (target 50 ms)\n", answer.size(),
                answer_ms);

    // The comparisons are strict, so exactly 2 ms misses, and a failure noted earlier stays a
    // failure whatever the times.
    ok = ok && typical_ms < 2 && large_ms < 150 && answer_ms < 50;
    std::printf("%s\n", ok ? "targets met" : "TARGET MISSED");
    return ok ? 0 : 1;
}
