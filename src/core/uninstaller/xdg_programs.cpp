/*
 * Builds the read-only Linux program list from XDG desktop entries. collect_entries walks the
 * user's applications folder first and then each data folder's, and a shared seen set lets the
 * first folder holding a desktop-file id decide it. Entries that are applications, shown and named
 * are kept. The machine ones go into one dpkg-query -S run to find their packages, whose versions
 * and maintainers come from one dpkg-query -W run. Each kept entry becomes a ProgramRecord whose
 * icon comes from the first candidate file the codec converts, and the list is sorted at the end;
 * uninstall always throws.
 */
#include "core/uninstaller/xdg_programs.h"

#include <algorithm>
#include <set>

#include "core/app/config.h"
#include "core/app/launcher.h"
#include "core/app/platform.h"
#include "core/app/text_util.h"
#include "core/uninstaller/inventory.h"

namespace velmora::uninstaller {

namespace fs = std::filesystem;

namespace {
// Upper bound in seconds for each of the two dpkg-query runs, passed as LaunchOptions::timeout.
constexpr double DPKG_TIMEOUT_S = 30;

// Reads desktop-entry escapes: "My\sApp" becomes "My App". A lone backslash at the very end is
// kept as is, and an unknown escape such as \q keeps both characters.
std::string unescape(std::string_view value) {
    std::string out;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] != '\\' || i + 1 == value.size()) {
            out.push_back(value[i]);
            continue;
        }
        // The pre-increment steps onto the escaped character, so the loop's own ++i resumes after
        // the pair.
        switch (value[++i]) {
            case 's':
                out.push_back(' ');
                break;
            case 'n':
                out.push_back('\n');
                break;
            case 't':
                out.push_back('\t');
                break;
            case 'r':
                out.push_back('\r');
                break;
            case '\\':
                out.push_back('\\');
                break;
            default:
                out.push_back('\\');
                out.push_back(value[i]);
        }
    }
    return out;
}

// Splits on '\n' and strips one trailing '\r' per line, so CRLF files parse like LF ones. A final
// newline adds no empty line, but blank lines in the middle stay as empty views; every view points
// into text, which must outlive the result.
std::vector<std::string_view> lines_of(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

// Cuts at the first ':', so "libfoo:amd64" becomes "libfoo"; a name without ':' is returned whole.
std::string without_architecture(std::string_view package) {
    return std::string(package.substr(0, package.find(':')));
}

// Splits a colon-separated variable, using the fallback when the variable is unset or empty, and
// keeps only absolute entries: "rel:/opt/share::/usr/share" yields /opt/share and /usr/share. An
// empty fallback with an empty variable yields no paths.
std::vector<fs::path> env_paths(const Environment& env, const char* name, const char* fallback) {
    const std::string text = env.get(name).value_or("");
    std::vector<fs::path> out;
    std::string_view rest = text.empty() ? std::string_view(fallback) : std::string_view(text);
    while (!rest.empty()) {
        const auto colon = rest.find(':');
        const fs::path entry = path_from_utf8(std::string(rest.substr(0, colon)));
        if (entry.is_absolute()) out.push_back(entry);
        if (colon == std::string_view::npos) break;
        rest.remove_prefix(colon + 1);
    }
    return out;
}

// One parsed desktop file: its desktop-file id, where it was read, and SCOPE_USER or SCOPE_MACHINE
// depending on the folder it came from.
struct FoundEntry {
    std::string id;
    fs::path file;
    DesktopEntry entry;
    const char* scope;
};

// Every desktop entry of one applications folder, with its desktop-file id
// (the path below the folder, '/' turned into '-').
void collect_entries(const fs::path& folder, const char* scope, std::set<std::string>& seen,
                     std::vector<FoundEntry>& out, const CancelToken& cancel) {
    // An error opening or walking the folder, a missing folder for example, ends the walk; files
    // found until then are still used.
    std::error_code ec;
    std::vector<fs::path> files;
    for (fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (it->path().extension() == ".desktop") files.push_back(it->path());
    }
    // Sorting fixes which of two files mapping to the same id wins, for example "a-b.desktop" and
    // "a/b.desktop", whatever order the directory listing gives.
    std::sort(files.begin(), files.end());
    for (const fs::path& file : files) {
        if (cancel.cancelled()) return;
        std::string id = path_to_utf8(file.lexically_relative(folder));
        std::replace(id.begin(), id.end(), '/', '-');
        // The first folder that has an id decides for it, even when that entry
        // hides it: a user's Hidden entry removes the machine's from the menus.
        if (!seen.insert(id).second) continue;
        // An unreadable or group-less file is skipped, but its id is already in seen, so a later
        // folder's file with that id stays shadowed.
        const Result<std::string> text = read_file(file);
        if (!text) continue;
        auto entry = parse_desktop_entry(*text);
        if (!entry) continue;
        out.push_back({std::move(id), file, std::move(*entry), scope});
    }
}

}  // namespace

