/*
 * Turns a film's subtitles into an AI narration: it prepares the subtitles, checks the account,
 * asks the user, then polls the service until MP3 bytes arrive, which are posted for playback or
 * built into a new copy of the film. RunDadoriZIGetJob installs the platform, CreateNarration
 * turns exceptions into a status line, and RunNarration carries out the steps between them. A
 * narration already beside the film can skip the service. Cancellation is tested again after steps
 * that can block, and a cancelled run ends without a message. The order matters: the subtitle hash
 * identifies the job in the forms, so it has to be final before polling starts.
 */
#include "player/voiceover/narration_job.h"

#include "player/platform/files.h"
#include "player/playback/vlc_lib_extensions.h"
#include "player/voiceover/dadorizi_job.h"
#include "player/voiceover/dadorizi_worker_platform.h"
#include "player/voiceover/movie_rebuild.h"
#include "player/voiceover/narration_subtitles.h"
#include "player/voiceover/voiceover_service.h"

#include <cmath>
#include <exception>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <utility>

namespace player_core {
namespace {

constexpr wchar_t kNarrationSuffix[] = L"_DEVUrorovAIVoice.mp3";

// The view points into the vector and copies nothing, so it must not be used once the vector is
// changed, moved from or destroyed.
std::string_view AsText(const std::vector<uint8_t>& bytes) {
    return std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// The confirmation before an upload, when the translation has none.
constexpr wchar_t kConfirmSubtitlesDefault[] =
    L"Napisy, z których Dadoriz przeczyta narrację, zostały wczytane.\r\n"
    L"Sprawdź, czy pasują do filmu. Czy kontynuować?";

// The prepared subtitle file and an output folder left empty go when the
// run ends, whatever the outcome.
class RunCleanup {
public:
    // Both references are kept, so the platform and the subtitle context must outlive this object.
    // File names are read in the destructor, which lets the run fill them in later.
    RunCleanup(DadoriZIWorkerPlatform& platform, const NarrationSubtitleContext& subtitles)
        : platform_(platform), subtitles_(subtitles) {}
    // A destructor that lets an exception out ends the process, and building the path can throw,
    // hence the catch-all.
    ~RunCleanup() {
        try {
            if (!subtitles_.prepared_file.empty()) platform_.DeleteFile(subtitles_.prepared_file);
            if (!output_folder.empty()) {
                std::error_code error;
                const std::filesystem::path folder(output_folder);
                // A folder that holds a finished film or narration is not empty and stays.
                if (std::filesystem::is_directory(folder, error) && std::filesystem::is_empty(folder, error))
                    std::filesystem::remove(folder, error);
            }
        } catch (...) {
        }
    }
    // A copy would run the same deletions a second time.
    RunCleanup(const RunCleanup&) = delete;
    RunCleanup& operator=(const RunCleanup&) = delete;

    // Empty until the run has made a folder of its own; the rebuild call also tests it to learn
    // where the film goes.
    std::wstring output_folder;

private:
    DadoriZIWorkerPlatform& platform_;
    const NarrationSubtitleContext& subtitles_;
};

// Writes the bytes over target through a partial file beside it, so that a
// failed write leaves the earlier file as it was.
bool ReplaceWithBytes(DadoriZIWorkerPlatform& platform, const std::wstring& target,
                      const std::vector<uint8_t>& bytes) {
    const std::wstring partial = player::platform::CreateUniquePartialFile(target);
    if (partial.empty()) return false;
    if (platform.WriteWholeFile(partial, bytes) && player::platform::ReplaceFileAtomically(partial, target))
        return true;
    // Reached when either the write or the replacement failed, so the partial file is not left
    // beside the target.
    platform.DeleteFile(partial);
    return false;
}

void EnableButton(const DadoriZIRequest& request, const char* control) {
    PostControlFlag(request, DadoriZIUpdateKind::SetEnabled, control, true);
}

// A message in the status line that ends the run with the get button back.
void EndWith(const DadoriZIRequest& request, const char* key, const wchar_t* default_text, uint32_t colour) {
    // Posting does not stop anything: the caller has to return right after this call.
    PostStatusKey(request, key, default_text, colour);
    EnableButton(request, "btnDadoriZIGet");
}

void PostJobProgressStatus(const DadoriZIRequest& request, int value) {
    // The bounds are inclusive and tested in rising order: 3 means analysing, 12 starting the
    // server, 40 working. 99 has to be tested before the last branch, which would otherwise take
    // it.
    if (value <= 4) {
        PostStatusKey(request, "AiAnalyzeSubtitles", L"AI: Analizowanie napisów, liczb, nazw własnych...",
                      kStatusColourInfo);
    } else if (value <= 10) {
        PostStatusKey(request, "AiSearchingServer", L"Wyszukiwanie serwera AI", kStatusColourInfo);
    } else if (value <= 25) {
        PostStatusKey(request, "AiStartingServer", L"Uruchamiam serwer AI", kStatusColourInfo);
    } else if (value == 99) {
        PostStatusKey(request, "SoundOptimization", L"Optymalizacja dźwięku - proszę czekać...", kStatusColourInfo);
    } else {
        PostStatusKey(request, "AiWorking", L"AI pracuje - proszę czekać...", kStatusColourInfo);
    }
}

// A plain return means that the run was cancelled or has already posted what the user needs; other
// failures leave as exceptions for CreateNarration. The request is changed here once its subtitle
// stream is known.
void RunNarration(DadoriZIRequest& request, DadoriZIWorkerPlatform& platform) {
    auto cancelled = [&]() { return platform.IsCancelled(request.generation); };
    if (cancelled()) return;

    const NarrationPaths paths = DeriveNarrationPaths(request.movie_path);
    const bool narration_exists = !paths.narration.empty() && platform.FileExists(paths.narration);
    const bool has_subtitles = !request.external_subtitle_file.empty() || request.embedded_subtitle_index >= 0;
    const bool rebuild_flag = request.request_again;
    // Choosing subtitles or asking for a rebuild rules out the local file, even when it exists.
    const bool reuse = narration_exists && !has_subtitles && !rebuild_flag;

    // A stream index of -1 means not looked up yet. The position among the embedded subtitles is
    // turned into a stream index before the subtitle context gets its pointer to the request.
    if (!reuse && request.external_subtitle_file.empty() && request.embedded_subtitle_index >= 0 &&
        request.subtitle_stream_index == -1) {
        int32_t index = -1;
        if (!vlc_lib::GetSubtitleStreamIndex(request.movie_path, request.embedded_subtitle_index, &index)) {
            EndWith(request, "SubtitleSrtOnly", L"Problem z napisami - obsługiwany jest tylko format SRT",
                    kStatusColourError);
            return;
        }
        request.subtitle_stream_index = index;
    }

    NarrationSubtitleContext subtitles;
    subtitles.request = &request;
    // Declared after the context it refers to, so it is destroyed first, and before any
    // preparation, so that each later return or exception still cleans up.
    RunCleanup cleanup(platform, subtitles);
    if (cancelled()) return;
    // Preparing now gives the account check a hash to ask about. Embedded subtitles without a
    // rebuild wait, because an owned narration does not need them; their check goes out with an
    // empty hash.
    if (!request.external_subtitle_file.empty() || (rebuild_flag && request.embedded_subtitle_index >= 0)) {
        if (!PrepareNarrationSubtitles(subtitles)) return;
    }

    // A reused narration skips the account check and counts as owned, which also spares it the
    // questions below.
    bool owned = true;
    int answer_state = -1;
    if (!reuse) owned = SendCheckAIRequest(request, true, &answer_state, subtitles.subtitle_hash);
    if (cancelled()) return;

    // An owned narration can be fetched without subtitles, but a new one or a rebuild needs text
    // to read.
    if (!has_subtitles && (!owned || rebuild_flag)) {
        EndWith(request, "AiSelectSubtitlesFirst", L"Najpierw wybierz napisy do filmu.", kStatusColourInfo);
        return;
    }
    const bool owned_as_is = owned && !rebuild_flag;
    if (!owned_as_is) {
        // An empty hash here means that preparation was put off above.
        if (subtitles.subtitle_hash.empty()) {
            if (!PrepareNarrationSubtitles(subtitles)) return;
            if (cancelled()) return;
        }
        // The question is asked when preparation has produced a lyric-free text. Yes keeps the
        // prepared file as it is, and No replaces its contents.
        if (subtitles.lyric_free_text &&
            !platform.AskYesNo(LocalizedText(request.translations, "AiReadLyrics",
                                             L"Czy Vorizu ma także czytać słowa piosenek?\r\n"
                                             L"Zalecamy wybranie „Nie”."))) {
            // A cancel while the question is open must not be taken for a real No.
            if (cancelled()) return;
            if (subtitles.lyric_free_text->empty()) {
                EndWith(request, "AiLyricsOnly",
                        L"Po pominięciu słów piosenek nie zostały żadne kwestie do przeczytania.",
                        kStatusColourInfo);
                return;
            }
            const std::string& text = *subtitles.lyric_free_text;
            if (!platform.WriteWholeFile(subtitles.prepared_file, std::vector<uint8_t>(text.begin(), text.end())))
                FailWithKey(request, "FileWriteError", L"Błąd zapisu pliku!");
            // The file has changed, so its old hash no longer matches. Ownership belongs to a
            // hash, and the account is asked again for the new one.
            subtitles.subtitle_hash = ComputeFileHash(subtitles.prepared_file);
            if (subtitles.subtitle_hash.empty()) FailWithKey(request, "FileWriteError", L"Błąd zapisu pliku!");
            owned = SendCheckAIRequest(request, true, &answer_state, subtitles.subtitle_hash);
        }
        if (cancelled()) return;
    }

    std::wstring narration_path = paths.narration;
    std::wstring rebuilt_path = paths.rebuilt;
    // The folder is made before the confirmation and handed to the cleanup at once, so answering
    // No removes it again. For film.mkv with "film" already taken, the result is "film
    // (2)/film_TTS.mkv".
    if (request.insert_audio_track && !request.output_folder.empty()) {
        cleanup.output_folder = CreateOutputFolder(request.output_folder, paths.base_name);
        if (cleanup.output_folder.empty())
            FailWithKey(request, "AiMovieWriteError", L"nie można zapisać gotowego filmu z Vorizuem");
        narration_path = cleanup.output_folder + L"/" + paths.base_name + kNarrationSuffix;
        rebuilt_path = cleanup.output_folder + L"/" + paths.base_name + L"_TTS" + paths.extension;
    }
    // Done ahead of the confirmation and the upload, before the user has waited for a narration.
    if (request.insert_audio_track) CheckSpaceForRebuild(request, request.movie_path, rebuilt_path);

    // Tested afresh because the second account check may have changed owned: if the lyric-free
    // text is already owned, no confirmation is asked.
    if (!(owned && !rebuild_flag)) {
        const bool yes = platform.AskYesNo(LocalizedText(request.translations, "AiConfirmSubtitles",
                                                         kConfirmSubtitlesDefault));
        if (cancelled()) return;
        if (!yes) {
            EnableButton(request, "btnDadoriZIGet");
            return;
        }
    }

    const MovieDescription movie = DescribeMovie(request);
    // Stays set until an upload is accepted. Later polls then ask for the new narration without
    // requesting another rebuild.
    bool rebuild_pending = rebuild_flag;
    std::vector<uint8_t> narration;
    // There is no limit on the rounds; the loop ends with a narration, a final answer, a cancel or
    // an exception.
    for (;;) {
        if (cancelled()) return;
        // Built anew in each round because rebuild_pending can change between rounds.
        std::optional<MultipartFormData> form =
            BuildJobForm(request, movie, subtitles.subtitle_hash, rebuild_pending);
        if (!form) {
            EndWith(request, "VoiceFileError", L"Problem z plikiem głosu", kStatusColourError);
            return;
        }
        // A reused narration leaves in the first round without sending the form. An unreadable or
        // empty file counts as a failure.
        if (reuse) {
            if (!platform.ReadWholeFile(paths.narration, &narration) || narration.empty())
                FailWithKey(request, "VoiceFileError", L"Problem z plikiem głosu");
            break;
        }
        HttpPostResult result = HttpPostMultipart(request, "CheckAI.php", *form);
        if (cancelled()) return;
        if (result.status != 200) {
            EndWith(request, "ConnectionError", L"Problem z połączeniem, spróbuj za chwilę...", kStatusColourError);
            return;
        }
        const JobAnswer answer = ParseJobAnswer(AsText(result.body));
        if (answer.kind == JobAnswerKind::OutdatedVersion) {
            EndWith(request, "OutdatedVersion", L"Używasz nieaktualnej wersji DEVUrorova, pobierz najnowszą",
                    kStatusColourError);
            return;
        }
        if (answer.kind == JobAnswerKind::LoginProblem) {
            EndWith(request, "LoginProblem", L"Problem z logowaniem, sprawdź adres e-mail i kod.",
                    kStatusColourError);
            return;
        }
        if (answer.kind == JobAnswerKind::Progress) {
            PostJobProgressStatus(request, answer.progress);
            platform.QueueProgress(request, answer.progress);
            platform.Sleep(750);
            continue;
        }
        if (answer.kind == JobAnswerKind::Ready) {
            // The body can be moved out because the answer has been parsed and the loop ends here.
            narration = ReadyNarrationBytes(std::move(result.body));
            break;
        }
        if (answer.kind == JobAnswerKind::NotReady) {
            platform.Sleep(500);
            continue;
        }

        // No narration yet: upload the job.
        if (cancelled()) return;
        // The upload announces a rebuild if the narration is owned or the account check left
        // answer_state at -1. A rebuild of something not owned, with another state, goes up as an
        // ordinary job.
        const bool announce = rebuild_pending && (owned || answer_state == -1);
        std::optional<MultipartFormData> upload =
            BuildUploadForm(request, movie, subtitles.subtitle_hash, announce, subtitles.prepared_file);
        if (!upload) {
            EndWith(request, "VoiceFileError", L"Problem z plikiem głosu", kStatusColourError);
            return;
        }
        const HttpPostResult sent = HttpPostMultipart(request, "CheckAI_Send.php", *upload);
        if (cancelled()) return;
        // Inside this switch, continue applies to the surrounding loop, so an accepted upload goes
        // back to polling.
        switch (ParseUploadAnswer(sent.status, AsText(sent.body))) {
        case UploadAnswer::Accepted:
            platform.Sleep(500);
            rebuild_pending = false;
            continue;
        case UploadAnswer::LoginProblem:
            EndWith(request, "LoginProblem", L"Problem z logowaniem, sprawdź adres e-mail i kod.",
                    kStatusColourError);
            return;
        case UploadAnswer::OutdatedVersion:
            EndWith(request, "OutdatedVersion", L"Używasz nieaktualnej wersji DEVUrorova, pobierz najnowszą",
                    kStatusColourError);
            return;
        case UploadAnswer::ConnectionError:
            EndWith(request, "ConnectionError", L"Problem z połączeniem, spróbuj za chwilę...", kStatusColourError);
            return;
        }
    }

    if (cancelled()) return;
    // Posted by the job itself, so a reused narration fills the bar too.
    platform.QueueProgress(request, 100);
    PostStatusKey(request, "AiVoiceDownloaded", L"Plik Dadoriz AI pobrany", kStatusColourInfo);
    if (!request.insert_audio_track) {
        if (cancelled()) return;
        // The file beside the film is replaced only in a rebuild and only if it was there at the
        // start. This comes before playback, so a failed replacement plays nothing.
        if (narration_exists && rebuild_flag && !ReplaceWithBytes(platform, paths.narration, narration))
            FailWithKey(request, "AiVoiceReplaceError", L"nie można zastąpić pliku Dadoriz AI");
        SaveNarrationFile(request, narration);
        EnableButton(request, "btnDadoriZIGet");
    } else if (!RebuildMovieWithNarration(request, narration, narration_path, rebuilt_path,
                                          !cleanup.output_folder.empty())) {
        // The rebuild box stays ticked and the account is not refreshed; the cleanup still runs.
        return;
    }

    // Cleared only after success, so a failed run leaves the user's choice in place for another
    // try.
    PostControlFlag(request, DadoriZIUpdateKind::SetChecked, "chkVorizuRebuild", false);
    // A reused local narration asks the service nothing, not even for the
    // owned state afterwards.
    if (cancelled() || reuse) return;
    try {
        SendCheckAIRequest(request, true, nullptr, {});
    } catch (const std::exception&) {
        // The narration is there; a failed refresh of the owned state stays quiet.
    }
}

}  // namespace

NarrationPaths DeriveNarrationPaths(const std::wstring& movie_path) {
    NarrationPaths paths;
    // Both separators count. The dot is then looked for in the file name alone, so "C:/a.b/film"
    // has no extension, while ".mkv" has an empty base name.
    const size_t slash = movie_path.find_last_of(L"/\\");
    paths.folder = slash == std::wstring::npos ? std::wstring() : movie_path.substr(0, slash + 1);
    paths.file_name = slash == std::wstring::npos ? movie_path : movie_path.substr(slash + 1);
    const size_t dot = paths.file_name.rfind(L'.');
    paths.base_name = dot == std::wstring::npos ? paths.file_name : paths.file_name.substr(0, dot);
    paths.extension = dot == std::wstring::npos ? std::wstring() : paths.file_name.substr(dot);
    paths.narration = paths.folder + paths.base_name + kNarrationSuffix;
    paths.rebuilt = paths.folder + paths.base_name + L"_TTS" + paths.extension;
    return paths;
}

std::wstring CreateOutputFolder(const std::wstring& parent, const std::wstring& base_name) {
    const std::wstring base = base_name.empty() ? std::wstring(L"DEVUrorov") : base_name;
    const std::filesystem::path root(parent);
    for (int number = 1; number < 10000; ++number) {
        const std::wstring name = number == 1 ? base : base + L" (" + std::to_wstring(number) + L")";
        std::error_code error;
        const std::filesystem::path folder = root / name;
        // Creating the folder is itself the test for a free name, which leaves no gap between
        // checking and taking it.
        if (std::filesystem::create_directory(folder, error)) return folder.wstring();
        // An error with nothing at that path, such as a missing parent, would recur for each
        // number, so the search stops. An existing entry just moves on to the next number.
        if (error && !std::filesystem::exists(folder, error)) return {};
    }
    return {};
}

void SaveNarrationFile(const DadoriZIRequest& request, const std::vector<uint8_t>& narration) {
    DadoriZIWorkerPlatform& platform = RequireWorkerPlatform();
    const std::wstring temporary = platform.TempFilePath(L"DEVUrorovAIVoice.mp3");
    // A unique name for each call keeps a new narration from overwriting one that may still be
    // playing.
    const std::wstring file = temporary.empty() ? std::wstring() : player::platform::CreateUniquePartialFile(temporary);
    if (file.empty()) FailWithKey(request, "AiVoiceWriteError", L"nie można zapisać pliku Dadoriz AI");
    if (!platform.WriteWholeFile(file, narration)) {
        platform.DeleteFile(file);
        FailWithKey(request, "AiVoiceWriteError", L"nie można zapisać pliku Dadoriz AI");
    }
    // No update will be posted for a cancelled run, so nothing else would learn of the file and it
    // is deleted here.
    if (platform.IsCancelled(request.generation)) {
        platform.DeleteFile(file);
        return;
    }
    DadoriZIUpdate update;
    update.kind = DadoriZIUpdateKind::PlayNarration;
    update.text = file;
    update.value = request.narrator_volume;
    update.flag = true;
    update.audio_track = request.owned_audio_track;
    if (request.play_beside_film) {
        std::pair<double, double> levels{0.0, 0.0};
        vlc_lib::AudioStreamInfo info;
        // The channel count must be positive and the level finite, or the logarithm below would
        // put an unusable number into the update.
        const bool measured = vlc_lib::AnalyzeAudioLevel(file, 0, 0, 12, &levels, nullptr, nullptr) &&
                              vlc_lib::GetAudioInfo(file, 0, &info) && info.channels > 0 &&
                              std::isfinite(levels.first);
        if (!measured) {
            platform.DeleteFile(file);
            FailWithKey(request, "AiVoiceAnalysisError", L"błąd analizy głośności Dadoriz");
        }
        // Lowers the level by 10·log10 of the channel count: -20 with two channels becomes about
        // -23.01.
        update.level = levels.first - 10.0 * std::log10(static_cast<double>(info.channels));
        update.follow_loudness = true;
    }
    platform.QueueUpdate(request, std::move(update));
}

void CreateNarration(DadoriZIRequest request) {
    DadoriZIWorkerPlatform& platform = RequireWorkerPlatform();
    try {
        RunNarration(request, platform);
    } catch (const std::exception& error) {
        // An error caused by or arriving after a cancel is dropped, and the buttons are left
        // alone.
        if (platform.IsCancelled(request.generation)) return;
        const std::wstring text = std::wstring(LocalizedText(request.translations, "ErrorPrefix", L"Błąd:")) +
                                  L" " + platform.Utf8ToWide(error.what());
        PostStatus(request, text.c_str(), kStatusColourError);
        EnableButton(request, "btnDadoriZIGet");
        // Only this path enables the second button; the endings inside RunNarration bring back the
        // get button alone.
        EnableButton(request, "btnDadoriZIMyVoice");
    }
}

void RunDadoriZIGetJob(DadoriZIRequest request, DadoriZIWorkerPlatform& platform) {
    // The scope must last until the job returns, because CreateNarration and SaveNarrationFile
    // fetch the platform through RequireWorkerPlatform.
    ScopedWorkerPlatform scope(&platform);
    CreateNarration(std::move(request));
}

}  // namespace player_core
