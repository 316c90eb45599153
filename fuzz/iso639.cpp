// Language codes and names of media tracks over any bytes.

#include "player/playback/iso639.h"

#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view code(reinterpret_cast<const char*>(data), size);
    (void)vlc_lib::FindIso639(code, false);
    (void)vlc_lib::FindIso639(code, true);
    return 0;
}