// Reads keys only inside [Desktop Entry], ignores groups before it and stops at the first group
// after it. A repeated key overwrites the earlier value, and only the exact value "true" sets
// either flag.
std::optional<DesktopEntry> parse_desktop_entry(std::string_view text) {
    DesktopEntry entry;
    bool in_group = false, found = false;
    for (std::string_view line : lines_of(text)) {
        const std::string trimmed_line = trimmed(line);
        if (trimmed_line.empty() || trimmed_line[0] == '#') continue;
        if (trimmed_line[0] == '[') {
            in_group = trimmed_line == "[Desktop Entry]";
            // found stays true once the group was met, which is what lets the next header end the
            // loop.
            found = found || in_group;
            // Only the first group counts; later groups are actions.
            if (!in_group && found) break;
            continue;
        }
        if (!in_group) continue;
        const auto equals = trimmed_line.find('=');
        if (equals == std::string::npos) continue;
        // Key and value are both trimmed around the first '=', so "Name = Foo" reads as Name and
        // Foo; a localised key such as Name[fr] matches none of the names below.
        const std::string key = trimmed(std::string_view(trimmed_line).substr(0, equals));
        const std::string value = unescape(trimmed(std::string_view(trimmed_line).substr(equals + 1)));
        if (key == "Type")
            entry.type = value;
        else if (key == "Name")
            entry.name = value;
        else if (key == "Icon")
            entry.icon = value;
        else if (key == "NoDisplay")
            entry.no_display = value == "true";
        else if (key == "Hidden")
            entry.hidden = value == "true";
    }
    if (!found) return std::nullopt;
    return entry;
}

// Splits each line at the first ": /", so arch-qualified names like "pkg:amd64, other: /path" are
// not cut early, and the stored path starts at its '/'. When a path appears on two lines, emplace
// keeps the first line's package.
std::map<std::string, std::string> parse_dpkg_search(std::string_view output) {
    std::map<std::string, std::string> packages;
    for (std::string_view line : lines_of(output)) {
        // Diversion notices are dropped before the path split so they are never read as owner
        // lines.
        if (line.rfind("diversion by", 0) == 0 || line.rfind("local diversion", 0) == 0) continue;
        const auto separator = line.find(": /");
        if (separator == std::string_view::npos) continue;
        std::string_view names = line.substr(0, separator);
        const std::string first = trimmed(names.substr(0, names.find(',')));
        if (first.empty()) continue;
        packages.emplace(std::string(line.substr(separator + 2)), without_architecture(first));
    }
    return packages;
}

