/*
 * Finds leftover folders of a program by name and moves them into a quarantine folder with a
 * restore list. residue_candidates compares the normalised program name with the folders directly
 * under four environment roots and keeps only real folders, free of links and apart from the app
 * data folder. quarantine_residue runs that search again before each move, so each planned
 * candidate must still be one of its results, and rewrites restore.json after every move so the
 * file lists each folder that has left its place.
 */
#include "core/uninstaller/residue.h"

#include <nlohmann/json.hpp>

#include <algorithm>

#include "core/app/config.h"
#include "core/app/platform.h"

namespace velmora::uninstaller {

namespace fs = std::filesystem;

namespace {

// The forms a path is compared in: as written (absolute, normal) and with its
// links resolved, so that neither a ".." nor a linked parent hides a match.
std::vector<fs::path> comparable_forms(const fs::path& path) {
    std::vector<fs::path> forms;
    std::error_code ec;
    const fs::path absolute = fs::absolute(path, ec);
    // When fs::absolute fails the raw path is kept, still normalised so "a/../b" compares as "b".
    forms.push_back((ec ? path : absolute).lexically_normal());
    const fs::path real = fs::weakly_canonical(path, ec);
    // weakly_canonical resolves links in the part that exists, so a folder reached through a
    // linked parent also gets its real form.
    if (!ec) forms.push_back(real);
    return forms;
}

// The app data folder, its parents and everything inside it are never proposed.
bool touches_app_data(const fs::path& candidate, const fs::path& app_data_dir) {
    if (app_data_dir.empty()) return false;
    for (const fs::path& c : comparable_forms(candidate)) {
        for (const fs::path& a : comparable_forms(app_data_dir)) {
            // Both directions are refused: a candidate inside the app data folder and one that
            // contains it.
            if (path_within(c, a) || path_within(a, c)) return true;
        }
    }
    return false;
}

}  // namespace

std::string normalise_name(std::string_view text) {
    std::string out;
    for (char raw : text) {
        // ASCII only: bytes of other letters are dropped, so "Café Tool" becomes "caftool".
        const char c = raw >= 'A' && raw <= 'Z' ? static_cast<char>(raw - 'A' + 'a') : raw;
        if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) out.push_back(c);
    }
    return out;
}

std::vector<fs::path> residue_candidates(const ProgramRecord& app, const Environment& env, const fs::path& app_data_dir,
                                         const LinkTest& linked) {
    const std::string wanted = normalise_name(app.name);
    // Short names would match too many folders: "VLC" gives "vlc", three characters, and no
    // candidates.
    if (wanted.size() < 5) return {};
    std::vector<fs::path> found;
    for (const char* variable : {"LOCALAPPDATA", "APPDATA", "ProgramFiles", "ProgramFiles(x86)"}) {
        const auto value = env.get(variable);
        if (!value || value->empty()) continue;
        const fs::path root = path_from_utf8(*value);
        std::error_code ec;
        fs::directory_iterator it(root, ec);
        // A root that is set but cannot be listed fails the whole search instead of giving a
        // partial list; an error part-way through listing throws too.
        if (ec) throw std::runtime_error(path_to_utf8(root) + " : " + ec.message());
        std::vector<fs::path> children;
        for (; it != fs::directory_iterator(); it.increment(ec)) {
            if (ec) throw std::runtime_error(path_to_utf8(root) + " : " + ec.message());
            children.push_back(it->path());
        }
        for (const fs::path& child : children) {
            if (normalise_name(path_to_utf8(child.filename())) != wanted) continue;
            if (linked(child)) continue;
            std::error_code type;
            // symlink_status does not follow links, so only a real folder passes, not a link to
            // one.
            if (fs::symlink_status(child, type).type() != fs::file_type::directory) continue;
            if (touches_app_data(child, app_data_dir)) continue;
            if (tree_holds_link(child, linked)) continue;
            // Two variables set to the same folder would list it twice; it is kept once.
            if (std::find(found.begin(), found.end(), child) == found.end()) found.push_back(child);
        }
    }
    return found;
}

std::string restore_manifest_text(const std::vector<std::pair<fs::path, fs::path>>& moves) {
    Json manifest = Json::array();
    for (const auto& [original, quarantine] : moves)
        manifest.push_back({{"original", path_to_utf8(original)}, {"quarantine", path_to_utf8(quarantine)}});
    return dump_json(manifest, 2);
}

fs::path quarantine_residue(const QuarantinePlan& plan) {
    const fs::path folder = plan.app_data_dir / "quarantine" / std::to_string(plan.now_ns);
    fs::create_directories(folder.parent_path());
    // create_directory answers false for an existing folder, so two runs with one now_ns never
    // share a quarantine.
    if (!fs::create_directory(folder))
        throw fs::filesystem_error("quarantine folder exists", folder, std::make_error_code(std::errc::file_exists));

    std::vector<std::pair<fs::path, fs::path>> moves;
    const fs::path manifest = folder / "restore.json";
    auto record = [&](const fs::path& original, const fs::path& moved) {
        moves.emplace_back(original, moved);
        write_file_atomic(manifest, restore_manifest_text(moves));
    };
    // The empty list is written before any move, so the folder holds a readable restore.json even
    // when the first move fails.
    write_file_atomic(manifest, restore_manifest_text(moves));
    for (std::size_t i = 0; i < plan.candidates.size(); ++i) {
        if (plan.progress) plan.progress(i, plan.candidates.size());
        const fs::path& candidate = plan.candidates[i];
        // The tree may have changed since the question (a junction added, the
        // folder replaced): only what still qualifies now is moved.
        const auto current = residue_candidates(plan.app, plan.env, plan.app_data_dir, plan.linked);
        if (std::find(current.begin(), current.end(), candidate) == current.end())
            throw std::runtime_error(FOLDER_CHANGED);
        // The place prefix keeps equal names from different roots apart: LOCALAPPDATA\Foo and
        // APPDATA\Foo become "0-Foo" and "1-Foo".
        const fs::path target = folder / path_from_utf8(std::to_string(i) + "-" + path_to_utf8(candidate.filename()));
        try {
            move_folder(candidate, target, plan.linked, plan.rename);
        } catch (const OriginalLeftError&) {
            // The whole copy is in the quarantine: it is listed before the failure passes on.
            record(candidate, target);
            throw;
        }
        record(candidate, target);
    }
    // Each candidate i was preceded by progress(i, total); this last call reports total of total.
    if (plan.progress) plan.progress(plan.candidates.size(), plan.candidates.size());
    return folder;
}

}  // namespace velmora::uninstaller
