/*
 * Finds and deletes browser caches, cookies, history, sessions and old temporary files, doing
 * every file access through the FileAccess facade. cleanup_roots locates the existing browser
 * folders and the temporary folder. targets expands each browser root into per-profile category
 * paths. analyze and analyze_with_temp walk those paths with files_under and keep the rows that
 * hold files. clean later walks each recorded file again and deletes it only if it is unchanged,
 * its browser is not running and no process holds it; the status helpers turn rows and counts into
 * the dialog's French texts.
 */
#include "core/tools/browser_cleanup.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <initializer_list>

#include "core/app/platform.h"
#include "core/app/text_util.h"
#include "core/processes/process_table.h"

namespace velmora::tools {

namespace fs = std::filesystem;

namespace {

// clean finds a row's pair by row.browser, so these names must match the browser names
// _browser_profiles gives; the temporary row's "Windows" has no pair and so skips the process
// check.
const ProcessNames WINDOWS_PROCESSES = {
    {"Chrome", {"chrome.exe"}},   {"Edge", {"msedge.exe"}},       {"Brave", {"brave.exe"}},
    {"Vivaldi", {"vivaldi.exe"}}, {"Chromium", {"chromium.exe"}}, {"Opera", {"opera.exe"}},
    {"Firefox", {"firefox.exe"}},
};

// The names the Linux builds of these browsers run under (the process name, or
// the executable's file name).
const ProcessNames UNIX_PROCESSES = {
    {"Chrome", {"chrome"}},
    {"Edge", {"msedge"}},
    {"Brave", {"brave"}},
    {"Vivaldi", {"vivaldi-bin"}},
    {"Chromium", {"chromium"}},
    {"Opera", {"opera"}},
    {"Firefox", {"firefox", "firefox-esr"}},
};

constexpr const char* FIREFOX = "Firefox";
constexpr const char* OPERA = "Opera";

// The text of each component of `path`, separators as "/", without the empty
// name a trailing separator leaves; `dots` tells whether "." or ".." is among them.
std::vector<std::string> components(const fs::path& path, CleanupPlatform platform, bool& dots) {
    std::vector<std::string> out;
    for (const fs::path& element : path) {
        std::string text = path_to_utf8(element);
        // A trailing separator yields an empty last element; skipping it makes "a/b/" and "a/b"
        // give the same components.
        if (text.empty()) continue;
        if (text == "/" || text == "\\") text = "/";
        if (text == "." || text == "..") dots = true;
        out.push_back(platform == CleanupPlatform::windows ? lower_ascii(std::move(text)) : std::move(text));
    }
    return out;
}

// The path made of the first `count` components of `path`, for each count.
std::vector<fs::path> prefixes(const fs::path& path) {
    // e.g. "/a/b" gives "/", "/a", "/a/b". Empty elements are skipped here as in components, so
    // entry n-1 is the path of n components, which files_under relies on when it indexes by root
    // depth.
    std::vector<fs::path> out;
    fs::path prefix;
    for (const fs::path& element : path) {
        if (element.empty()) continue;
        prefix /= element;
        out.push_back(prefix);
    }
    return out;
}

// State shared by every recursive walk_folder call of one files_under call; the references live
// only as long as that call, and `error` is set at most once, when a listing fails under
// OnError::stop.
struct Walk {
    const FileAccess& files;
    const FileVisitor& visit;
    OnError on_error;
    const CancelToken& cancel;
    std::optional<Error> error;
};

FoundFile found(const fs::path& path, const EntryInfo& info) {
    return {path, info.size, info.mtime_ns, info.owner, info.id};
}

// False when the walk ends here (the visitor stopped it, a cancel, an error).
bool walk_folder(Walk& walk, const fs::path& folder, bool link_tested) {
    // Cancel is checked before listing and again before each entry. Only the starting folder
    // arrives already tested; a linked subfolder returns true, so the walk skips it and carries on
    // with its siblings.
    if (walk.cancel.cancelled()) return false;
    if (!link_tested && walk.files.linked(folder)) return true;
    Result<std::vector<FolderEntry>> listed = walk.files.list(folder);
    if (!listed) {
        // pass_over: an unreadable folder is skipped and the walk continues.
        if (walk.on_error == OnError::pass_over) return true;
        walk.error = listed.error();
        return false;
    }
    for (const FolderEntry& entry : *listed) {
        if (walk.cancel.cancelled()) return false;
        const fs::path child = folder / entry.name;
        if (entry.info.kind == EntryKind::file) {
            // False travels up through every recursive call, so a visitor that stops ends the
            // whole walk, not just this folder. Entries that are neither files nor folders are
            // ignored.
            if (!walk.visit(found(child, entry.info))) return false;
        } else if (entry.info.kind == EntryKind::folder) {
            if (!walk_folder(walk, child, false)) return false;
        }
    }
    return true;
}

bool starts_with(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

// Firefox profile folders pass with any name; the Chromium family needs "Default" or a name
// starting "Profile " (e.g. "Profile 2"), and Opera also takes names starting "Opera ".
bool profile_name(const std::string& browser, const std::string& name) {
    if (browser == FIREFOX) return true;
    if (name == "Default" || starts_with(name, "Profile ")) return true;
    return browser == OPERA && starts_with(name, "Opera ");
}

fs::path below(const fs::path& base, std::initializer_list<const char*> parts) {
    fs::path out = base;
    for (const char* part : parts) out /= path_from_utf8(part);
    return out;
}

std::vector<fs::path> paths_in(const fs::path& folder, std::initializer_list<std::initializer_list<const char*>> list) {
    std::vector<fs::path> out;
    for (const auto& parts : list) out.push_back(below(folder, parts));
    return out;
}

std::optional<fs::path> absolute_variable(const Environment& env, const char* name) {
    const std::optional<std::string> value = env.get(name);
    if (!value || value->empty()) return std::nullopt;
    const fs::path path = path_from_utf8(*value);
    // The leading '/' test also accepts a "/x" value on Windows, where fs::path does not count it
    // as absolute; a relative value gives nullopt, so the callers fall back to their default.
    if (value->front() != '/' && !path.is_absolute()) return std::nullopt;
    return path;
}

std::optional<fs::path> set_variable(const Environment& env, const char* name) {
    const std::optional<std::string> value = env.get(name);
    if (!value || value->empty()) return std::nullopt;
    // Any non-empty value is accepted, relative or not.
    return path_from_utf8(*value);
}

fs::path without_trailing_separators(fs::path path) {
    while (!path.has_filename() && path.has_relative_path()) path = path.parent_path();
    return path;
}

// The executable's file name, whichever separator its path uses; Linux marks a
// replaced executable with " (deleted)".
std::string exe_file_name(std::string exe) {
    // e.g. "/usr/lib/firefox/firefox (deleted)" gives "firefox"; the strict ">" keeps a name that
    // is exactly " (deleted)" unchanged.
    constexpr std::string_view deleted = " (deleted)";
    if (exe.size() > deleted.size() && exe.compare(exe.size() - deleted.size(), deleted.size(), deleted) == 0)
        exe.resize(exe.size() - deleted.size());
    const auto slash = exe.find_last_of("/\\");
    return slash == std::string::npos ? exe : exe.substr(slash + 1);
}

}  // namespace

const ProcessNames& PROCESSES(CleanupPlatform platform) {
    return platform == CleanupPlatform::windows ? WINDOWS_PROCESSES : UNIX_PROCESSES;
}

std::uint64_t AnalysisRow::total_size() const {
    std::uint64_t total = 0;
    for (const FoundFile& file : files) total += file.size;
    return total;
}

bool inside(const fs::path& path, const fs::path& root, CleanupPlatform platform) {
    bool dots = false;
    const std::vector<std::string> p = components(path, platform, dots);
    const std::vector<std::string> r = components(root, platform, dots);
    // Both calls share one `dots` flag, so a "." or ".." in either path refuses. An empty root
    // refuses too. e.g. on Windows "C:\Users\A\x" is inside "c:/users/a" because both lower to
    // "c:", "/", "users", "a".
    if (dots || r.empty() || r.size() > p.size()) return false;
    return std::equal(r.begin(), r.end(), p.begin());
}

Result<void> files_under(const FileAccess& files, const fs::path& path, const fs::path& root, const FileVisitor& visit,
                         OnError on_error, const CancelToken& cancel) {
    const CleanupPlatform platform = files.platform();
    // A path outside root is not an error: the result is success with no visit.
    if (!inside(path, root, platform)) return {};
    bool dots = false;
    const std::size_t root_depth = components(root, platform, dots).size();
    // The path itself, then each parent up to the root, included.
    const std::vector<fs::path> chain = prefixes(path);
    // Tests path itself up to root's child, deepest first: with root "/r" (depth 2) and path
    // "/r/a/b" (chain of 4), entries 3 and 2 are tested with linked. Root is tested next with
    // root_linked, which lets a mounted root through.
    for (std::size_t depth = chain.size(); depth > root_depth; --depth) {
        if (files.linked(chain[depth - 1])) return {};
    }
    if (files.root_linked(chain[root_depth - 1])) return {};
    const fs::path start = chain.back();
    Result<EntryInfo> info = files.stat(start);
    // A missing path is normal (a profile without "Cookies-wal"), so a failed stat yields nothing
    // and no error.
    if (!info) return {};
    if (info->kind == EntryKind::file) {
        visit(found(start, *info));
        return {};
    }
    if (info->kind != EntryKind::folder) return {};
    Walk walk{files, visit, on_error, cancel, std::nullopt};
    // Start is already tested, by the chain loop or by root_linked. Only a listing error is
    // reported; a cancel or a visitor that stops still gives success.
    walk_folder(walk, start, true);
    if (walk.error) return *walk.error;
    return {};
}

std::vector<Target> targets(const FileAccess& files, const BrowserRoot& browser) {
    Result<std::vector<FolderEntry>> listed = files.list(browser.root);
    // An unreadable browser root gives no targets at all.
    if (!listed) return {};
    std::vector<fs::path> profiles;
    for (const FolderEntry& entry : *listed) {
        if (entry.info.kind != EntryKind::folder) continue;
        if (!profile_name(browser.browser, path_to_utf8(entry.name))) continue;
        // A linked profile folder is dropped before any path below it is built.
        if (files.linked(browser.root / entry.name)) continue;
        profiles.push_back(entry.name);
    }
    // Sorting gives the profiles in name order whatever the listing order; "Default" comes before
    // "Profile 1".
    std::sort(profiles.begin(), profiles.end());
    const bool firefox = browser.browser == FIREFOX;
    // A linked cache root drops the Cache target of every profile of this browser; its other
    // categories stay.
    const bool caches = browser.cache_root && !files.root_linked(*browser.cache_root);
    std::vector<Target> out;
    for (const fs::path& name : profiles) {
        const std::string profile = path_to_utf8(name);
        const fs::path folder = browser.root / name;
        // Paths that do not exist are kept here; they only disappear at analysis, when files_under
        // finds nothing under them.
        auto add = [&](const char* category, fs::path root, std::vector<fs::path> paths) {
            out.push_back({browser.browser, profile, category, std::move(root), std::move(paths)});
        };
        // No history target is built for Firefox; only its cookie and session files are listed.
        if (firefox) {
            add("Cookies", browser.root,
                paths_in(folder, {{"cookies.sqlite"}, {"cookies.sqlite-wal"}, {"cookies.sqlite-shm"}}));
            add("Sessions", browser.root, paths_in(folder, {{"sessionstore.jsonlz4"}, {"sessionstore-backups"}}));
            continue;
        }
        // Without cache_root the caches are looked for in the profile folder itself. With one,
        // they are confined to cache_root/<profile> as their root, and GPUCache is not listed
        // there.
        if (!browser.cache_root) {
            add("Cache", browser.root, paths_in(folder, {{"Cache"}, {"Code Cache"}, {"GPUCache"}}));
        } else if (caches) {
            const fs::path cache = *browser.cache_root / name;
            add("Cache", cache, paths_in(cache, {{"Cache"}, {"Code Cache"}}));
        }
        // Both the Network folder's cookie files and those directly in the profile are listed;
        // only the ones that exist yield files.
        add("Cookies", browser.root,
            paths_in(folder, {{"Network", "Cookies"},
                              {"Network", "Cookies-wal"},
                              {"Network", "Cookies-shm"},
                              {"Cookies"},
                              {"Cookies-wal"},
                              {"Cookies-shm"}}));
        add("Historique", browser.root, paths_in(folder, {{"History"}, {"History-wal"}, {"History-shm"}}));
        add("Sessions", browser.root,
            paths_in(folder, {{"Sessions"}, {"Current Session"}, {"Last Session"}, {"Current Tabs"}, {"Last Tabs"}}));
    }
    return out;
}

std::vector<AnalysisRow> analyze(const FileAccess& files, const std::vector<BrowserRoot>& roots,
                                 const CancelToken& cancel) {
    std::vector<AnalysisRow> rows;
    for (const BrowserRoot& browser : roots) {
        if (cancel.cancelled()) break;
        // A linked browser root yields no row for that browser.
        if (files.root_linked(browser.root)) continue;
        for (const Target& target : targets(files, browser)) {
            std::vector<FoundFile> collected;
            for (const fs::path& path : target.paths) {
                // An error ends this path; what it gave before stays.
                (void)files_under(
                    files, path, target.root,
                    [&collected](const FoundFile& file) {
                        collected.push_back(file);
                        return true;
                    },
                    OnError::stop, cancel);
            }
            // A target that found no file gives no row, so every row holds at least one file.
            if (!collected.empty())
                rows.push_back({target.browser, target.profile, target.category, target.root, std::move(collected)});
        }
    }
    return rows;
}

std::vector<AnalysisRow> analyze_with_temp(const FileAccess& files, const CleanupRoots& roots, std::int64_t now_ns,
                                           const CancelToken& cancel) {
    // Browser rows come first; the temporary row, if any, is appended last.
    std::vector<AnalysisRow> rows = analyze(files, roots.browsers, cancel);
    if (!roots.temp || cancel.cancelled()) return rows;
    const fs::path temp = without_trailing_separators(*roots.temp);
    const std::string name = lower_ascii(path_to_utf8(temp.filename()));
    // Only a folder whose own name is temp or tmp is walked, so a USERPROFILE fallback or a TMPDIR
    // named otherwise gives no temporary row.
    if ((name != "temp" && name != "tmp") || files.root_linked(temp)) return rows;
    // Without a user id every file counts as the user's; with one, a file that has no owner is
    // left out.
    const std::optional<std::uint32_t> user = files.user_id();
    // A file modified exactly TEMP_MIN_AGE_NS before now_ns has mtime equal to newest and is not
    // kept, because the test below is strict.
    const std::int64_t newest = now_ns - TEMP_MIN_AGE_NS;
    std::vector<FoundFile> old;
    (void)files_under(
        files, temp, temp,
        [&](const FoundFile& file) {
            const bool own = !user || (file.owner && *file.owner == *user);
            if (file.mtime_ns < newest && own) old.push_back(file);
            return true;
        },
        OnError::pass_over, cancel);
    // The temporary folder is both path and root, so the row's root is that folder, and clean
    // checks each file again within it.
    if (!old.empty()) rows.push_back({TEMP_BROWSER, TEMP_PROFILE, TEMP_CATEGORY, temp, std::move(old)});
    return rows;
}

Result<std::set<std::string>> running_process_names(processes::ProcessTable& table) {
    // A list that cannot be read returns its error, which clean treats as unreadable processes.
    Result<std::vector<processes::ProcessEntry>> listed = table.enumerate();
    if (!listed) return listed.error();
    std::set<std::string> names;
    // Each process adds up to three lowered names: its listed name, its info name and its
    // executable's file name, so a browser matches even when its process name differs from its
    // executable's.
    for (const processes::ProcessEntry& entry : *listed) {
        if (entry.name) names.insert(lower_ascii(*entry.name));
        Result<processes::ProcessInfo> info = table.info(entry);
        if (!info) continue;  // ended meanwhile
        if (info->name) names.insert(lower_ascii(*info->name));
        if (info->exe) names.insert(lower_ascii(exe_file_name(*info->exe)));
    }
    return names;
}

CleanResult clean(const CleanOptions& options, const std::vector<AnalysisRow>& rows) {
    FileAccess& files = options.files;
    // The table in the options wins; without one, the platform's table is used.
    const ProcessNames& table = options.processes ? *options.processes : PROCESSES(files.platform());
    CleanResult result;
    std::size_t handled = 0;
    for (const AnalysisRow& row : rows) {
        // After a cancel, each remaining row's files count as skipped without any file access.
        if (options.cancel.cancelled()) {
            result.skipped += row.files.size();
            continue;
        }
        const auto named = std::find_if(table.begin(), table.end(),
                                        [&row](const auto& browser) { return browser.first == row.browser; });
        // Rows whose browser is not in the table, such as the temporary row, skip the process
        // check.
        if (named != table.end()) {
            // Read again for every row: a browser started meanwhile keeps the rest of its rows.
            std::optional<std::set<std::string>> running;
            // Without a process table `running` stays empty, so every browser row is refused with
            // PROCESSES_UNREADABLE.
            if (options.process_table) {
                if (Result<std::set<std::string>> names = running_process_names(*options.process_table))
                    running = std::move(*names);
            }
            if (!running) {
                result.skipped += row.files.size();
                result.errors.push_back(PROCESSES_UNREADABLE);
                continue;
            }
            // e.g. on Linux, Firefox counts as open if either "firefox" or "firefox-esr" is among
            // the running names.
            const bool open = std::any_of(named->second.begin(), named->second.end(),
                                          [&running](const std::string& name) { return running->count(name) > 0; });
            if (open) {
                result.skipped += row.files.size();
                result.errors.push_back(row.browser + BROWSER_OPEN);
                continue;
            }
        }
        // Read once per row, after the process check; the default FileAccess gives an empty set,
        // which holds nothing back.
        Result<std::set<FileId>> held = files.held_open();
        if (!held) {
            result.skipped += row.files.size();
            result.errors.push_back(OPEN_FILES_UNREADABLE);
            continue;
        }
        for (std::size_t i = 0; i < row.files.size(); ++i) {
            if (options.cancel.cancelled()) {
                result.skipped += row.files.size() - i;
                break;
            }
            const FoundFile& recorded = row.files[i];
            std::optional<FoundFile> current;
            int seen = 0;
            (void)files_under(files, recorded.path, row.root, [&](const FoundFile& file) {
                current = file;
                // The visitor stops at a second file, so `seen` is 0 when the path is gone, 1 for
                // a single file, or 2 when a folder holding several files now stands there.
                return ++seen < 2;
            });
            // A folder now standing where the file was gives other paths.
            const bool unchanged = seen == 1 && current->path == recorded.path && current->size == recorded.size &&
                                   current->mtime_ns == recorded.mtime_ns;
            const std::string name = path_to_utf8(recorded.path.filename());
            if (!unchanged) {
                ++result.skipped;
            } else if (current->id != FileId{} && held->count(current->id)) {
                ++result.skipped;
                result.errors.push_back(name + " : " + HELD_OPEN_MESSAGE);
            } else if (Result<void> removed = files.remove_file(recorded.path)) {
                ++result.removed;
            } else {
                ++result.skipped;
                result.errors.push_back(name + " : " + removed.error().text);
            }
            // Counts each file that reaches this point, removed or skipped; files of refused rows
            // and those skipped by a cancel are not counted.
            if (options.progress) options.progress(++handled);
        }
    }
    return result;
}

std::string scan_status(std::size_t rows) {
    return std::to_string(rows) +
           " catégories détectées. Rien sélectionné par défaut. Ctrl+clic pour sélectionner plusieurs lignes.";
}

std::string clean_status(const CleanResult& result) {
    std::string status = std::to_string(result.removed) + " fichiers supprimés ; " + std::to_string(result.skipped) +
                         " ignorés. Relancez une analyse.";
    std::vector<std::string> distinct;
    for (const std::string& error : result.errors) {
        // Each message is kept once, in order of first appearance; two refused Chrome rows give
        // "Chrome ouvert : aucun nettoyage." once.
        if (std::find(distinct.begin(), distinct.end(), error) == distinct.end()) distinct.push_back(error);
    }
    std::string joined;
    for (const std::string& error : distinct) joined += (joined.empty() ? "" : " ") + error;
    // Only the joined errors are cut; the counts before them are always shown in full.
    if (!joined.empty()) status += " " + utf8_prefix(joined, ERRORS_MAX_CHARS);
    return status;
}

std::string failure_status(std::string_view error) {
    return "Échec : " + std::string(error);
}

std::string size_text(std::uint64_t bytes) {
    // Rounded to hundredths of a mebibyte: 1572864 bytes give 150 hundredths, so "1.50 Mo"; 10486
    // bytes give 1.00002, rounded to 1, so "0.01 Mo".
    const long long hundredths = std::llround(static_cast<long double>(bytes) * 100.0L / 1048576.0L);
    char text[48];
    std::snprintf(text, sizeof text, "%lld.%02lld Mo", hundredths / 100, hundredths % 100);
    return text;
}

std::string confirmation_text(const std::vector<AnalysisRow>& rows) {
    std::string text;
    for (const AnalysisRow& row : rows) text += row.browser + " / " + row.profile + " / " + row.category + "\n";
    return text + "\n" + CONFIRM_QUESTION;
}

std::vector<BrowserRoot> _browser_profiles(const Environment& env, const FileAccess& files) {
    std::vector<BrowserRoot> candidates;
    // Candidates are kept in this fixed order, and only those whose root can be examined survive,
    // so the browser rows follow it.
    if (files.platform() == CleanupPlatform::windows) {
        // An unset LOCALAPPDATA drops all five Chromium-family candidates; APPDATA alone decides
        // Opera and Firefox.
        const std::optional<fs::path> local = set_variable(env, "LOCALAPPDATA");
        const std::optional<fs::path> roaming = set_variable(env, "APPDATA");
        auto add = [&](const std::optional<fs::path>& base, const char* browser,
                       std::initializer_list<const char*> parts) {
            if (base) candidates.push_back({browser, below(*base, parts), std::nullopt});
        };
        add(local, "Edge", {"Microsoft", "Edge", "User Data"});
        add(local, "Chrome", {"Google", "Chrome", "User Data"});
        add(local, "Brave", {"BraveSoftware", "Brave-Browser", "User Data"});
        add(local, "Vivaldi", {"Vivaldi", "User Data"});
        add(local, "Chromium", {"Chromium", "User Data"});
        // Opera's root is the "Opera Software" folder, whose "Opera …" subfolders pass
        // profile_name as profiles.
        add(roaming, "Opera", {"Opera Software"});
        add(roaming, "Firefox", {"Mozilla", "Firefox", "Profiles"});
    } else {
        const fs::path home = env.home();
        const fs::path config = absolute_variable(env, "XDG_CONFIG_HOME").value_or(home / ".config");
        const fs::path cache = absolute_variable(env, "XDG_CACHE_HOME").value_or(home / ".cache");
        // Each Chromium-family browser gets a cache root that mirrors its config path, e.g.
        // ~/.cache/google-chrome, in which targets looks for each profile's caches.
        auto add = [&](const char* browser, std::initializer_list<const char*> parts) {
            candidates.push_back({browser, below(config, parts), below(cache, parts)});
        };
        add("Edge", {"microsoft-edge"});
        add("Chrome", {"google-chrome"});
        add("Brave", {"BraveSoftware", "Brave-Browser"});
        add("Vivaldi", {"vivaldi"});
        add("Chromium", {"chromium"});
        // Firefox lives under ~/.mozilla whatever XDG_CONFIG_HOME says, and has no separate cache
        // root.
        candidates.push_back({FIREFOX, below(home, {".mozilla", "firefox"}), std::nullopt});
    }
    std::vector<BrowserRoot> roots;
    for (BrowserRoot& candidate : candidates) {
        if (files.stat(candidate.root)) roots.push_back(std::move(candidate));
    }
    return roots;
}

std::optional<fs::path> temp_folder(const Environment& env, CleanupPlatform platform) {
    if (platform == CleanupPlatform::windows) {
        // The first non-empty variable wins, relative or not; whether it yields a row is then
        // decided by its folder's name in analyze_with_temp.
        for (const char* name : {"TMP", "TEMP", "USERPROFILE"}) {
            if (std::optional<fs::path> folder = set_variable(env, name)) return folder;
        }
        return std::nullopt;
    }
    // An empty, unset or relative TMPDIR falls back to /tmp.
    return absolute_variable(env, "TMPDIR").value_or(fs::path("/tmp"));
}

CleanupRoots cleanup_roots(const Environment& env, const FileAccess& files) {
    return {_browser_profiles(env, files), temp_folder(env, files.platform())};
}

}  // namespace velmora::tools