// Each line is package, tab, version, tab, maintainer. A line without a tab is skipped. A line
// without a second tab takes the rest as version and leaves the publisher empty. The publisher is
// the maintainer text before '<', trimmed, and a repeated package keeps its first line.
std::map<std::string, PackageVersion> parse_dpkg_show(std::string_view output) {
    std::map<std::string, PackageVersion> versions;
    for (std::string_view line : lines_of(output)) {
        const auto first_tab = line.find('\t');
        if (first_tab == std::string_view::npos) continue;
        const auto second_tab = line.find('\t', first_tab + 1);
        const std::string name = without_architecture(line.substr(0, first_tab));
        PackageVersion info;
        info.version = trimmed(line.substr(
            first_tab + 1, second_tab == std::string_view::npos ? std::string_view::npos : second_tab - first_tab - 1));
        if (second_tab != std::string_view::npos) {
            std::string_view maintainer = line.substr(second_tab + 1);
            info.publisher = trimmed(maintainer.substr(0, maintainer.find('<')));
        }
        if (!name.empty()) versions.emplace(name, std::move(info));
    }
    return versions;
}

// data_home falls back to home/.local/share when XDG_DATA_HOME is unset, empty or not absolute;
// the empty fallback makes env_paths return nothing then. Only the first entry of a multi-entry
// value is used.
XdgDirs xdg_dirs(const Environment& env) {
    XdgDirs dirs;
    dirs.home = env.home();
    const auto data_home = env_paths(env, "XDG_DATA_HOME", "");
    dirs.data_home = data_home.empty() ? dirs.home / ".local" / "share" : data_home.front();
    dirs.data_dirs = env_paths(env, "XDG_DATA_DIRS", "/usr/local/share/:/usr/share/");
    return dirs;
}

// Returns every existing regular file in search order, not just the first, so the caller can try
// the next when one fails to convert.
std::vector<fs::path> icon_file_candidates(std::string_view icon_in, const XdgDirs& dirs) {
    const std::string icon = trimmed(icon_in);
    std::vector<fs::path> found;
    if (icon.empty()) return found;
    std::error_code ec;
    auto add_if_file = [&](const fs::path& file) {
        if (fs::is_regular_file(file, ec)) found.push_back(file);
    };
    const fs::path given = path_from_utf8(icon);
    if (given.is_absolute()) {
        add_if_file(given);
        return found;
    }
    // A relative name containing '/' is never looked up in the theme or pixmaps folders.
    if (icon.find('/') != std::string::npos) return found;

    static constexpr const char* EXTENSIONS[] = {".png", ".svg", ".xpm"};
    static constexpr const char* SIZES[] = {"24x24", "32x32",   "22x22",   "48x48",   "16x16",   "64x64",
                                            "96x96", "128x128", "256x256", "512x512", "scalable"};
    // Theme bases go ~/.icons, data_home/icons, then each data dir's icons; under each base every
    // size is tried with each extension, so for "app" the first path checked is
    // hicolor/24x24/apps/app.png.
    std::vector<fs::path> icon_bases = {dirs.home / ".icons", dirs.data_home / "icons"};
    for (const fs::path& dir : dirs.data_dirs) icon_bases.push_back(dir / "icons");
    for (const fs::path& base : icon_bases) {
        const fs::path theme = base / "hicolor";
        if (!fs::is_directory(theme, ec)) continue;
        for (const char* size : SIZES) {
            for (const char* extension : EXTENSIONS)
                add_if_file(theme / size / "apps" / path_from_utf8(icon + extension));
        }
    }
    std::vector<fs::path> pixmaps;
    for (const fs::path& dir : dirs.data_dirs) pixmaps.push_back(dir / "pixmaps");
    // /usr/share/pixmaps is always searched, appended last when XDG_DATA_DIRS did not already
    // yield it.
    if (std::find(pixmaps.begin(), pixmaps.end(), fs::path("/usr/share/pixmaps")) == pixmaps.end())
        pixmaps.emplace_back("/usr/share/pixmaps");
    for (const fs::path& dir : pixmaps) {
        // Older entries name the file itself.
        if (given.has_extension()) add_if_file(dir / given);
        for (const char* extension : EXTENSIONS) add_if_file(dir / path_from_utf8(icon + extension));
    }
    return found;
}

