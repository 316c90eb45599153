// The updater's strict JSON reader over any bytes. What it accepts, written
// out and read again, is the same value.

#include <cstdlib>
#include <string_view>

#include "updater/src/core/json.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto value = core::parse_json(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!value) return 0;
    (void)core::check_json_object(*value);
    auto again = core::parse_json(value->dump());
    if (!again || *again != *value) std::abort();
    return 0;
}
