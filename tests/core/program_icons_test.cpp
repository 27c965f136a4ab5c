// Program icons: reading icon references, shrinking images, the route of each
// file kind, and the Store logo search.
#include <gtest/gtest.h>

#include <map>
#include <mutex>

#include "core/app/platform.h"
#include "core/registry/memory_registry.h"
#include "core/uninstaller/inventory.h"
#include "core/uninstaller/program_icons.h"
#include "testing/fake_environment.h"
#include "testing/fake_image_codec.h"
#include "testing/fake_launcher.h"

using namespace velmora;
using namespace velmora::uninstaller;
using velmora::testing::fake_png_size;
using velmora::testing::FakeImageCodec;
using velmora::testing::TempDir;
using velmora::testing::write_text;
namespace fs = std::filesystem;

namespace {

// The table fixes parse_icon_spec's rules. Surrounding quotes are dropped. A last comma followed
// by a signed decimal, which may start after a blank (",1", ", 2", ",-154"), becomes the index.
// With a "+" sign or trailing letters, the whole text stays the path and the index is 0. Commas
// inside the path stay. Outer blanks and CR/LF are trimmed. Empty or blank-only input gives
// nullopt.
TEST(ProgramIconSpec, ReadsPathsIndexesAndQuotes) {
    // parsed is nullopt for the specs that must be refused.
    struct Case {
        const char* spec;
        std::optional<IconSpec> parsed;
    };
    const Case cases[] = {
        {R"(C:\Apps\tool.exe)", IconSpec{R"(C:\Apps\tool.exe)", 0}},
        {R"(C:\Apps\tool.exe,1)", IconSpec{R"(C:\Apps\tool.exe)", 1}},
        {R"("C:\Apps\tool.exe",1)", IconSpec{R"(C:\Apps\tool.exe)", 1}},
        {R"("C:\Apps\tool.exe")", IconSpec{R"(C:\Apps\tool.exe)", 0}},
        // The path keeps its closing quote and the blank: no such file.
        {R"("C:\Apps\tool.exe" ,1)", IconSpec{R"(C:\Apps\tool.exe" )", 1}},
        {R"(C:\Windows\system32\shell32.dll,-154)", IconSpec{R"(C:\Windows\system32\shell32.dll)", -154}},
        {R"(C:\Apps\tool.exe, 2)", IconSpec{R"(C:\Apps\tool.exe)", 2}},
        {R"(C:\A,B\tool.exe)", IconSpec{R"(C:\A,B\tool.exe)", 0}},
        {R"(C:\A,B\tool.exe,3)", IconSpec{R"(C:\A,B\tool.exe)", 3}},
        {R"(C:\Apps\tool.exe,+1)", IconSpec{R"(C:\Apps\tool.exe,+1)", 0}},
        {R"(C:\Apps\tool.exe,1a)", IconSpec{R"(C:\Apps\tool.exe,1a)", 0}},
        {R"(""C:\Apps\tool.exe"")", IconSpec{R"(C:\Apps\tool.exe)", 0}},
        {"  C:\\Apps\\tool.exe,0 \r\n", IconSpec{R"(C:\Apps\tool.exe)", 0}},
        {"", std::nullopt},
        {"   ", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.spec);
        EXPECT_EQ(parse_icon_spec(c.spec), c.parsed);
    }
}

// fit_within scales the longer side to the limit and the other side in proportion, and never
// enlarges. For 256x128 with limit 24 the factor is 24/256, giving 24x12. 30x10 gives 24x8. 1x1000
// gives 1x24, so the short side does not fall to 0.
TEST(ProgramIconImage, ShrinksIntoTheSquareKeepingProportions) {
    const std::pair<std::pair<int, int>, std::pair<int, int>> cases[] = {
        {{256, 128}, {24, 12}}, {{16, 16}, {16, 16}}, {{24, 24}, {24, 24}}, {{48, 48}, {24, 24}},
        {{30, 10}, {24, 8}},    {{1, 1000}, {1, 24}}, {{10, 30}, {8, 24}},
    };
    for (const auto& [in, out] : cases) {
        SCOPED_TRACE(std::to_string(in.first) + "x" + std::to_string(in.second));
        EXPECT_EQ(fit_within(in.first, in.second, 24), out);
    }
}

TEST(ProgramIconImage, TransparentPixelsLendNoColour) {
    // Opaque white beside transparent black, averaged: white at half alpha, not grey.
    const RgbaImage pair{2, 1, {255, 255, 255, 255, 0, 0, 0, 0}};
    // Two pixels into one: alpha (255 + 0) / 2 rounds to 128. The colour is averaged only over the
    // opaque pixel, so it stays 255 rather than 128.
    const RgbaImage one = shrink_to_fit(pair, 1);
    ASSERT_EQ(one.width, 1);
    ASSERT_EQ(one.height, 1);
    EXPECT_EQ(one.pixels, (std::vector<std::uint8_t>{255, 255, 255, 128}));
    // 1.5 source columns per target column: coverage weighs in.
    const RgbaImage three{3, 1, {0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 0, 0}};
    const RgbaImage two = shrink_to_fit(three, 2);
    ASSERT_EQ(two.width, 2);
    EXPECT_EQ(two.pixels, (std::vector<std::uint8_t>{0, 0, 255, 255, 0, 0, 255, 85}));
    // An image that fits is left as it is.
    EXPECT_EQ(shrink_to_fit(three, 24).pixels, three.pixels);
}

// Records what the icon route asks of the native source.
class RecordingNativeIcons : public NativeIconSource {
public:
    // The lock and the list are mutable so that the const extract can record each call. The lock
    // keeps concurrent calls from racing on the list.
    mutable std::mutex lock;
    mutable std::vector<std::pair<std::string, int>> asked;
    // Every extract call returns this value. Leaving it empty makes the native route fail.
    std::optional<RgbaImage> answer;
    // Each call records the UTF-8 path and the index before answering, so tests can check both
    // what was asked and in what order.
    std::optional<RgbaImage> extract(const fs::path& file, int index) const override {
        std::lock_guard<std::mutex> g(lock);
        asked.emplace_back(path_to_utf8(file), index);
        return answer;
    }
};

// Each test gets a fresh temporary directory. icons routes image files to codec and other files to
// native. at() gives the UTF-8 path of a name inside dir.
struct ProgramIconFiles : ::testing::Test {
    TempDir dir;
    FakeImageCodec codec;
    RecordingNativeIcons native;
    // Members are built in declaration order, so codec and native exist before icons takes their
    // addresses.
    ProgramIcons icons{&codec, &native};
    std::string at(const char* name) { return path_to_utf8(dir / name); }
};

// .png, .ico and .jpg files are decoded through the codec and shrunk to 24. Content that does not
// decode gives an empty result, and the native source is never asked.
TEST_F(ProgramIconFiles, ImageFilesGoThroughTheCodec) {
    write_text(dir / "wide.png", "IMG 256 128");
    write_text(dir / "small.ico", "IMG 16 16");
    write_text(dir / "photo.jpg", "IMG 100 50");
    write_text(dir / "broken.png", "not an image");
    EXPECT_EQ(fake_png_size(icons.icon_png(at("wide.png"))), "24x12");
    EXPECT_EQ(fake_png_size(icons.icon_png(at("small.ico"))), "16x16");
    // The index ",5" has no effect on an image file: the 100x50 photo still becomes 24x12.
    EXPECT_EQ(fake_png_size(icons.icon_png("\"" + at("photo.jpg") + "\",5")), "24x12");
    EXPECT_FALSE(icons.icon_png(at("broken.png")));
    EXPECT_TRUE(native.asked.empty());
}

// .exe, .jpeg and .bmp files go to the native source with their parsed index, even when the
// content would decode as an image. A spec without an index asks for index 0.
TEST_F(ProgramIconFiles, OtherFilesGoToTheNativeSourceWithTheirIndex) {
    write_text(dir / "tool.exe", "MZ");
    write_text(dir / "photo.jpeg", "IMG 10 10");
    write_text(dir / "art.bmp", "IMG 10 10");
    // A 24x24 answer is already at the limit, so it passes through unscaled.
    native.answer = RgbaImage{24, 24, std::vector<std::uint8_t>(24 * 24 * 4, 7)};
    EXPECT_EQ(fake_png_size(icons.icon_png(at("tool.exe") + ",1")), "24x24");
    EXPECT_EQ(fake_png_size(icons.icon_png("\"" + at("tool.exe") + "\",-154")), "24x24");
    native.answer.reset();
    EXPECT_FALSE(icons.icon_png(at("photo.jpeg")));
    EXPECT_FALSE(icons.icon_png(at("art.bmp")));
    const std::vector<std::pair<std::string, int>> expected = {
        {at("tool.exe"), 1}, {at("tool.exe"), -154}, {at("photo.jpeg"), 0}, {at("art.bmp"), 0}};
    EXPECT_EQ(native.asked, expected);
}

TEST_F(ProgramIconFiles, MissingRemoteAndQuotedBlankPathsTouchNothing) {
    write_text(dir / "tool.exe", "MZ");
    for (const std::string& spec :
         {at("missing.exe"), "\"" + at("tool.exe") + "\" ,1", std::string(""),
          std::string(R"(\\server\share\tool.exe,0)"), std::string(R"(\\?\C:\tool.exe)"), at("")}) {
        SCOPED_TRACE(spec);
        EXPECT_FALSE(icons.icon_png(spec));
    }
    EXPECT_TRUE(native.asked.empty());
}

// A file one byte over MAX_IMAGE_FILE_BYTES is refused even though it starts with text the codec
// would read as 10x10.
TEST_F(ProgramIconFiles, OversizedImageFilesAreNotRead) {
    std::string big = "IMG 10 10";
    big.resize(MAX_IMAGE_FILE_BYTES + 1, ' ');
    write_text(dir / "huge.png", big);
    EXPECT_FALSE(icons.icon_png(at("huge.png")));
}

// Manifests as a reader would give them, by file.
class FakeManifests : public AppxManifestReader {
public:
    // Declared logo names keyed by manifest path. A path with no entry gives nullopt, as an
    // unreadable manifest would.
    std::map<fs::path, std::vector<std::string>> logos_by_file;
    // The lookup compares paths exactly, so tests key entries by package / "AppxManifest.xml" in
    // that exact form.
    std::optional<std::vector<std::string>> logos(const fs::path& manifest) const override {
        auto found = logos_by_file.find(manifest);
        if (found == logos_by_file.end()) return std::nullopt;
        return found->second;
    }
};

// Adds a package folder under a WindowsApps directory inside dir.
struct ProgramIconStoreLogos : ProgramIconFiles {
    fs::path package = dir / "WindowsApps" / "Maker.Game_1.0_x64__abc";
    FakeManifests manifests;
    // SetUp runs after the base fixture's members are built, so dir already exists when Assets is
    // created.
    void SetUp() override { fs::create_directories(package / "Assets"); }
};

// The declared Assets\Square44x44Logo.png is missing, so find_store_logo picks the targetsize-24
// variant ahead of the scale-100 one. store_logo_png reads the manifest, resolves the name the
// same way and decodes the file to 24x24.
TEST_F(ProgramIconStoreLogos, FindsTheTargetSizeVariantOfAMissingLogo) {
    write_text(package / "Assets" / "Square44x44Logo.scale-100.png", "IMG 44 44");
    write_text(package / "Assets" / "Square44x44Logo.targetsize-24_altform-unplated.png", "IMG 24 24");
    EXPECT_EQ(find_store_logo(package, R"(Assets\Square44x44Logo.png)"),
              package / "Assets" / "Square44x44Logo.targetsize-24_altform-unplated.png");
    manifests.logos_by_file[package / "AppxManifest.xml"] = {R"(Assets\Square44x44Logo.png)"};
    EXPECT_EQ(fake_png_size(store_logo_png(package, manifests, icons)), "24x24");
}

// Variant suffixes match whatever their case (SCALE-200.PNG). store_logo_png tries the declared
// logos in order and uses the first one that resolves. A folder with no manifest entry gives
// nothing.
TEST_F(ProgramIconStoreLogos, FallsBackToScaleVariantsThenToLaterElements) {
    write_text(package / "Assets" / "Wide.SCALE-200.PNG", "IMG 88 88");
    EXPECT_EQ(find_store_logo(package, R"(Assets\Wide.png)"), package / "Assets" / "Wide.SCALE-200.PNG");
    write_text(package / "Assets" / "Real.png", "IMG 50 50");
    // The first element yields nothing; the second does.
    manifests.logos_by_file[package / "AppxManifest.xml"] = {R"(Assets\Nothing.png)", R"(Assets\Real.png)"};
    EXPECT_EQ(fake_png_size(store_logo_png(package, manifests, icons)), "24x24");
    EXPECT_FALSE(store_logo_png(dir / "NoManifest", manifests, icons));
}

// find_store_logo refuses parent-folder escapes, absolute paths, server shares and an empty name,
// even though secret.png and outside.png exist. It also refuses a link inside Assets that points
// outside the package.
TEST_F(ProgramIconStoreLogos, LogosStayInsideThePackageFolder) {
    write_text(dir / "WindowsApps" / "secret.png", "IMG 10 10");
    write_text(dir / "outside.png", "IMG 10 10");
    for (const std::string& declared :
         {std::string(R"(..\secret.png)"), std::string(R"(Assets\..\..\secret.png)"), path_to_utf8(dir / "outside.png"),
          std::string(R"(\\server\share\logo.png)"), std::string("")}) {
        SCOPED_TRACE(declared);
        EXPECT_FALSE(find_store_logo(package, declared));
    }
    std::error_code ec;
    fs::create_symlink(dir / "outside.png", package / "Assets" / "Linked.png", ec);
    // Making a link can fail for lack of rights. The test is then skipped rather than failed, so
    // that last check runs only where links can be made.
    if (ec) GTEST_SKIP() << "symbolic links cannot be made here: " << ec.message();
    EXPECT_FALSE(find_store_logo(package, R"(Assets\Linked.png)"));
}

// The launcher answers the powershell.exe call with JSON that names the package location.
// inventory turns it into one record, reads the manifest logo and shrinks it from 150 to 24,
// without asking the native source.
TEST_F(ProgramIconStoreLogos, TheInventoryGivesStorePackagesTheirLogo) {
    write_text(package / "Assets" / "Square150x150Logo.png", "IMG 150 150");
    manifests.logos_by_file[package / "AppxManifest.xml"] = {R"(Assets\Square150x150Logo.png)"};
    MemoryRegistry registry;
    velmora::testing::ScriptedLauncher launcher;
    const std::string location = path_to_utf8(package);
    std::string escaped;
    // Backslashes are doubled so the location stays a valid JSON string literal.
    for (char c : location) escaped += c == '\\' ? std::string("\\\\") : std::string(1, c);
    launcher.when("powershell.exe", {0, R"({"Name":"Game","InstallLocation":")" + escaped + R"("})", ""});
    velmora::testing::FakeEnvironment env;
    WindowsPrograms programs({registry, launcher, env, &codec, &native, &manifests, {}});
    const auto records = programs.inventory({});
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(fake_png_size(records[0].icon_png), "24x24");
    EXPECT_TRUE(native.asked.empty());
}

}  // namespace
