// The JSON object of the process details script.
#include "core/processes/process_details.h"
#include "fuzz_input.h"

#include <nlohmann/json.hpp>

using namespace velmora;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Any text, even text that is not JSON, must yield a JSON object.
    const Json details = processes::parse_details(fuzz::as_text(data, size));
    // The dump then uses the replace handler, so invalid UTF-8 becomes U+FFFD instead of an
    // exception.
    fuzz::require(details.is_object(), "details are an object");
    (void)details.dump(-1, ' ', false, Json::error_handler_t::replace);
    return 0;
}
