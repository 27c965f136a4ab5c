/*
 * Builds the labelled text of a program's information window and its clipboard copy, and saves and
 * restores the window's size and position as a small JSON object. restore_information_placement
 * reads what information_placement_text writes and fits it into the current work area, refusing
 * anything malformed.
 */
#include "core/uninstaller/information.h"

#include <nlohmann/json.hpp>

#include <algorithm>

#include "core/app/json_fwd.h"
#include "core/app/placement.h"

namespace velmora::uninstaller {

std::string information_body(const ProgramRecord& app) {
    // The field order is fixed; Store packages also get a package-identifier line, placed before
    // the uninstall command.
    std::vector<std::pair<const char*, std::string>> fields = {
        {"Version", app.version},    {"Éditeur", app.publisher},
        {"Installation", app.scope}, {"Type", app.is_appx() ? "Microsoft Store" : "Programme Windows"},
        {"Dossier", app.location},
    };
    if (app.is_appx()) fields.emplace_back("Identifiant du paquet", app.package);
    fields.emplace_back("Commande de désinstallation", app.command);
    std::string body;
    for (const auto& [label, value] : fields) {
        if (!body.empty()) body += "\n\n";
        body += std::string(label) + " : " + (value.empty() ? "Non renseigné" : value);
    }
    return body;
}

std::string information_clipboard_text(const ProgramRecord& app) {
    return app.name + "\n\n" + information_body(app);
}

std::optional<WindowGeometry> restore_information_placement(std::string_view file_text, const WorkArea* area) {
    // Parsing without exceptions turns invalid JSON into a discarded value, so a damaged file only
    // means the default placement is kept.
    const Json stored = Json::parse(file_text, nullptr, false);
    if (stored.is_discarded() || !stored.is_object()) return std::nullopt;
    int saved[4] = {0, 0, 0, 0};
    const char* keys[4] = {"width", "height", "x", "y"};
    for (int i = 0; i < 4; ++i) {
        const auto found = stored.find(keys[i]);
        if (found == stored.end() || !found->is_number_integer()) return std::nullopt;
        const auto value = found->get<long long>();
        // Values beyond a million are refused, which keeps each one within int before the cast.
        if (value < -1000000 || value > 1000000) return std::nullopt;
        saved[i] = static_cast<int>(value);
    }
    if (!area) return std::nullopt;
    const int work_width = area->right - area->left;
    const int work_height = area->bottom - area->top;
    if (work_width <= 0 || work_height <= 0) return std::nullopt;
    WindowGeometry g;
    // Example with a work area of 1920 x 1040 at (0,0): a saved width of 400 becomes 500 and 2500
    // becomes 1900; if the area is narrower than 520, the upper limit wins and the width drops
    // below 500.
    g.width = std::min(std::max(INFO_MIN_WIDTH, saved[0]), work_width - 20);
    g.height = std::min(std::max(INFO_MIN_HEIGHT, saved[1]), work_height - 40);
    // Example: x = 1800 with width 500 becomes min(1800, 1420) = 1420, and a negative x is raised
    // to the area's left edge.
    g.x = std::max(area->left, std::min(saved[2], area->right - g.width));
    // The bottom limit keeps a further 30 pixels clear above the area's lower edge.
    g.y = std::max(area->top, std::min(saved[3], area->bottom - g.height - 30));
    return g;
}

std::string information_placement_text(const WindowGeometry& g) {
    Json out = Json::object();
    out["width"] = g.width;
    out["height"] = g.height;
    out["x"] = g.x;
    out["y"] = g.y;
    return out.dump();
}

}  // namespace velmora::uninstaller