std::vector<ProgramRecord> XdgPrograms::inventory(const CancelToken& cancel) {
    const XdgDirs dirs = xdg_dirs(env);
    std::set<std::string> seen;
    std::vector<FoundEntry> entries;
    // Both walks share seen and the user folder goes first, so a user's file with an id shadows
    // the machine's.
    collect_entries(dirs.data_home / "applications", SCOPE_USER, seen, entries, cancel);
    for (const fs::path& dir : dirs.data_dirs)
        collect_entries(dir / "applications", SCOPE_MACHINE, seen, entries, cancel);

    std::vector<FoundEntry> listed;
    // Hidden and NoDisplay entries are dropped here but already reserved their id during
    // collection.
    for (FoundEntry& found : entries) {
        const DesktopEntry& e = found.entry;
        if (e.type == "Application" && !e.no_display && !e.hidden && !e.name.empty())
            listed.push_back(std::move(found));
    }

    // One run each: which package installed each entry, then their versions.
    LaunchOptions options;
    options.stdout_mode = StreamMode::capture;
    options.stderr_mode = StreamMode::discard;
    options.timeout = DPKG_TIMEOUT_S;
    options.cancel = cancel;
    std::map<std::string, std::string> owners;
    std::map<std::string, PackageVersion> versions;
    std::vector<std::string> search = {"dpkg-query", "-S"};
    // Only machine entries are looked up, so user entries never get a version. With no machine
    // entry the command keeps its two arguments and is not run.
    for (const FoundEntry& found : listed) {
        if (std::string_view(found.scope) == SCOPE_MACHINE) search.push_back(path_to_utf8(found.file));
    }
    try {
        // Entries no package owns make the run end with status 1; the others are listed all the same.
        if (search.size() > 2) owners = parse_dpkg_search(launcher.run_hidden(search, options).out);
        std::set<std::string> packages;
        for (const auto& owner : owners) packages.insert(owner.second);
        // The version run is skipped when no owner was found or the cancel token fired, leaving
        // versions empty.
        if (!packages.empty() && !cancel.cancelled()) {
            std::vector<std::string> show = {"dpkg-query", "-W", "-f=${Package}\t${Version}\t${Maintainer}\n"};
            show.insert(show.end(), packages.begin(), packages.end());
            versions = parse_dpkg_show(launcher.run_hidden(show, options).out);
        }
    } catch (const LaunchCancelled&) {
        // Cancellation reaches the caller, while any other failure just leaves owners or versions
        // empty.
        throw;
    } catch (const std::exception&) {
        // Without dpkg (another distribution) the entries are listed without versions.
    }

    const ProgramIcons icons(codec, nullptr);
    std::vector<ProgramRecord> records;
    for (const FoundEntry& found : listed) {
        // A cancellation here discards the partial list and returns an empty one.
        if (cancel.cancelled()) return {};
        ProgramRecord record;
        record.name = found.entry.name;
        record.scope = found.scope;
        // hive reuses the scope text.
        record.hive = found.scope;
        record.kind = KIND_DESKTOP;
        record.icon = found.entry.icon;
        record.key = found.id;
        // Version and publisher are set only when the file has an owner and that package appears
        // in the version output; otherwise they keep their defaults.
        if (auto owner = owners.find(path_to_utf8(found.file)); owner != owners.end()) {
            if (auto info = versions.find(owner->second); info != versions.end()) {
                record.version = info->second.version;
                record.publisher = info->second.publisher;
            }
        }
        for (const fs::path& file : icon_file_candidates(found.entry.icon, dirs)) {
            // The first candidate whose converted result tests true becomes icon_png; otherwise
            // the next file is tried.
            if ((record.icon_png = icons.image_file_png(file))) break;
        }
        records.push_back(std::move(record));
    }
    sort_inventory(records);
    return records;
}

// Always throws WINDOWS_ONLY; this source also answers false to manages_programs().
int XdgPrograms::uninstall(const ProgramRecord&, const CancelToken&) {
    throw std::runtime_error(WINDOWS_ONLY);
}

}  // namespace velmora::uninstaller
