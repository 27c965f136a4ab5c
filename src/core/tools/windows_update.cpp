/*
 * Asks Windows Update for its pending update count through a PowerShell command and turns the
 * result into a count or a French error text. search_windows_update runs the command through _run
 * and hands the run to parse_windows_update; windows_update_message turns the outcome into the
 * line shown.
 */
#include "core/tools/windows_update.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <sstream>

#include "core/app/launcher.h"
#include "core/app/text_util.h"
#include "core/tools/tool_kit.h"

namespace velmora::tools {

namespace {

constexpr const char* SEARCH_FAILED = "La recherche Windows Update a échoué.";
constexpr const char* UNAVAILABLE = "Vérification indisponible : ";

// Drops a three-byte marker only when the text starts with it.
std::string without_bom(std::string text) {
    if (text.rfind("\xEF\xBB\xBF", 0) == 0) text.erase(0, 3);
    return text;
}

// A failed search: no count, only the reason.
UpdateSearch failure(std::string text) {
    return {std::nullopt, std::move(text)};
}

}  // namespace

// The UTF-8 output prefix is prepended to the script so both run as one -Command argument.
std::vector<std::string> windows_update_command() {
    return {"powershell.exe", "-NoProfile", "-NonInteractive", "-Command",
            std::string(UTF8_OUTPUT_PREFIX) + WINDOWS_UPDATE_SCRIPT};
}

// A non-zero exit reports stderr, or a fixed message when stderr is blank. Empty output, or a
// missing or null "Count", means zero updates.
UpdateSearch parse_windows_update(const RunResult& run) {
    if (run.exit_code != 0) {
        std::string error = trimmed(without_bom(run.err));
        return failure(error.empty() ? SEARCH_FAILED : error);
    }
    const std::string text = trimmed(without_bom(run.out));
    if (text.empty()) return {0, {}};
    const nlohmann::json parsed = nlohmann::json::parse(text, nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object()) return failure("réponse illisible de Windows Update.");
    auto count = parsed.find("Count");
    if (count == parsed.end() || count->is_null()) return {0, {}};
    if (count->is_number_integer()) return {count->get<long long>(), {}};
    // A float is taken only where a long long can hold it: the cast is undefined beyond.
    if (count->is_number_float() && std::isfinite(count->get<double>()) && std::fabs(count->get<double>()) < 9.2e18) {
        // Truncates toward zero: 3.9 gives 3.
        return {static_cast<long long>(count->get<double>()), {}};
    }
    if (count->is_string()) {
        // The whole trimmed string must be a number: " 3 " gives 3, "3x" fails because reading
        // stops before the end.
        std::istringstream in(trimmed(count->get<std::string>()));
        long long value = 0;
        if (in >> value && in.eof()) return {value, {}};
    }
    return failure("nombre de mises à jour illisible.");
}

UpdateSearch search_windows_update(Launcher& launcher, const CancelToken& cancel,
                                   const std::vector<std::string>& command, double timeout) {
    try {
        return parse_windows_update(_run(launcher, command, timeout, cancel));
    } catch (const LaunchCancelled&) {
        throw;
    } catch (const LaunchTimeout&) {
        std::ostringstream text;
        text << "Windows Update n’a pas répondu en " << timeout << " s.";
        return failure(text.str());
    } catch (const std::exception& e) {
        return failure(e.what());
    }
}

// Without a count the error text follows the fixed prefix; a zero count says Windows is up to
// date.
std::string windows_update_message(const UpdateSearch& search) {
    if (!search.count) return UNAVAILABLE + search.error;
    if (*search.count == 0) return "Windows est à jour.";
    return std::to_string(*search.count) + " mise(s) à jour disponible(s). Ouvrez Windows Update pour les consulter.";
}

// The same prefix as a failed search, for reasons found before any search runs.
std::string windows_update_unavailable(std::string_view reason) {
    return UNAVAILABLE + std::string(reason);
}

}  // namespace velmora::tools
