// The settings file: its text as the program reads it, then every reader of
// the values it gives, then the save form.
#include "core/app/config.h"
#include "fuzz_input.h"

#include <nlohmann/json.hpp>

using namespace velmora;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::optional<Json> stored = parse_config_text(std::string(fuzz::as_text(data, size)));
    if (!stored) return 0;
    fuzz::require(stored->is_object(), "a stored config is an object");
    const Json config = merge_config(default_config(), *stored);
    for (auto it = config.begin(); it != config.end(); ++it) {
        (void)config_string(config, it.key(), "fallback");
        (void)config_string_list(config, it.key());
        (void)config_object(config, it.key());
    }
    const std::string saved = dump_json(config);
    const std::optional<Json> again = parse_config_text(saved);
    fuzz::require(again.has_value(), "what is saved reads back");
    return 0;
}
