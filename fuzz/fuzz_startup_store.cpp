// The stored form of a disabled startup entry, read back from the registry.
#include "core/tools/startup_items.h"
#include "fuzz_input.h"

using namespace velmora;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (const auto stored = tools::parse_startup_store(fuzz::as_text(data, size))) {
        // What is read writes back to the same thing.
        const auto again = tools::parse_startup_store(tools::startup_store_json(stored->command, stored->type));
        fuzz::require(again && *again == *stored, "a stored entry survives its own form");
    }
    return 0;
}
