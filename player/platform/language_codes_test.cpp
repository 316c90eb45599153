/*
 * Checks the language tables and each lookup built on them, mostly with lists of input and
 * expected output. The expected values pin the order in which the lookups try their matches as
 * well as the results. The label tests also use the fake services' call counter to show when the
 * system language is asked for.
 */
#include "player/platform/language_codes.h"

#include "test_support/fake_settings_services.h"

#include <gtest/gtest.h>

namespace {

using namespace player::settings;

TEST(LanguageTables, HaveTheirRowsInOrder) {
    // The size checks are ASSERTs because the code below takes front, back and a fixed index,
    // which would be invalid on a shorter table.
    ASSERT_EQ(UiLanguageTable().size(), 36u);
    EXPECT_STREQ(UiLanguageTable().front().file_name, L"Polski");
    EXPECT_STREQ(UiLanguageTable().back().code, L"vi");
    ASSERT_EQ(VoiceoverLanguageTable().size(), 22u);
    EXPECT_STREQ(VoiceoverLanguageTable()[19].flag, L"tz") << "Swahili shows the Tanzanian flag";
    const auto codes = VoiceoverLanguageCodes();
    ASSERT_EQ(codes.size(), 22u);
    EXPECT_EQ(codes.front(), L"ar");
    EXPECT_EQ(codes.back(), L"zh");
}

// "nbx" and "iw-IL" mark the limits of the aliases: a longer code that merely begins with "nb" is
// kept, and "iw" changes only when it stands alone.
TEST(NormalizeLanguageTag, FoldsCaseSeparatorsAndAliases) {
    const struct {
        const wchar_t* in;
        const wchar_t* out;
    } cases[] = {
        {L"en_US.UTF-8", L"en-us"}, {L"de_DE@euro", L"de-de"}, {L"nb-NO", L"no"}, {L"nn", L"no"},
        {L"NB", L"no"},             {L"nbx", L"nbx"},          {L"iw", L"he"},    {L"iw-IL", L"iw-il"},
        {L"", L""},                 {L"ZH-Hant-TW", L"zh-hant-tw"},
    };
    for (const auto& c : cases) EXPECT_EQ(NormalizeLanguageTag(c.in), c.out) << c.in;
    EXPECT_EQ(PrimaryLanguageSubtag(L"pt_BR"), L"pt");
    // The alias is applied before the split, so the result is "no" and not "nn".
    EXPECT_EQ(PrimaryLanguageSubtag(L"nn-NO"), L"no");
}

// The Chinese rows show script or region choosing the traditional file, while "zh-CN" falls back
// to the plain one. An unknown locale and an empty one both end at "english".
TEST(UiLanguageForLocale, PicksTheLanguageFile) {
    const struct {
        const wchar_t* locale;
        const wchar_t* name;
    } cases[] = {
        {L"pl-PL", L"Polski"},         {L"pt-BR", L"portugues-br"},
        {L"pt-PT", L"portugues"},      {L"nb-NO", L"norwegian"},
        {L"zh-Hant-TW", L"chinese-traditional"}, {L"zh-HK", L"chinese-traditional"},
        {L"zh-TW", L"chinese-traditional"},      {L"zh-CN", L"chinese"},
        {L"en-GB", L"english"},        {L"iw", L"hebrew"},
        {L"xx-YY", L"english"},        {L"", L"english"},
    };
    for (const auto& c : cases) EXPECT_EQ(UiLanguageForLocale(c.locale), c.name) << c.locale;
}

TEST(UiLanguageCode, LooksUpTheFileName) {
    // The case differs from the table's "portugues-br" on purpose, since both sides are folded
    // before they are compared.
    EXPECT_EQ(UiLanguageCode(L"portugues-BR"), L"pt-br");
    EXPECT_EQ(UiLanguageCode(L"English"), L"en");
    EXPECT_EQ(UiLanguageCode(L"Polski"), L"pl");
    EXPECT_EQ(UiLanguageCode(L"klingon"), L"");
}

TEST(MatchLanguageCode, PrefersExactThenPbThenPrimary) {
    const std::vector<std::wstring> en_pb_pt = {L"en", L"pb", L"pt"};
    const std::vector<std::wstring> en_pt = {L"en", L"PT"};
    // The list holds "pt" too, so this passes only if "pb" is tried before the primary subtag.
    EXPECT_EQ(MatchLanguageCode(L"pt-BR", en_pb_pt), L"pb");
    EXPECT_EQ(MatchLanguageCode(L"pt-BR", en_pt), L"PT") << "spelled as in the list";
    EXPECT_EQ(MatchLanguageCode(L"de-AT", {L"en"}), L"");
    // "eng" stands first but must not be taken, because entries are compared as a whole and not by
    // prefix.
    EXPECT_EQ(MatchLanguageCode(L"EN", {L"eng", L"en"}), L"en");
    // The exact entry beats "pb", and it comes back with the capitals of the list.
    EXPECT_EQ(MatchLanguageCode(L"pt-br", {L"pt-BR", L"pb"}), L"pt-BR");
}

TEST(CodeInParentheses, TakesTheFirstPair) {
    EXPECT_EQ(CodeInParentheses(L"Polish (pl)"), L"pl");
    EXPECT_EQ(CodeInParentheses(L"a (b) (c)"), L"b");
    // Nothing between the parentheses, no closing one and no parentheses at all are
    // indistinguishable to the caller.
    EXPECT_EQ(CodeInParentheses(L"Polish ()"), L"");
    EXPECT_EQ(CodeInParentheses(L"Polish (pl"), L"");
    EXPECT_EQ(CodeInParentheses(L"Polish"), L"");
}

// "x (xpl)" ends in "pl" inside the parentheses and "Polszczyzna" begins with "pol"; both must
// fail, as partial words do not count.
TEST(IsPolishLanguageName, KnowsThePolishSpellings) {
    const struct {
        const wchar_t* text;
        bool polish;
    } cases[] = {
        {L"Polish (pl)", true}, {L"PL_pl", true},  {L"pol", true},       {L"Polski", true},
        {L"pl-PL", true},       {L"x (xpl)", false}, {L"Polszczyzna", false}, {L"", false},
        {L"English (en)", false}, {L"x (POL)", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsPolishLanguageName(c.text, std::wcslen(c.text)), c.polish) << c.text;
    }
    EXPECT_FALSE(IsPolishLanguageName(nullptr, 0));
}

TEST(VoiceoverLanguageLabel, FindsTheLabelByCodeOrLabel) {
    test_support::FakeSettingsServices services;
    EXPECT_EQ(VoiceoverLanguageLabel(services, L"SW"), L"Swahili (sw)");
    // The code in parentheses is enough here: "DE" matches the row whatever the case of the name
    // before it.
    EXPECT_EQ(VoiceoverLanguageLabel(services, L"german (DE)"), L"German (de)");
    EXPECT_EQ(VoiceoverLanguageLabel(services, L"polish (pl)"), L"Polish (pl)");
    EXPECT_EQ(VoiceoverLanguageLabel(services, L"Elvish"), L"Elvish");
    // Checked before the first empty input, while the counter must still be zero.
    EXPECT_EQ(services.ui_language_code_calls, 0) << "services only for an empty input";

    services.ui_language_code = L"fr";
    EXPECT_EQ(VoiceoverLanguageLabel(services, L""), L"French (fr)");
    // A system language without a row must not be returned as it stands, unlike unknown text from
    // the caller.
    services.ui_language_code = L"xx";
    EXPECT_EQ(VoiceoverLanguageLabel(services, L""), L"English (en)");
    // One call for each of the two empty inputs.
    EXPECT_EQ(services.ui_language_code_calls, 2);
}

}  // namespace
