// The Linux inventory: desktop entries of the user and the machine, their
// icons, and version and publisher from the package database.
#include <gtest/gtest.h>

#include "core/app/platform.h"
#include "core/uninstaller/xdg_programs.h"
#include "testing/fake_environment.h"
#include "testing/fake_image_codec.h"
#include "testing/fake_launcher.h"

using namespace velmora;
using namespace velmora::uninstaller;
using velmora::testing::fake_png_size;
using velmora::testing::FakeEnvironment;
using velmora::testing::FakeImageCodec;
using velmora::testing::join_args;
using velmora::testing::ScriptedLauncher;
using velmora::testing::TempDir;
using velmora::testing::write_text;
namespace fs = std::filesystem;

namespace {

// Builds a minimal application entry, with any extra key lines appended after Name.
std::string entry(const std::string& name, const std::string& extra = "") {
    return "[Desktop Entry]\nType=Application\nName=" + name + "\n" + extra;
}

TEST(UninstallerXdg, ReadsTheDesktopEntryGroupOnly) {
    const auto e = parse_desktop_entry(
        "# comment\n[Desktop Entry]\r\nType=Application\r\nName = Text\\sEditor\\\\1\r\nName[fr]=Éditeur\r\n"
        "Icon=gvim\r\nNoDisplay=false\r\n[Desktop Action new]\nName=New window\nHidden=true\n");
    ASSERT_TRUE(e);
    EXPECT_EQ(e->type, "Application");
    EXPECT_EQ(e->name, "Text Editor\\1");
    EXPECT_EQ(e->icon, "gvim");
    EXPECT_FALSE(e->no_display);
    EXPECT_FALSE(e->hidden);
    EXPECT_TRUE(parse_desktop_entry(entry("X", "NoDisplay=true\n"))->no_display);
    EXPECT_TRUE(parse_desktop_entry(entry("X", "Hidden=true\n"))->hidden);
    // Text without a [Desktop Entry] group gives nothing.
    EXPECT_FALSE(parse_desktop_entry("[Other]\nName=x\n"));
    EXPECT_FALSE(parse_desktop_entry(""));
}

TEST(UninstallerXdg, ReadsThePackageDatabaseAnswers) {
    // Each file maps to the first package listed, with ":amd64" stripped. Diversion lines and "no
    // path found" lines are skipped.
    const auto owners = parse_dpkg_search(
        "vim-common: /usr/share/applications/vim.desktop\n"
        "libreoffice-core:amd64, libreoffice-common: /usr/share/applications/lo.desktop\n"
        "diversion by foo from: /usr/share/applications/div.desktop\n"
        "dpkg-query: no path found matching pattern /home/x.desktop\n");
    EXPECT_EQ(owners, (std::map<std::string, std::string>{{"/usr/share/applications/vim.desktop", "vim-common"},
                                                          {"/usr/share/applications/lo.desktop", "libreoffice-core"}}));
    // Lines are package, version and maintainer separated by tabs. The publisher is the maintainer
    // without the <...> part and is empty when the field is empty.
    const auto versions = parse_dpkg_show(
        "vim-common\t2:9.0.1378-2\tDebian Vim Maintainers <team+vim@tracker.debian.org>\n"
        "python3.11\t3.11.2-6\tMatthias Klose <doko@debian.org>\n"
        "nomaint\t1.0\t\n");
    ASSERT_EQ(versions.size(), 3u);
    EXPECT_EQ(versions.at("vim-common").version, "2:9.0.1378-2");
    EXPECT_EQ(versions.at("vim-common").publisher, "Debian Vim Maintainers");
    EXPECT_EQ(versions.at("python3.11").publisher, "Matthias Klose");
    EXPECT_EQ(versions.at("nomaint").publisher, "");
}

// A home with its own entries and two machine data folders.
struct UninstallerXdgMachine : ::testing::Test {
    TempDir dir;
    FakeEnvironment env;
    ScriptedLauncher launcher;
    FakeImageCodec codec;
    fs::path home = dir / "home", user = dir / "home" / ".local" / "share", first = dir / "usr-local-share",
             second = dir / "usr-share";

