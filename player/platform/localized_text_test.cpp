/*
 * Checks the plain lookup with its defaults, then the extra test that a translation must pass
 * before it is used as a format. Each test fills the translations of a local PlayerSettings
 * directly, so no language file is needed.
 */
#include "player/platform/localized_text.h"

#include "player/platform/player_settings.h"

#include <gtest/gtest.h>

namespace {

namespace settings = player::settings;

TEST(LocalizedText, GivesTheTranslationOrTheCallersDefault) {
    settings::PlayerSettings model;
    model.translations["Paused"] = L"Paused";
    // An empty translation counts as found and must not give way to the default.
    model.translations["Empty"] = L"";

    EXPECT_STREQ(settings::LocalizedText(&model, "Paused", L"Pauza"), L"Paused");
    // Compares addresses, not text, which proves that no copy is made.
    EXPECT_EQ(settings::LocalizedText(&model, "Paused", L"Pauza"), model.translations["Paused"].c_str())
        << "lends the stored text";
    EXPECT_STREQ(settings::LocalizedText(&model, "Empty", L"Pusty"), L"");
    EXPECT_STREQ(settings::LocalizedText(&model, "paused", L"Pauza"), L"Pauza") << "keys are case-sensitive";
    EXPECT_STREQ(settings::LocalizedText(&model, nullptr, L"Pauza"), L"Pauza");
    EXPECT_STREQ(settings::LocalizedText(nullptr, "Paused", L"Pauza"), L"Pauza");
    EXPECT_STREQ(settings::LocalizedText(&model, "Missing", nullptr), L"");
    EXPECT_STREQ(settings::LocalizedText(nullptr, nullptr, nullptr), L"");
}

TEST(LocalizedFormat, TakesOnlyTranslationsWithTheSameConversions) {
    // Accepted rows may move the conversion, change its width or precision, or add "%%". Refused
    // rows change the type ("%d" or "%lu" for "%u"), the number of arguments, or use a form that
    // is never accepted. In "%u tracks 100%" the first conversion fits, but the final "%" is
    // unfinished and spoils the whole text.
    const struct {
        const wchar_t* translation;
        const wchar_t* default_format;
        bool taken;
    } cases[] = {
        {L"%u tracks", L"%u ścieżki", true},
        {L"Tracks: %5u", L"%u ścieżki", true},
        {L"100%% of %u", L"%u ścieżki", true},
        {L"%.2f GiB", L"%.1f GB", true},
        {L"%s: %+0.1f s", L"%s: %+0.1f s", true},
        {L"%lld ms", L"%lld ms", true},
        {L"%d tracks", L"%u ścieżki", false},
        {L"%lu tracks", L"%u ścieżki", false},
        {L"%s%n", L"%u ścieżki", false},
        {L"%u %u", L"%u ścieżki", false},
        {L"tracks", L"%u ścieżki", false},
        {L"%*u tracks", L"%u ścieżki", false},
        {L"%.*u tracks", L"%u ścieżki", false},
        {L"%1$u tracks", L"%u ścieżki", false},
        {L"%u tracks 100%", L"%u ścieżki", false},
        {L"%y", L"%y", false},
    };
    for (const auto& c : cases) {
        settings::PlayerSettings model;
        model.translations["Format"] = c.translation;
        // The translations have no readable key of their own, so the message gives the row's
        // index, found by subtracting the array's start from the address of c.
        EXPECT_STREQ(settings::LocalizedFormat(&model, "Format", c.default_format),
                     c.taken ? c.translation : c.default_format)
            << "case " << (&c - cases);
    }
    // Without settings the default comes back as it is, and a null default turns into an empty
    // string, so callers never get a null pointer.
    EXPECT_STREQ(settings::LocalizedFormat(nullptr, "Format", L"%u"), L"%u");
    EXPECT_STREQ(settings::LocalizedFormat(nullptr, "Format", nullptr), L"");
}

}  // namespace
