// The portable parts of the platform facades: the Desktop fallback, the XDG
// user-dirs reader, one-line text and the cancel token.
#include <gtest/gtest.h>

#include <thread>

#include "core/app/cancel.h"
#include "core/app/format.h"
#include "core/app/platform.h"
#include "testing/fake_environment.h"

namespace velmora {
namespace {

using velmora::testing::TempDir;

// desktop_fallback returns home/Desktop only when that exists as a folder, and otherwise home
// itself.
TEST(DesktopFallback, DesktopUnderHomeWhenItExistsElseHome) {
    TempDir home;
    EXPECT_EQ(desktop_fallback(home.path()), home.path());
    std::filesystem::create_directories(home / "Desktop");
    EXPECT_EQ(desktop_fallback(home.path()), home / "Desktop");
    // A file of that name is no folder.
    TempDir other;
    velmora::testing::write_text(other / "Desktop", "x");
    EXPECT_EQ(desktop_fallback(other.path()), other.path());
}

TEST(XdgUserDir, ReadsTheNamedFolder) {
    const std::filesystem::path home = path_from_utf8(
        "/home/lé"
        "a");
    struct Case {
        const char* what;
        std::string text;
        std::optional<std::filesystem::path> folder;
    };
    // A value counts only when it is double-quoted and either absolute or starting with $HOME/,
    // which home replaces. Backslash escapes a quote, # lines are skipped, and spaces around = and
    // CR LF line ends are tolerated. Any other form, or a missing key, gives nullopt.
    const Case cases[] = {
        {"home relative", "XDG_DOWNLOAD_DIR=\"$HOME/T\"\nXDG_DESKTOP_DIR=\"$HOME/Bureau\"\n", home / "Bureau"},
        {"absolute", "XDG_DESKTOP_DIR=\"/data/desk\"", path_from_utf8("/data/desk")},
        {"comments and blanks", "# XDG_DESKTOP_DIR=\"$HOME/No\"\n\n  XDG_DESKTOP_DIR = \"$HOME/Yes\"  \n",
         home / "Yes"},
        {"escaped quote", "XDG_DESKTOP_DIR=\"$HOME/a\\\"b\"", home / "a\"b"},
        {"accents", "XDG_DESKTOP_DIR=\"$HOME/Escritorio ñ\"", home / path_from_utf8("Escritorio ñ")},
        {"the home itself", "XDG_DESKTOP_DIR=\"$HOME/\"", home},
        {"CR LF lines", "XDG_DESKTOP_DIR=\"$HOME/Desk\"\r\n", home / "Desk"},
        {"missing", "XDG_MUSIC_DIR=\"$HOME/Music\"\n", std::nullopt},
        {"relative", "XDG_DESKTOP_DIR=\"Desktop\"", std::nullopt},
        {"unquoted", "XDG_DESKTOP_DIR=$HOME/Desktop", std::nullopt},
        {"unterminated", "XDG_DESKTOP_DIR=\"$HOME/Desktop", std::nullopt},
        {"not the home variable", "XDG_DESKTOP_DIR=\"$HOMEDIR/x\"", std::nullopt},
        {"empty", "", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(xdg_user_dir(c.text, "XDG_DESKTOP_DIR", home), c.folder);
    }
}

TEST(SingleLine, ControlsAndSeparatorsBecomeSpaces) {
    // Each control character, including NUL, DEL, NEL and the other C1 controls, becomes one
    // space, as do the line and paragraph separators, so "\r\n" becomes two spaces. A no-break
    // space is kept, and an invalid byte becomes the replacement character.
    const std::pair<std::string, std::string> cases[] = {
        {"plain été", "plain été"},
        {"a\r\nb\tc", "a  b c"},
        {std::string("nul\0end", 7), "nul end"},
        {"del\x7F"
         "x",
         "del x"},
        {"nel\xC2\x85"
         "x c1\xC2\x9F"
         "y nbsp\xC2\xA0"
         "z",
         "nel x c1 y nbsp\xC2\xA0"
         "z"},
        {"line\xE2\x80\xA8para\xE2\x80\xA9"
         "end •",
         "line para end •"},
        {"bad\xFF", "bad�"},
    };
    for (const auto& [in, out] : cases) {
        SCOPED_TRACE(in);
        EXPECT_EQ(single_line(in), out);
    }
}

TEST(CancelToken, CopiesShareOneFlagAndDefaultNeverCancels) {
    CancelToken none;
    // A default token has no shared flag, so cancel() on it does nothing.
    none.cancel();
    EXPECT_FALSE(none.can_cancel());
    EXPECT_FALSE(none.cancelled());

    // make() creates the shared flag, and every copy, even one captured by value in another
    // thread, sees the same cancel.
    CancelToken token = CancelToken::make();
    const CancelToken copy = token;
    EXPECT_TRUE(copy.can_cancel());
    EXPECT_FALSE(copy.cancelled());
    std::thread([token] { token.cancel(); }).join();
    EXPECT_TRUE(copy.cancelled());
    EXPECT_TRUE(token.cancelled());
}

}  // namespace
}  // namespace velmora