    void SetUp() override {
#ifdef _WIN32
        // Skipping here also skips the test body.
        GTEST_SKIP() << "XDG folder lists are colon-separated POSIX paths; this inventory is the Linux one";
#endif
        env.home_dir = home;
        // The relative middle entry is ignored, leaving first ahead of second.
        env.vars["XDG_DATA_DIRS"] = path_to_utf8(first) + ":relative/ignored:" + path_to_utf8(second);
        for (const fs::path& p : {user, first, second}) fs::create_directories(p / "applications");
    }
    // Parent folders are created so entries in subfolders such as kde/ can be written.
    void put(const fs::path& base, const std::string& file, const std::string& text) {
        fs::create_directories((base / "applications" / file).parent_path());
        write_text(base / "applications" / file, text);
    }
    std::vector<std::string> listed(const std::vector<ProgramRecord>& records) {
        std::vector<std::string> out;
        for (const auto& r : records) out.push_back(r.name + "|" + r.scope + "|" + r.key);
        return out;
    }
};

TEST_F(UninstallerXdgMachine, OneEntryPerIdTheUsersFirst) {
    put(user, "editor.desktop", entry("My Editor"));
    put(second, "editor.desktop", entry("Editor"));
    put(first, "browser.desktop", entry("Browser"));
    put(second, "browser.desktop", entry("Old Browser"));
    put(second, "kde/konsole.desktop", entry("Konsole"));
    put(second, "hidden.desktop", entry("Hidden", "NoDisplay=true\n"));
    put(user, "masked.desktop", entry("Masked", "Hidden=true\n"));
    put(second, "masked.desktop", entry("Masked App"));
    put(second, "link.desktop", "[Desktop Entry]\nType=Link\nName=Site\nURL=http://127.0.0.1/\n");
    put(second, "readme.txt", entry("Not an entry"));
    // The user's entry wins over the machine's, and the first data folder over the second.
    // kde/konsole.desktop gets the id kde-konsole.desktop. The NoDisplay entry, the Link entry and
    // the .txt file are left out. The user's Hidden entry also hides the machine's entry with the
    // same id.
    const auto records = XdgPrograms(env, launcher, &codec).inventory({});
    EXPECT_EQ(listed(records),
              (std::vector<std::string>{"Browser|Machine|browser.desktop", "Konsole|Machine|kde-konsole.desktop",
                                        "My Editor|Utilisateur|editor.desktop"}));
    for (const auto& r : records) EXPECT_EQ(r.kind, KIND_DESKTOP);
}

TEST_F(UninstallerXdgMachine, VersionsComeFromOneRunOfEachQuery) {
    put(user, "mine.desktop", entry("Mine"));
    put(second, "vim.desktop", entry("Vim"));
    put(second, "local.desktop", entry("Local build"));
    const std::string vim = path_to_utf8(second / "applications" / "vim.desktop");
    // The search exits with 1 yet its output is still used, giving vim-common for the one owned
    // file.
    launcher.when_contains("dpkg-query -S", {1, "vim-common: " + vim + "\n", ""});
    launcher.when_contains("dpkg-query -W", {0, "vim-common\t2:9.0\tDebian Vim Maintainers <team@x>\n", ""});
    const auto records = XdgPrograms(env, launcher, &codec).inventory({});
    // Records come in name order here (Local build, Mine, Vim), which is why Vim is at index 2.
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[2].name, "Vim");
    EXPECT_EQ(records[2].version, "2:9.0");
    EXPECT_EQ(records[2].publisher, "Debian Vim Maintainers");
    EXPECT_EQ(records[0].version, "");
    const auto calls = launcher.calls();
    ASSERT_EQ(calls.size(), 2u);
    // Only machine entries are asked about; the user's never belong to a package.
    EXPECT_EQ(calls[0].args.size(), 4u);
    EXPECT_EQ(join_args(calls[1].args), "dpkg-query -W -f=${Package}\t${Version}\t${Maintainer}\n vim-common");
}

TEST_F(UninstallerXdgMachine, WithoutThePackageToolEntriesAreStillListed) {
    put(second, "a.desktop", entry("Alpha"));
    // When the tool cannot be started, entries are still listed, just without versions.
    launcher.when("dpkg-query").launch_error = true;
    const auto records = XdgPrograms(env, launcher, &codec).inventory({});
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].version, "");
}

