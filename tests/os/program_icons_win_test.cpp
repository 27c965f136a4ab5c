// Icons from a program's resources (one with alpha, one with a mask only),
// and the package manifest read with XmlLite.
#include <gtest/gtest.h>
#include <windows.h>

#include "core/app/platform.h"
#include "os/win/program_icons.h"
#include "testing/fake_environment.h"
#include "testing/fake_image_codec.h"
#include "win_paths.h"

using namespace velmora;
using namespace velmora::uninstaller;
using velmora::testing::TempDir;
using velmora::testing::write_text;
namespace fs = std::filesystem;

namespace {

// The helper program, built beside the test binary, whose resources hold the test icons.
fs::path icons_program() {
    return velmora::testing::beside_test_program(L"velmora_test_icons.exe");
}

struct Rgba {
    int r, g, b, a;
};
// Pixels are 4 bytes each (r, g, b, a), in rows of width pixels. For example, (20, 3) in a 24-wide
// image starts at byte (3 * 24 + 20) * 4 = 368.
Rgba at(const RgbaImage& image, int x, int y) {
    const std::uint8_t* p = &image.pixels[(static_cast<std::size_t>(y) * image.width + x) * 4];
    return {p[0], p[1], p[2], p[3]};
}

TEST(ProgramIconWin, AnIconWithAlphaKeepsItsAlphaWithStraightColours) {
    // Icon index 0 is the one with an alpha channel.
    const auto image = os::win::make_native_icon_source()->extract(icons_program(), 0);
    ASSERT_TRUE(image);
    ASSERT_EQ(image->width, 24);
    ASSERT_EQ(image->height, 24);
    const Rgba opaque = at(*image, 20, 3);
    EXPECT_GE(opaque.r, 250);
    EXPECT_LE(opaque.g, 5);
    EXPECT_GE(opaque.a, 250);
    // Half alpha, drawn premultiplied by Windows and read back straight.
    const Rgba half = at(*image, 2, 3);
    EXPECT_NEAR(half.a, 128, 24);
    // Premultiplied red at half alpha would be near 128; 230 or more shows the colour was divided
    // back to straight.
    EXPECT_GE(half.r, 230);
    EXPECT_EQ(at(*image, 12, 20).a, 0);
}

TEST(ProgramIconWin, AnIconWithAMaskOnlyGetsItsAlphaFromTheMask) {
    // Icon index 1 has only a mask: alpha becomes 255 where the mask shows the pixel and 0
    // elsewhere.
    const auto image = os::win::make_native_icon_source()->extract(icons_program(), 1);
    ASSERT_TRUE(image);
    const Rgba visible = at(*image, 4, 12);
    EXPECT_EQ(visible.a, 255);
    EXPECT_GE(visible.g, 250);
    EXPECT_LE(visible.r, 5);
    EXPECT_EQ(at(*image, 20, 12).a, 0);
}

TEST(ProgramIconWin, NoIconGivesNothing) {
    TempDir dir;
    write_text(dir / "plain.txt", "no icon here");
    auto source = os::win::make_native_icon_source();
    // An index beyond the program's icons, a file with no icons, and a missing file all give an
    // empty result.
    EXPECT_FALSE(source->extract(icons_program(), 7));
    EXPECT_FALSE(source->extract(dir / "plain.txt", 0));
    EXPECT_FALSE(source->extract(dir / "missing.exe", 0));
}

TEST(ProgramIconWin, TheWholeRouteFromADisplayIconValue) {
    velmora::testing::FakeImageCodec codec;
    auto native = os::win::make_native_icon_source();
    ProgramIcons icons(&codec, native.get());
    const std::string program = path_to_utf8(icons_program());
    // Quoted path followed by ",1" selects icon 1; a bare path also yields a 24x24 image.
    // fake_png_size reads the size that the fake codec encoded.
    EXPECT_EQ(velmora::testing::fake_png_size(icons.icon_png("\"" + program + "\",1")), "24x24");
    EXPECT_EQ(velmora::testing::fake_png_size(icons.icon_png(program)), "24x24");
    // A space between the closing quote and the comma makes the value unusable, so nothing comes
    // back.
    EXPECT_FALSE(icons.icon_png("\"" + program + "\" ,1"));
}

TEST(ProgramIconWin, ManifestLogosComeInDocumentOrder) {
    TempDir dir;
    write_text(
        dir / "AppxManifest.xml",
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
        "<Package xmlns=\"http://schemas.microsoft.com/appx/manifest/foundation/windows10\" "
        "xmlns:uap=\"http://schemas.microsoft.com/appx/manifest/uap/windows10\">\n"
        "  <Properties><Logo>Assets\\StoreLogo.png</Logo></Properties>\n"
        "  <Applications><Application Id=\"App\">\n"
        "    <uap:VisualElements DisplayName=\"Jeu é\" Square150x150Logo=\"Assets\\Big.png\" "
        "Square44x44Logo=\"Assets\\Small.png\"/>\n"
        "    <uap:VisualElements Square150x150Logo=\"Assets\\Only150.png\"><uap:DefaultTile/></uap:VisualElements>\n"
        "  </Application></Applications>\n"
        "</Package>\n");
    const auto logos = os::win::make_appx_manifest_reader()->logos(dir / "AppxManifest.xml");
    ASSERT_TRUE(logos);
    // One logo per VisualElements, in document order: Square44x44Logo is taken over
    // Square150x150Logo when both are present, and the Properties Logo is not collected.
    EXPECT_EQ(*logos, (std::vector<std::string>{"Assets\\Small.png", "Assets\\Only150.png"}));
}

TEST(ProgramIconWin, ManifestsWithADocumentTypeOrBrokenXmlGiveNothing) {
    TempDir dir;
    write_text(dir / "dtd.xml",
               "<?xml version=\"1.0\"?>\n<!DOCTYPE Package [<!ENTITY logo \"Assets\\Evil.png\">]>\n"
               "<Package><VisualElements Square44x44Logo=\"&logo;\"/></Package>\n");
    write_text(dir / "broken.xml", "<Package><VisualElements Square44x44Logo=\"a.png\"></Package>");
    auto reader = os::win::make_appx_manifest_reader();
    // A manifest with a DOCTYPE is refused rather than having its entity expanded; unbalanced tags
    // and a missing file also give nothing.
    EXPECT_FALSE(reader->logos(dir / "dtd.xml"));
    EXPECT_FALSE(reader->logos(dir / "broken.xml"));
    EXPECT_FALSE(reader->logos(dir / "missing.xml"));
}

}  // namespace
