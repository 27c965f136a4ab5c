// The diagnostic over a machine's registry: the input is a registry in the
// test fixture form (the DirectX, runtime, uninstall and UAC keys with values
// of any type), read by every check in both languages; then the version texts
// and the installation report of the runtime installer.
#include "core/diagnostic/checks.h"
#include "core/diagnostic/runtime_report.h"
#include "core/diagnostic/versions.h"
#include "core/registry/memory_registry.h"
#include "fuzz_input.h"

using namespace velmora;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto [choice, text] = fuzz::select(data, size, 3);
    if (choice == 0) {
        MemoryRegistry registry;
        if (registry.load_json(text)) return 0;  // not a registry: nothing to check
        SystemChecks checks(registry, [] { return 0.0; });
        for (const char* lang : {"fr", "en"}) {
            const std::vector<CheckRow> rows = checks.get_system_checks(lang, true);
            fuzz::require(!rows.empty(), "the diagnostic has rows");
            (void)check_uac(registry, lang);
        }
    } else if (choice == 1) {
        (void)normalize_version(text);
        (void)is_legacy_vc_equivalent_current("Visual C++ 2010", text);
    } else {
        for (const ReportRow& row : parse_runtime_report(text)) {
            (void)runtime_detail_line(row, "fr");
            (void)runtime_detail_line(row, "en");
        }
    }
    return 0;
}