TEST_F(UninstallerXdgMachine, IconsComeFromThePathTheHicolorThemeOrThePixmaps) {
    fs::create_directories(second / "icons" / "hicolor" / "48x48" / "apps");
    fs::create_directories(second / "icons" / "hicolor" / "24x24" / "apps");
    fs::create_directories(second / "icons" / "hicolor" / "scalable" / "apps");
    fs::create_directories(second / "pixmaps");
    write_text(second / "icons" / "hicolor" / "48x48" / "apps" / "big.png", "IMG 48 48");
    write_text(second / "icons" / "hicolor" / "scalable" / "apps" / "big.svg", "IMG 64 64");
    write_text(second / "icons" / "hicolor" / "24x24" / "apps" / "exact.png", "IMG 24 24");
    write_text(second / "icons" / "hicolor" / "48x48" / "apps" / "exact.png", "IMG 48 48");
    write_text(second / "pixmaps" / "old.xpm", "IMG 32 16");
    write_text(dir / "own.png", "IMG 12 12");
    put(second, "big.desktop", entry("Big", "Icon=big\n"));
    put(second, "exact.desktop", entry("Exact", "Icon=exact\n"));
    put(second, "old.desktop", entry("Old", "Icon=old\n"));
    put(second, "own.desktop", entry("Own", "Icon=" + path_to_utf8(dir / "own.png") + "\n"));
    put(second, "none.desktop", entry("None", "Icon=missing-icon\n"));
    const XdgDirs dirs = xdg_dirs(env);
    // For a theme name, the 48x48 PNG comes before the scalable SVG, and 24x24 comes first when
    // present. A name containing path parts yields no candidate.
    EXPECT_EQ(icon_file_candidates("big", dirs),
              (std::vector<fs::path>{second / "icons" / "hicolor" / "48x48" / "apps" / "big.png",
                                     second / "icons" / "hicolor" / "scalable" / "apps" / "big.svg"}));
    EXPECT_EQ(icon_file_candidates("exact", dirs).front(),
              second / "icons" / "hicolor" / "24x24" / "apps" / "exact.png");
    EXPECT_TRUE(icon_file_candidates("../etc/passwd", dirs).empty());
    const auto records = XdgPrograms(env, launcher, &codec).inventory({});
    ASSERT_EQ(records.size(), 5u);
    std::map<std::string, std::string> sizes;
    for (const auto& r : records) sizes[r.name] = fake_png_size(r.icon_png);
    // Icons are scaled down to fit 24x24 with the aspect kept and are never enlarged. For example,
    // 32x16 becomes 24x12, 12x12 stays, and a missing icon gives empty data.
    EXPECT_EQ(sizes, (std::map<std::string, std::string>{
                         {"Big", "24x24"}, {"Exact", "24x24"}, {"None", ""}, {"Old", "24x12"}, {"Own", "12x12"}}));
}

TEST_F(UninstallerXdgMachine, DefaultFoldersFollowTheBaseDirectoryRules) {
    env.vars.clear();
    XdgDirs dirs = xdg_dirs(env);
    // With no variables set, the data home falls back under the home folder and the data folders
    // are /usr/local/share/ and /usr/share/.
    EXPECT_EQ(dirs.data_home, home / ".local" / "share");
    EXPECT_EQ(dirs.data_dirs, (std::vector<fs::path>{"/usr/local/share/", "/usr/share/"}));
    // A relative XDG_DATA_HOME is ignored, while an absolute one is used as given.
    env.vars["XDG_DATA_HOME"] = "relative";
    EXPECT_EQ(xdg_dirs(env).data_home, home / ".local" / "share");
    env.vars["XDG_DATA_HOME"] = path_to_utf8(dir / "data");
    EXPECT_EQ(xdg_dirs(env).data_home, dir / "data");
}

TEST_F(UninstallerXdgMachine, ChangesAreAWindowsMatter) {
    XdgPrograms programs(env, launcher, &codec);
    // This inventory only lists programs: uninstall throws WINDOWS_ONLY without launching
    // anything.
    EXPECT_FALSE(programs.manages_programs());
    try {
        programs.uninstall(ProgramRecord{}, {});
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), WINDOWS_ONLY);
    }
    EXPECT_EQ(launcher.call_count(), 0u);
}

}  // namespace
