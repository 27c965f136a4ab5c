// The firewall read's output, and the cells, names and scripts made from the
// rules it gives.
#include "core/app/case_folding.h"
#include "core/network/firewall.h"
#include "fuzz_input.h"

using namespace velmora;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = fuzz::as_text(data, size);
    std::vector<network::FirewallRule> rules;
    // A text the reader rejects throws FirewallReadError. That is an expected outcome here, so
    // such input ends the run without checks.
    try {
        rules = network::parse_firewall_rules(text);
    } catch (const network::FirewallReadError&) {
        return 0;
    }
    // The rules are rearranged in place before the checks, so every property below must hold
    // whatever order firewall_default_order leaves.
    network::firewall_default_order(rules);
    const network::FirewallSummary summary = network::firewall_summary(rules);
    // The summary counts each rule. Its program count may be lower than the rule count but never
    // higher.
    fuzz::require(summary.rules == rules.size() && summary.programs <= rules.size(), "summary counts");
    for (const auto& rule : rules) {
        const network::ProgramParts parts = network::firewall_program_parts(rule.program, "en");
        fuzz::require(!parts.folder.empty() && !parts.app.empty() && !parts.path.empty(),
                      "program cells are never empty");
        const std::string name = network::firewall_rule_base_name(rule.program);
        // rfind with a start of 0 is a starts-with test: it can only match the prefix at position
        // 0.
        fuzz::require(name.rfind(network::OWN_RULE_PREFIX, 0) == 0, "own names carry the prefix");
        fuzz::require(name.find_first_of("*?[]`") == std::string::npos, "own names hold no wildcard");
        fuzz::require(valid_utf8(name), "own names are valid UTF-8");
        (void)network::firewall_delete_script(rule);
    }
    return 0;
}
