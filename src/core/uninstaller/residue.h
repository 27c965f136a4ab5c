#pragma once

// Leftover folders of a removed program, and their move into a recoverable
// quarantine. Both walk the disk: they run on a worker.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/app/file_tree.h"
#include "core/uninstaller/program_record.h"

namespace velmora {
class Environment;
}

namespace velmora::uninstaller {

inline constexpr const char* FOLDER_CHANGED = "Le dossier a changé depuis l’analyse.";

// Lower case, then only a-z and 0-9 kept ("My Tool 2" -> "mytool2").
std::string normalise_name(std::string_view text);

// The folders directly under LOCALAPPDATA, APPDATA, ProgramFiles and
// ProgramFiles(x86) (those set) whose normalised name is the program's (at least
// 5 characters), that are folders, not linked and hold nothing linked at any
// depth. Never the app data folder, one of its parents or anything inside it.
// Throws std::runtime_error when a root that is set cannot be listed.
std::vector<std::filesystem::path> residue_candidates(const ProgramRecord& app, const Environment& env,
                                                      const std::filesystem::path& app_data_dir,
                                                      const LinkTest& linked);

// Progress of a move: folders done and the total.
using MoveProgress = std::function<void(std::size_t done, std::size_t total)>;

struct QuarantinePlan {
    QuarantinePlan(const ProgramRecord& app, std::vector<std::filesystem::path> candidates, const Environment& env,
                   std::filesystem::path app_data_dir, LinkTest linked, std::uint64_t now_ns)
        : app(app),
          candidates(std::move(candidates)),
          env(env),
          app_data_dir(std::move(app_data_dir)),
          linked(std::move(linked)),
          now_ns(now_ns) {}

    const ProgramRecord& app;
    std::vector<std::filesystem::path> candidates;
    const Environment& env;
    std::filesystem::path app_data_dir;
    LinkTest linked;
    // Names the folder: nanoseconds since 1970.
    std::uint64_t now_ns = 0;
    RenameFolder rename = rename_folder;
    MoveProgress progress;
};

// Creates quarantine/<now_ns> in the app data folder (failing when it exists),
// then for each candidate in order checks that it is still a candidate (else
// fails with FOLDER_CHANGED), moves it in as "<place>-<name>" and rewrites
// restore.json (atomically) with every move so far. Returns the quarantine
// folder. A failure part-way leaves the folders already moved listed there.
std::filesystem::path quarantine_residue(const QuarantinePlan& plan);

// restore.json: [{"original": ..., "quarantine": ...}, ...], indent 2, UTF-8.
std::string restore_manifest_text(const std::vector<std::pair<std::filesystem::path, std::filesystem::path>>& moves);

}  // namespace velmora::uninstaller
