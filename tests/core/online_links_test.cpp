// The downloads and assistance tables, the donation link setting, the e-mail
// copier's restore / save / paste rules and the assistance cards' geometry.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <set>

#include "core/app/constants.h"
#include "core/app/json_fwd.h"
#include "core/app/text_util.h"
#include "core/draw/shapes.h"
#include "core/net/url.h"
#include "core/online/assistance_drawing.h"
#include "core/online/emails.h"
#include "core/online/links.h"
#include "testing/fake_environment.h"

using namespace velmora;
using namespace velmora::online;

namespace {

// Every address the pages can open, with the name that labels it.
std::vector<std::pair<std::string, std::string>> every_address() {
    // Collects (label, address) pairs from the three tables in table order, so a failing check's
    // trace names the entry that broke.
    std::vector<std::pair<std::string, std::string>> all;
    for (const WebTool& tool : WEB_TOOLS) all.emplace_back(tool.name, tool.address);
    for (const RemoteTool& tool : REMOTE_TOOLS) all.emplace_back(tool.name, tool.address);
    for (const MakerProgram& program : MAKER_PROGRAMS) all.emplace_back(program.name, program.address);
    return all;
}

// Accepts only a hash followed by exactly six lowercase hex digits: "#3b82f6" passes, while
// "#3B82F6", "#fff" or a colour name fail.
bool hex_colour(std::string_view text) {
    if (text.size() != 7 || text[0] != '#') return false;
    return text.substr(1).find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

}  // namespace

// Every address from all three tables must split into a URL with the https scheme and a host
// containing a dot, and openable_url must accept it. A failed split stops the whole test there, so
// nothing below reads an empty result.
TEST(OnlineLinks, EveryAddressIsAnOpenableHttpsUrlWithAHost) {
    for (const auto& [name, address] : every_address()) {
        SCOPED_TRACE(name);
        const auto url = net::split_url(address);
        ASSERT_TRUE(url);
        EXPECT_EQ(url->scheme, "https");
        EXPECT_FALSE(url->host.empty());
        EXPECT_NE(url->host.find('.'), std::string::npos) << "a public host name";
        EXPECT_TRUE(openable_url(address));
    }
}

// Pins the downloads table position by position. The three arrays must line up with WEB_TOOLS
// index for index, so inserting or moving an entry means editing all three.
TEST(OnlineLinks, DownloadsTableOrderCategoriesAndColours) {
    const char* names[] = {
        "Bellquin", "Trindle", "Zorvik",    "Posmar",        "Firefox",       "LastPass",       "7-Zip",
        "",         "Steam",   "Discord",   "Opera",         "qBittorrent",   "WhatsApp",       "Thunderbird",
        "Gmail",    "ChatGPT", "Notepad++", "Google Chrome", "uBlock Origin", "Drivers NVIDIA", "Drivers AMD",
        ""};
    const char* categories[] = {"Kestrane · Windows",
                                "Kestrane · Windows",
                                "Kestrane · Windows",
                                "Kestrane · Windows",
                                "Essentiel",
                                "Sécurité",
                                "Essentiel",
                                "Gaming",
                                "Gaming",
                                "Gaming",
                                "Navigateur",
                                "Utilitaire",
                                "Message",
                                "Email",
                                "Email",
                                "IA",
                                "Utilitaire",
                                "Navigateur",
                                "Sécurité",
                                "Drivers",
                                "Drivers",
                                "DLL"};
    const char* colours[] = {"#3b82f6", "#3b82f6", "#3b82f6", "#3b82f6", "#3b82f6", "#22c55e", "#3b82f6", "#7c3aed",
                             "#7c3aed", "#7c3aed", "#d6a132", "#f59e0b", "#22c55e", "#38bdf8", "#ea4335", "#10b981",
                             "#f59e0b", "#f59e0b", "#22c55e", "#84cc16", "#64748b", "#22d3ee"};
    std::set<std::string> seen;
    for (std::size_t i = 0; i < WEB_TOOLS.size(); ++i) {
        const WebTool& tool = WEB_TOOLS[i];
        SCOPED_TRACE(i);
        // An empty expected name skips the name check. Entries 8 and 22 carry domain-like labels,
        // which are checked by their shape below instead.
        if (*names[i]) {
            EXPECT_STREQ(tool.name, names[i]);
        }
        EXPECT_STREQ(tool.category, categories[i]);
        EXPECT_STREQ(tool.color, colours[i]);
        // insert returns false for a repeat, so two entries with the same name fail here.
        EXPECT_TRUE(seen.insert(tool.name).second) << "names are unique";
    }
    // Entries 8 and 22 are named by their own web address: a domain name.
    for (std::size_t i : {7u, 21u}) {
        const std::string label = WEB_TOOLS[i].name;
        SCOPED_TRACE(label);
        EXPECT_NE(label.find('.'), std::string::npos);
        // After lowering, the label may hold only letters, digits, hyphens and dots, the
        // characters a host name is made of.
        EXPECT_EQ(lower_ascii(label).find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789-."), std::string::npos);
        // Building an https URL from the lowered label and getting the same host back shows the
        // label works unchanged as a host.
        const auto url = net::split_url("https://" + lower_ascii(label) + "/");
        ASSERT_TRUE(url);
        EXPECT_EQ(url->host, lower_ascii(label));
    }
    // The DLL site's entry opens that site's home page.
    EXPECT_EQ(net::split_url(WEB_TOOLS[21].address)->host, "www." + lower_ascii(WEB_TOOLS[21].name));
    // The maker's four programs open its own site, as do its program links.
    for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(net::split_url(WEB_TOOLS[i].address)->host, "www.kestrane.com");
}

// Remote tools are fixed at three entries with matching initials and colours. Each maker program
// must carry two non-empty descriptions that differ.
TEST(OnlineLinks, RemoteToolsAndMakerPrograms) {
    ASSERT_EQ(REMOTE_TOOLS.size(), 3u);
    const char* names[] = {"RustDesk", "TeamViewer", "Radmin"};
    const char* initials[] = {"RD", "TV", "RA"};
    const char* colours[] = {"#2563eb", "#0ea5e9", "#64748b"};
    for (std::size_t i = 0; i < REMOTE_TOOLS.size(); ++i) {
        EXPECT_STREQ(REMOTE_TOOLS[i].name, names[i]);
        EXPECT_STREQ(REMOTE_TOOLS[i].initials, initials[i]);
        EXPECT_STREQ(REMOTE_TOOLS[i].color, colours[i]);
    }
    // The first one is the pinned Windows installer itself.
    const std::string first = REMOTE_TOOLS[0].address;
    // size() - 4 would wrap on a shorter string and substr would throw, so the length is asserted
    // first.
    ASSERT_GT(first.size(), 4u);
    EXPECT_EQ(first.substr(first.size() - 4), ".exe");
    // The exact pinned file name is matched, so changing the pinned installer means changing this
    // line too.
    EXPECT_NE(first.find("/rustdesk-1.4.9-x86_64.exe"), std::string::npos);

    // MAKER_PROGRAMS is walked by its own size while names come from this five-entry array, so the
    // table's order must match it.
    const char* programs[] = {"Bellquin", "Zorvik", "Posmar", "Trindle", "Kestrane"};
    for (std::size_t i = 0; i < MAKER_PROGRAMS.size(); ++i) {
        SCOPED_TRACE(programs[i]);
        EXPECT_STREQ(MAKER_PROGRAMS[i].name, programs[i]);
        // Dereferencing each pointer checks that neither text is empty.
        EXPECT_TRUE(*MAKER_PROGRAMS[i].description_fr && *MAKER_PROGRAMS[i].description_en);
        // The two languages must differ, which catches an untranslated copy.
        EXPECT_STRNE(MAKER_PROGRAMS[i].description_fr, MAKER_PROGRAMS[i].description_en);
    }
    // Checks only the format of these literals; the table's values were already compared with them
    // above.
    for (const auto& colour : colours) EXPECT_TRUE(hex_colour(colour));
}

// Titles are picked by language code. The footer is a fixed name and version, then " | ", then
// CREDIT_LINE.
TEST(OnlineLinks, TitleAndFooter) {
    EXPECT_EQ(downloads_title("fr"), "Téléchargements officiels (à jour au 04/08/2026)");
    EXPECT_EQ(downloads_title("en"), "Official downloads (verified on 04/08/2026)");
    EXPECT_EQ(footer_text(), std::string("Velmora v1.11 | ") + CREDIT_LINE);
}

// The donation address comes from the variable DONATION_URL_VARIABLE. Whitespace around it is
// trimmed, and only an https address without inner spaces is returned. Unset, blank, http, script
// and file values all give an empty string.
TEST(OnlineLinks, DonationLinkIsAnHttpsSettingOrEmpty) {
    struct Case {
        std::optional<std::string> value;
        std::string expected;
    } cases[] = {
        {std::nullopt, ""},
        {"", ""},
        {"   ", ""},
        {"  https://www.paypal.me/kestrane \n", "https://www.paypal.me/kestrane"},
        {"http://www.paypal.me/kestrane", ""},
        {"javascript:alert(1)", ""},
        {"https://www.paypal.me/a b", ""},
        {"file:///C:/Windows/System32/calc.exe", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value.value_or("(unset)"));
        // A fresh fake environment per case keeps a variable set by one case from leaking into the
        // next.
        velmora::testing::FakeEnvironment env;
        if (c.value) env.vars[DONATION_URL_VARIABLE] = *c.value;
        EXPECT_EQ(paypal_donation_url(env), c.expected);
    }
}

// restore_emails reads only a JSON array; any other stored value gives no rows. Non-string items
// are skipped without using up a slot. Strings are kept exactly, spaces and case included, and at
// most nine are taken, so the last case skips three items and stops before "10".
TEST(EmailCopierRules, RestoreTakesTheFirstNineTextsAsStored) {
    struct Case {
        const char* stored;
        std::vector<std::string> rows;
    } cases[] = {
        {R"([])", {}},
        {R"(null)", {}},
        {R"("a@b.fr")", {}},
        {R"({"0": "a@b.fr"})", {}},
        {R"([1, "x@y.fr", null])", {"x@y.fr"}},
        {R"([" spaced@b.fr ", "A@B.FR", ""])", {" spaced@b.fr ", "A@B.FR", ""}},
        {R"(["1","2","3","4","5","6","7","8","9","10","11","12"])", {"1", "2", "3", "4", "5", "6", "7", "8", "9"}},
        {R"([true, ["n"], {"k": 1}, "1","2","3","4","5","6","7","8","9","10"])",
         {"1", "2", "3", "4", "5", "6", "7", "8", "9"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        // Json::parse throws on malformed text, so every stored case here must be valid JSON.
        EXPECT_EQ(restore_emails(Json::parse(c.stored)), c.rows);
    }
}

TEST(EmailCopierRules, SaveKeepsRowOrderDropsEmptiesAndExactRepeats) {
    struct Case {
        std::vector<std::string> values, saved;
    } cases[] = {
        {{}, {}},
        {{"", "", ""}, {}},
        {{"a@b.fr", "a@b.fr", "A@b.fr"}, {"a@b.fr", "A@b.fr"}},
        {{"z@b.fr", "", "a@b.fr", "z@b.fr"}, {"z@b.fr", "a@b.fr"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(emails_to_save(c.values), c.saved);
    }
}

// The cases show these rules. Whitespace is trimmed from both ends, including multi-byte spaces. A
// CR LF pair, a tab, a multi-byte separator or a run of control bytes each become one space, while
// spaces beside a line break stay, so " \n " gives three spaces. An invalid byte becomes the
// replacement character. The text is cut to EMAIL_FIELD_LIMIT code points.
TEST(EmailCopierRules, PastedTextIsTrimmedJoinedAndCut) {
    // At 400 bytes, well over the field limit, the cut is plain to see.
    const std::string long_local(400, 'a');
    struct Case {
        std::string pasted, cleaned;
    } cases[] = {
        {" a@b.fr \n", "a@b.fr"},
        {"\r\n\ta@b.fr\t\r\n", "a@b.fr"},
        {"\xC2\xA0"
         "a@b.fr"
         "\xE3\x80\x80",
         "a@b.fr"},
        {"a@b.fr\r\nc@d.fr", "a@b.fr c@d.fr"},
        {"a@b.fr\tc@d.fr", "a@b.fr c@d.fr"},
        {"a@b.fr \n c@d.fr", "a@b.fr   c@d.fr"},
        {"a\x01\x02\x1b"
         "b",
         "a b"},
        {"a\xE2\x80\xA8"
         "b",
         "a b"},
        {"a\xff"
         "b",
         "a\xEF\xBF\xBD"
         "b"},
        {"", ""},
        {" \n\t ", ""},
        {long_local, std::string(EMAIL_FIELD_LIMIT, 'a')},
        // Code points, not bytes: a cut never splits a character.
        {std::string(330, 'e') + "\xC3\xA9", std::string(EMAIL_FIELD_LIMIT, 'e')},
        {std::string(319, 'e') + "\xC3\xA9\xC3\xA9", std::string(319, 'e') + "\xC3\xA9"},
    };
    // The last two cases pin the limit at 320 code points. 319 'e' plus two two-byte characters
    // keeps exactly one of them: 320 characters in 321 bytes, where a byte cut would keep neither.
    for (const Case& c : cases) {
        // The trace shows at most 40 bytes, so the long cases stay readable.
        SCOPED_TRACE(c.pasted.substr(0, 40));
        EXPECT_EQ(clean_pasted_text(c.pasted), c.cleaned);
    }
}

// Every placeholder, including the first, which equals EXAMPLE_EMAIL, maps to the example address;
// any other text comes back unchanged.
TEST(EmailCopierRules, PlaceholdersFallBackToTheExample) {
    // One placeholder for each row.
    ASSERT_EQ(EMAIL_PLACEHOLDERS.size(), static_cast<std::size_t>(MAX_EMAIL_ROWS));
    EXPECT_STREQ(EMAIL_PLACEHOLDERS[0], EXAMPLE_EMAIL);
    for (const char* text : EMAIL_PLACEHOLDERS) EXPECT_EQ(placeholder_or_example(text), EXAMPLE_EMAIL);
    EXPECT_EQ(placeholder_or_example("moi@ici.example"), "moi@ici.example");
}

// At scale 4 the cup centred at (43, 47) has 58 squares, listed row by row. Its corner is (25,
// 23), so row r, column c starts at x 25 + 4c and y 23 + 4r: row 0, column 2 gives (33, 23) and
// row 6, column 2 gives (33, 47).
TEST(AssistanceDrawing, PixelCupAtScaleFour) {
    const auto cup = pixel_cup(43, 47, 4);
    ASSERT_EQ(cup.size(), 58u);
    const PixelSquare& first = cup.front();
    EXPECT_EQ(first.row, 0);
    EXPECT_EQ(first.column, 2);
    EXPECT_EQ(first.color, "#fde68a");
    EXPECT_DOUBLE_EQ(first.x1, 33);
    EXPECT_DOUBLE_EQ(first.y1, 23);
    EXPECT_DOUBLE_EQ(first.x2, 36);
    EXPECT_DOUBLE_EQ(first.y2, 26);
    // The white highlight (row 6, column 2) and the last square (row 11, column 6).
    const auto white = std::find_if(cup.begin(), cup.end(), [](const PixelSquare& s) { return s.color == "#ffffff"; });
    ASSERT_NE(white, cup.end());
    EXPECT_EQ(white->row, 6);
    EXPECT_EQ(white->column, 2);
    EXPECT_DOUBLE_EQ(white->x1, 33);
    EXPECT_DOUBLE_EQ(white->y1, 47);
    EXPECT_EQ(cup.back().row, 11);
    EXPECT_EQ(cup.back().column, 6);
    EXPECT_EQ(cup.back().color, "#fed7aa");
    // Each square is one unit narrower than the 4-unit step, so neighbours leave a one-unit gap at
    // this scale.
    for (const PixelSquare& s : cup) {
        EXPECT_DOUBLE_EQ(s.x2 - s.x1, 3);
        EXPECT_DOUBLE_EQ(s.y2 - s.y1, 3);
    }
}

// The corner is cx − 4.5·scale and cy − 6·scale, truncated toward zero rather than floored, so
// negative values move up. At (43, 47) with scale 4 that is 43 − 18 = 25 and 47 − 24 = 23.
TEST(AssistanceDrawing, PixelCupCornerIsCutTowardZero) {
    struct Case {
        double cx, cy;
        int scale;
        double left, top;
    } cases[] = {
        {43, 47, 4, 25, 23},    // the coffee badge
        {375, 45, 2, 366, 33},  // the donation button of a card drawn 520 wide
        {10.5, 0, 3, -3, -18},  // 10.5 - 13.5 = -3; 0 - 18 = -18
        {0.9, 5.9, 1, -3, -0},  // -3.6 cut to -3, -0.1 cut to 0
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cx);
        const auto cup = pixel_cup(c.cx, c.cy, c.scale);
        // Row 0, column 2 is the first square.
        EXPECT_DOUBLE_EQ(cup.front().x1, c.left + 2 * c.scale);
        EXPECT_DOUBLE_EQ(cup.front().y1, c.top);
    }
}

// coffee_badge(43, 46) puts outer.x1 at 43 − 30 and outer.y2 at 46 + 30, with the inner square 25
// from the centre. Its cup matches pixel_cup(43, 47, 4), first square included.
TEST(AssistanceDrawing, BadgeAndWidths) {
    const CoffeeBadge badge = coffee_badge(43, 46);
    EXPECT_DOUBLE_EQ(badge.outer.x1, 13);
    EXPECT_DOUBLE_EQ(badge.outer.y2, 76);
    EXPECT_DOUBLE_EQ(badge.inner.x1, 18);
    EXPECT_DOUBLE_EQ(badge.inner.y2, 71);
    EXPECT_DOUBLE_EQ(badge.bar.x1, 25);
    EXPECT_DOUBLE_EQ(badge.bar.y1, 64);
    EXPECT_DOUBLE_EQ(badge.bar.x2, 61);
    EXPECT_DOUBLE_EQ(badge.bar.y2, 67);
    // The badge's cup is the one centred one pixel lower.
    ASSERT_EQ(badge.cup.size(), 58u);
    EXPECT_DOUBLE_EQ(badge.cup.front().x1, 33);
    EXPECT_DOUBLE_EQ(badge.cup.front().y1, 23);

    struct Case {
        double canvas, card, row;
    } cases[] = {{0, 520, 440}, {400, 520, 440}, {480, 520, 480}, {520, 520, 520}, {900, 900, 900}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.canvas);
        EXPECT_DOUBLE_EQ(card_width(c.canvas), c.card);
        EXPECT_DOUBLE_EQ(link_row_width(c.canvas), c.row);
    }
    // On the minimum 520-wide card the remote button spans x 348 to 504, the same left edge as the
    // donation button on a card that wide.
    const Bounds button = remote_card_button(card_width(400));
    EXPECT_DOUBLE_EQ(button.x1, 348);
    EXPECT_DOUBLE_EQ(button.x2, 504);
    const Bounds donate = donation_button(520);
    EXPECT_DOUBLE_EQ(donate.x1, 348);
    EXPECT_DOUBLE_EQ(donate.y1, 29);
    EXPECT_DOUBLE_EQ(donate.y2, 61);
    // The wrap width grows with the card: 280 at 520 and 708 at 1000.
    EXPECT_DOUBLE_EQ(donation_text_wrap(520), 280);
    EXPECT_DOUBLE_EQ(donation_text_wrap(1000), 708);
}
