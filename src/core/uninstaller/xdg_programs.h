#pragma once

// The programs of a Linux desktop's menus, read-only: the XDG desktop entries
// of the user and of the machine, their icons from the hicolor theme or the
// pixmaps folders, and version and publisher from the Debian package database.

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/uninstaller/program_icons.h"
#include "core/uninstaller/program_record.h"

namespace velmora {
class Environment;
class Launcher;
}  // namespace velmora

namespace velmora::uninstaller {

// The keys of a desktop entry's [Desktop Entry] group that the inventory uses.
struct DesktopEntry {
    std::string type;
    std::string name;
    std::string icon;
    bool no_display = false;
    bool hidden = false;
};

// None for a text without a [Desktop Entry] group. Localised keys (Name[fr])
// are left out; escapes (\s, \n, \t, \r, \\) are read.
std::optional<DesktopEntry> parse_desktop_entry(std::string_view text);

// `dpkg-query -S` output: the first package of each "pkg[, pkg...]: /path"
// line by path (architecture qualifiers dropped; diversion lines skipped).
std::map<std::string, std::string> parse_dpkg_search(std::string_view output);

struct PackageVersion {
    std::string version;
    std::string publisher;
};
// `dpkg-query -W -f='${Package}\t${Version}\t${Maintainer}\n'` output by
// package; the publisher is the maintainer without the mail address.
std::map<std::string, PackageVersion> parse_dpkg_show(std::string_view output);

// The XDG base folders: $XDG_DATA_HOME (else ~/.local/share) and
// $XDG_DATA_DIRS (else /usr/local/share and /usr/share); relative entries skipped.
struct XdgDirs {
    std::filesystem::path data_home;
    std::vector<std::filesystem::path> data_dirs;
    std::filesystem::path home;
};
XdgDirs xdg_dirs(const Environment& env);

// The files that may hold an icon named in a desktop entry, best first: an
// absolute path itself; else the hicolor theme's "apps" icons in ~/.icons and
// each data folder's icons (24 px first, then the sizes nearest to it, then
// scalable), then the pixmaps folders; PNG, SVG and XPM.
std::vector<std::filesystem::path> icon_file_candidates(std::string_view icon, const XdgDirs& dirs);

// The inventory source of Linux. Uninstalling is not offered here.
class XdgPrograms : public ProgramSource {
public:
    XdgPrograms(const Environment& env, Launcher& launcher, const ImageCodec* codec)
        : env(env), launcher(launcher), codec(codec) {}

    std::vector<ProgramRecord> inventory(const CancelToken& cancel) override;
    bool manages_programs() const override { return false; }
    int uninstall(const ProgramRecord& app, const CancelToken& cancel) override;

private:
    const Environment& env;
    Launcher& launcher;
    const ImageCodec* codec;
};

}  // namespace velmora::uninstaller
