#pragma once

// Text lookup by key in the active user-interface language. Callers write
// the Polish text at the call site as the default. UI thread only.

namespace player::settings {

struct PlayerSettings;

// The translation of `key` (exact, case-sensitive), also when it is empty;
// `default_text` when the settings or the key are null or the key has no
// translation; "" for a null default. The pointer lends the stored text
// until the translations change (the next language load or settings path
// set-up): callers use or copy it at once.
const wchar_t* LocalizedText(const PlayerSettings* settings, const char* key, const wchar_t* default_text);

// As LocalizedText, for a text that is used as a printf format: the
// translation only when its conversions are those of `default_format`, in
// the same order and of the same types, and it holds no "%n", "*" or
// positional argument; otherwise the default.
const wchar_t* LocalizedFormat(const PlayerSettings* settings, const char* key, const wchar_t* default_format);

// True when `format` has the conversions of `expected` in that sense.
bool HasSameConversions(const wchar_t* format, const wchar_t* expected);

}  // namespace player::settings
