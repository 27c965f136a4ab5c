// Registry value data as the system hands it over: type number and bytes.
#include "core/app/case_folding.h"
#include "core/registry/registry.h"
#include "fuzz_input.h"

using namespace velmora;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    // Types 0 to 11 mostly (the ones with a meaning), any number sometimes.
    const std::uint32_t type = data[0] < 240 ? data[0] % 12u : data[0];
    const RegistryValue value = decode_registry_value(type, data + 1, size - 1);
    for (const std::string& text : value.strings) fuzz::require(valid_utf8(text), "list items are UTF-8");
    fuzz::require(valid_utf8(value.text), "texts are UTF-8");
    if (value.is_text()) fuzz::require(value.text.find('\0') == std::string::npos, "a text ends at its null");
    return 0;
}
