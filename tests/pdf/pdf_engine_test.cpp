// The qpdf engine on generated documents: what each operation writes, what it refuses,
// and that a failed or cancelled write leaves the target and the sources as they were.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "core/app/platform.h"
#include "core/tools/pdf_tools.h"
#include "pdf/engine_factory.h"
#include "pdf/pdf_fixtures.h"
#include "testing/fake_environment.h"

using namespace velmora;
using namespace velmora::tools;
namespace fx = velmora::testing::pdf;
namespace fs = std::filesystem;

namespace {

// Collects each page's read-back text in page order, so a whole document can be compared with one
// list.
std::vector<std::string> texts(const std::vector<fx::PageView>& pages) {
    std::vector<std::string> out;
    for (const auto& page : pages) out.push_back(page.text);
    return out;
}

// Builds the text that read_pages recovers from a fixture page. The fixture writes "(A) Tj (Page
// 2) Tj" for tag "A", and read_pages joins the shown strings with a space, so labels({2}, "A")
// gives {"A Page 2"}. With no tag, labels({1, 4}) gives {"Page 1", "Page 4"}.
std::vector<std::string> labels(const std::vector<int>& numbers, const std::string& tag = "") {
    std::vector<std::string> out;
    for (int n : numbers) out.push_back((tag.empty() ? "" : tag + " ") + "Page " + std::to_string(n));
    return out;
}

// Each test gets its own temporary folder and a fresh engine from the factory, so listings and
// outputs never mix between tests.
class PdfEngineTest : public ::testing::Test {
protected:
    velmora::testing::TempDir dir;
    std::shared_ptr<PdfEngine> engine = pdf::make_pdf_engine();

    // Writes the generated bytes under the test folder and returns the UTF-8 path that the engine
    // takes.
    std::string make(const std::string& name, const fx::Fixture& fixture) { return put(name, fx::raw_pdf(fixture)); }
    std::string put(const std::string& name, const std::string& bytes) {
        fx::write_bytes(dir / name, bytes);
        return path_to_utf8(dir / name);
    }
    // Only names a path in the folder and never creates the file, so a refused write can be
    // checked by its absence.
    std::string out(const std::string& name = "out.pdf") const { return path_to_utf8(dir / name); }

    // Names in the folder, to see that no temporary file is left behind.
    std::vector<std::string> listing() const {
        std::vector<std::string> names;
        // directory_iterator gives no fixed order, so the names are sorted before they are
        // compared with sorted literal lists.
        for (const auto& entry : fs::directory_iterator(dir.path())) names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    // The plan's sources written as the window does it.
    PdfWriteResult run(const PdfPlan& plan, const std::string& target) {
        // Passes only the plan's sources and compress flag to the engine.
        return engine->write(plan.sources, target, plan.compress);
    }
    PdfPlan extract(const std::string& path, const char* pages) {
        // Counts the pages first and hands that count to plan_extract. Both dereferences assume
        // the source is readable and the range is accepted.
        return *plan_extract({path}, pages, *engine->page_count(path).pages);
    }
};

}  // namespace

// From 10 pages, "1-3,5,8" keeps pages 1, 2, 3, 5 and 8. Deleting "2,4-6" removes four pages and
// leaves 1, 3, 7, 8, 9 and 10.
TEST_F(PdfEngineTest, ExtractAndDeletePicksTheListedPages) {
    const std::string ten = make("ten.pdf", {.pages = 10});
    ASSERT_TRUE(engine->available());
    ASSERT_EQ(engine->page_count(ten).pages, 10);

    const PdfWriteResult extracted = run(extract(ten, "1-3,5,8"), out("extract.pdf"));
    ASSERT_TRUE(extracted.ok()) << extracted.error;
    EXPECT_TRUE(extracted.warnings.empty());
    EXPECT_EQ(texts(fx::read_pages(dir / "extract.pdf")), labels({1, 2, 3, 5, 8}));

    // plan_delete takes the page count directly instead of asking the engine.
    const PdfWriteResult deleted = run(*plan_delete({ten}, "2,4-6", 10), out("delete.pdf"));
    ASSERT_TRUE(deleted.ok()) << deleted.error;
    EXPECT_EQ(texts(fx::read_pages(dir / "delete.pdf")), labels({1, 3, 7, 8, 9, 10}));
}

TEST_F(PdfEngineTest, MergeKeepsListOrderAndLeavesTheSourcesUntouched) {
    const std::string a = make("a.pdf", {.pages = 3, .tag = "A"});
    const std::string b = make("b.pdf", {.pages = 2, .tag = "B"});
    // The sources' bytes are captured before the merge, so the checks below prove they are
    // unchanged byte for byte.
    const std::string a_bytes = fx::read_bytes(a), b_bytes = fx::read_bytes(b);

    const PdfWriteResult result = run(plan_merge({a, b}), out());
    ASSERT_TRUE(result.ok()) << result.error;
    std::vector<std::string> expected = labels({1, 2, 3}, "A");
    for (const auto& label : labels({1, 2}, "B")) expected.push_back(label);
    EXPECT_EQ(texts(fx::read_pages(dir / "out.pdf")), expected);
    EXPECT_EQ(fx::read_bytes(a), a_bytes);
    EXPECT_EQ(fx::read_bytes(b), b_bytes);

    // Swapping the list order must put b's first page at the front.
    const PdfWriteResult reversed = run(plan_merge({b, a}), out("reversed.pdf"));
    ASSERT_TRUE(reversed.ok()) << reversed.error;
    EXPECT_EQ(texts(fx::read_pages(dir / "reversed.pdf")).front(), "B Page 1");
}

// The inherited fixture puts MediaBox and Resources only on the Pages root. read_pages reads these
// keys from the page dictionary itself, so this passes only if the engine writes them onto the
// copied page.
TEST_F(PdfEngineTest, InheritedMediaBoxAndResourcesReachTheCopiedPage) {
    const std::string inherited = make("inherited.pdf", {.pages = 3, .inherited = true});
    const PdfWriteResult result = run(extract(inherited, "2"), out());
    ASSERT_TRUE(result.ok()) << result.error;
    const auto pages = fx::read_pages(dir / "out.pdf");
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0].text, "Page 2");
    EXPECT_EQ(pages[0].media_box, (std::vector<double>{0, 0, 300, 400}));
    EXPECT_EQ(pages[0].font, "/Courier");
}

// The fixture's one widget sits on page 1. Extracting page 1 must keep the field, and extracting
// page 2 must bring no field with it.
TEST_F(PdfEngineTest, FormFieldsStayLinkedToTheirCopiedPage) {
    const std::string form = make("form.pdf", {.pages = 2, .form_field = true});
    const PdfWriteResult result = run(extract(form, "1"), out());
    ASSERT_TRUE(result.ok()) << result.error;
    EXPECT_EQ(fx::form_field_count(dir / "out.pdf"), 1);
    const PdfWriteResult without = run(extract(form, "2"), out("page2.pdf"));
    ASSERT_TRUE(without.ok()) << without.error;
    EXPECT_EQ(fx::form_field_count(dir / "page2.pdf"), 0);
}

// Each page has three content streams behind about 3000 bytes of repetitive line drawing. After
// compressing, every page must have one /FlateDecode stream with the same text, and the file must
// be less than a third of the source's size.
TEST_F(PdfEngineTest, CompressJoinsContentStreamsIntoOneFlateStream) {
    const std::string streams = make("streams.pdf", {.pages = 4, .streams_per_page = 3, .filler = 3000});
    const auto before = fx::read_pages(streams);
    ASSERT_EQ(before.front().content_streams, 3);

    const PdfWriteResult result = run(*plan_compress({streams}), out());
    ASSERT_TRUE(result.ok()) << result.error;
    EXPECT_TRUE(result.warnings.empty());
    const auto after = fx::read_pages(dir / "out.pdf");
    ASSERT_EQ(after.size(), before.size());
    for (std::size_t i = 0; i < after.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(after[i].content_streams, 1);
        EXPECT_EQ(after[i].filters, (std::vector<std::string>{"/FlateDecode"}));
        EXPECT_EQ(after[i].text, before[i].text);
    }
    EXPECT_LT(fs::file_size(dir / "out.pdf") * 3, fs::file_size(streams));
}

// Page 2 of this fixture has a single stream that claims /FlateDecode but does not hold deflate
// data. Compressing must copy it as it was, still carrying its filter, and report a warning, while
// the other pages are still joined.
TEST_F(PdfEngineTest, CompressKeepsUndecodableContentAsItWas) {
    const std::string damaged = make("damaged.pdf", {.pages = 3, .streams_per_page = 2, .corrupt_flate_page = 2});
    // raw_contents is the first stream's undecoded bytes, so the garbage can be compared exactly
    // after the write.
    const std::string garbage = fx::read_pages(damaged)[1].raw_contents;

    const PdfWriteResult result = run(*plan_compress({damaged}), out());
    ASSERT_TRUE(result.ok()) << result.error;
    EXPECT_FALSE(result.warnings.empty()) << "the kept page is reported";
    const auto pages = fx::read_pages(dir / "out.pdf");
    ASSERT_EQ(pages.size(), 3u);
    EXPECT_EQ(pages[0].text, "Page 1");
    EXPECT_EQ(pages[0].content_streams, 1);
    EXPECT_EQ(pages[1].raw_contents, garbage);
    EXPECT_EQ(pages[1].filters, (std::vector<std::string>{"/FlateDecode"}));
    EXPECT_EQ(pages[2].text, "Page 3");
}

// Each case damages a 4-page document differently, and extracting pages 1 and 4 must still work.
// The status text must then carry the note about the repaired source.
TEST_F(PdfEngineTest, DamagedSourcesAreRepairedAndSaySo) {
    const std::string pdf = fx::raw_pdf({.pages = 4});
    struct Case {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"bad-xref.pdf", fx::with_bad_xref(pdf)},
        // The end lost: no startxref, no %%EOF; qpdf finds the objects and the trailer.
        {"truncated.pdf", fx::truncated(pdf, pdf.rfind("startxref"))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string source = put(c.name, c.bytes);
        const std::string target = out(std::string("from-") + c.name);
        const PdfWriteResult result = run(extract(source, "1,4"), target);
        ASSERT_TRUE(result.ok()) << result.error;
        EXPECT_EQ(texts(fx::read_pages(target)), labels({1, 4}));
        ASSERT_FALSE(result.warnings.empty());
        EXPECT_NE(created_status(target, result.warnings.size()).find("(document d'origine réparé, "),
                  std::string::npos);
    }
}

// The cases are a text file, an empty file, a page tree whose Kids list holds the Pages node
// itself, and a file cut just before its cross-reference table.
TEST_F(PdfEngineTest, UnreadableSourcesFailWithTheEngineMessageAndWriteNothing) {
    struct Case {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"text.pdf", "This is a letter, not a PDF document.\n"},
        {"empty.pdf", ""},
        {"loop.pdf", fx::raw_pdf({.pages = 2, .kids_loop = true})},
        // Cut before the trailer: qpdf 11.3 cannot rebuild a document without one.
        {"cut.pdf",
         [] {
             const std::string whole = fx::raw_pdf({.pages = 2});
             return fx::truncated(whole, whole.rfind("\nxref\n"));
         }()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case uses a separate folder, so a directory count of 1 proves that neither an
        // output file nor a temporary file was left behind.
        velmora::testing::TempDir folder;
        const std::string source = path_to_utf8(folder / c.name);
        fx::write_bytes(source, c.bytes);
        for (bool compress : {false, true}) {
            const PdfWriteResult result =
                engine->write({{source, true, {}}}, path_to_utf8(folder / "out.pdf"), compress);
            EXPECT_EQ(result.failure, PdfFailure::source);
            EXPECT_FALSE(result.error.empty());
            EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator()), 1)
                << "only the source is left";
        }
        // Counting the pages must fail too, with no count and a message.
        const PdfPageCount count = engine->page_count(source);
        EXPECT_FALSE(count.pages);
        EXPECT_FALSE(count.error.empty());
    }
}

// Four encrypted copies are made. user.pdf needs a password to open. locked.pdf forbids extraction
// and assembly. no-changes.pdf forbids other modification. owner.pdf has only an owner password,
// so it opens without one.
TEST_F(PdfEngineTest, PasswordsAndPermissions) {
    const std::string pdf = fx::raw_pdf({.pages = 3});
    fx::write_encrypted(pdf, dir / "user.pdf", {.user_password = "u", .owner_password = "o"});
    fx::write_encrypted(pdf, dir / "locked.pdf",
                        {.owner_password = "o", .allow_extract = false, .allow_assemble = false});
    fx::write_encrypted(pdf, dir / "no-changes.pdf", {.owner_password = "o", .allow_modify_other = false});
    fx::write_encrypted(pdf, dir / "owner.pdf", {.owner_password = "o"});

    // No password is supplied, so opening fails as a source failure whose message mentions the
    // password.
    const PdfWriteResult user = engine->write({{out("user.pdf"), false, {0}}}, out("a.pdf"), false);
    EXPECT_EQ(user.failure, PdfFailure::source);
    EXPECT_NE(user.error.find("password"), std::string::npos) << user.error;

    const PdfWriteResult locked = engine->write({{out("locked.pdf"), false, {0}}}, out("b.pdf"), false);
    EXPECT_EQ(locked.failure, PdfFailure::source);
    EXPECT_EQ(locked.error, "Ce document est protégé contre la modification : « locked.pdf ».");
    // The readable source is listed first, yet the merge still fails with the same message that
    // names locked.pdf.
    const PdfWriteResult merge_locked =
        engine->write({{out("owner.pdf"), true, {}}, {out("locked.pdf"), true, {}}}, out("c.pdf"), false);
    EXPECT_EQ(merge_locked.error, locked.error);

    // Even a whole-document compress is refused when modification is forbidden.
    const PdfWriteResult no_changes = engine->write({{out("no-changes.pdf"), true, {}}}, out("d.pdf"), true);
    EXPECT_EQ(no_changes.error, "Ce document est protégé contre la modification : « no-changes.pdf ».");

    const PdfWriteResult owner = engine->write({{out("owner.pdf"), false, {0, 2}}}, out("e.pdf"), false);
    ASSERT_TRUE(owner.ok()) << owner.error;
    EXPECT_EQ(texts(fx::read_pages(dir / "e.pdf")), labels({1, 3}));

    // Of the five targets a.pdf to e.pdf, only the successful e.pdf may exist.
    EXPECT_EQ(listing(), (std::vector<std::string>{"e.pdf", "locked.pdf", "no-changes.pdf", "owner.pdf", "user.pdf"}));
}

// Four spellings of one file are tried: the direct path, a path that detours through sub, "..",
// and ".", a hard link, and a symbolic link. Each must be recognised as the source and refused as
// an output failure in both modes.
TEST_F(PdfEngineTest, RefusesToWriteOverASource) {
    const std::string x = make("x.pdf", {.pages = 3});
    const std::string bytes = fx::read_bytes(x);
    fs::create_directory(dir / "sub");
    fs::create_hard_link(dir / "x.pdf", dir / "hard.pdf");
    fs::create_symlink(dir / "x.pdf", dir / "link.pdf");
    const std::string refusal = "Choisissez un autre nom : « x.pdf » est un document d'origine.";
    for (const std::string& target : {x, path_to_utf8(dir.path() / "sub" / ".." / "." / "x.pdf"),
                                      path_to_utf8(dir / "hard.pdf"), path_to_utf8(dir / "link.pdf")}) {
        SCOPED_TRACE(target);
        for (bool compress : {false, true}) {
            const PdfWriteResult result = engine->write({{x, false, {0}}}, target, compress);
            EXPECT_EQ(result.failure, PdfFailure::output);
            EXPECT_EQ(result.error, refusal);
        }
    }
    // After eight refused writes, the source and the folder must be as they were.
    EXPECT_EQ(fx::read_bytes(x), bytes);
    EXPECT_EQ(listing(), (std::vector<std::string>{"hard.pdf", "link.pdf", "sub", "x.pdf"}));
}

// For each stage, the callback cancels once half of that stage's work is reported. For 40 pages in
// the pages stage, that happens at done 20. The earlier target content must survive, and no
// temporary file may remain.
TEST_F(PdfEngineTest, ACancelledWriteLeavesTheExistingTargetAndNoTemporaryFile) {
    const std::string source = make("source.pdf", {.pages = 40, .filler = 2000});
    const std::string target = put("target.pdf", "the user's previous file");
    for (PdfStage stop_at : {PdfStage::pages, PdfStage::writing}) {
        SCOPED_TRACE(static_cast<int>(stop_at));
        const CancelToken cancel = CancelToken::make();
        const PdfWriteResult result = engine->write(
            {{source, true, {}}}, target, true,
            [&](PdfStage stage, long done, long total) {
                if (stage == stop_at && done * 2 >= total) cancel.cancel();
            },
            cancel);
        EXPECT_TRUE(cancel.cancelled());
        EXPECT_EQ(result.failure, PdfFailure::cancelled);
        EXPECT_EQ(fx::read_bytes(target), "the user's previous file");
        EXPECT_EQ(listing(), (std::vector<std::string>{"source.pdf", "target.pdf"}));
    }
    // And a write that completes replaces it.
    const PdfWriteResult result = engine->write({{source, false, {0}}}, target, false);
    ASSERT_TRUE(result.ok()) << result.error;
    EXPECT_EQ(texts(fx::read_pages(target)), labels({1}));
    EXPECT_EQ(listing(), (std::vector<std::string>{"source.pdf", "target.pdf"}));
}

TEST_F(PdfEngineTest, AFolderThatCannotBeWrittenLeavesTheTargetUnchanged) {
    // Root writes into any folder: the write runs in a child as an unprivileged user.
    const std::string source = make("source.pdf", {.pages = 2});
    fs::create_directory(dir / "locked");
    const std::string target = put("locked/target.pdf", "kept");
    // The test folder allows others only to traverse it, the source is readable by others, and
    // locked lets others read and traverse it but gives no one write access. The unprivileged
    // child can therefore reach the target but cannot create or replace anything in locked.
    fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    fs::permissions(dir / "source.pdf", fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read);
    fs::permissions(dir / "locked",
                    fs::perms::owner_read | fs::perms::owner_exec | fs::perms::others_read | fs::perms::others_exec);
    const bool as_root = geteuid() == 0;
    // The write runs in a forked child so that dropping privileges does not affect the test
    // process.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // 65534 is used as both the uid and the gid. Exit code 3 tells the parent that the
        // privilege drop failed, as distinct from a wrong result. _exit skips the child's copy of
        // the test runner's exit handling.
        if (as_root && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(3);
        const PdfWriteResult result = engine->write({{source, true, {}}}, target, false);
        // The child exits 0 only when the write failed as an output failure with a message.
        _exit(result.failure == PdfFailure::output && !result.error.empty() ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_NE(WEXITSTATUS(status), 3) << "could not drop privileges";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the write did not fail as an output failure";
    // Gives the owner write access to locked again, so the temporary folder can be removed.
    fs::permissions(dir / "locked", fs::perms::owner_all);
    EXPECT_EQ(fx::read_bytes(target), "kept");
    // locked must still hold only target.pdf, with no temporary file beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir / "locked"), fs::directory_iterator()), 1);
}

// Both sources have zero pages, so the combined result would be empty and must be refused before
// anything is written.
TEST_F(PdfEngineTest, SourcesWithoutPagesGiveNoDocument) {
    const std::string empty = make("empty.pdf", {.pages = 0});
    ASSERT_EQ(engine->page_count(empty).pages, 0);
    for (bool compress : {false, true}) {
        const PdfWriteResult result = engine->write({{empty, true, {}}, {empty, true, {}}}, out(), compress);
        EXPECT_EQ(result.failure, PdfFailure::source);
        EXPECT_EQ(result.error, "Le document final doit conserver au moins une page.");
    }
    EXPECT_EQ(listing(), (std::vector<std::string>{"empty.pdf"}));
}

// The plan is made for 10 pages, then doc.pdf is rewritten with 5. Pages 9-10 no longer exist, so
// the write must fail naming the file and create no output.
TEST_F(PdfEngineTest, APlanOlderThanTheDocumentIsRefused) {
    const std::string doc = make("doc.pdf", {.pages = 10});
    const PdfPlan plan = extract(doc, "9-10");
    make("doc.pdf", {.pages = 5});
    const PdfWriteResult result = run(plan, out());
    EXPECT_EQ(result.failure, PdfFailure::source);
    EXPECT_NE(result.error.find("« doc.pdf »"), std::string::npos) << result.error;
    EXPECT_FALSE(fs::exists(dir / "out.pdf"));
}

TEST_F(PdfEngineTest, ACountedDocumentIsNotHeldOpenWhileTheUserChoosesAName) {
    const std::string doc = make("doc.pdf", {.pages = 3});
    ASSERT_EQ(engine->page_count(doc).pages, 3);
    // Each entry in /proc/self/fd is a link to an open file. None may point at doc after the
    // count. The error_code overload keeps a descriptor that closes during the scan from throwing.
    for (const auto& fd : fs::directory_iterator("/proc/self/fd")) {
        std::error_code ec;
        EXPECT_NE(fs::read_symlink(fd.path(), ec), fs::path(doc)) << fd.path();
    }
    const PdfWriteResult result = run(*plan_extract({doc}, "3", 3), out());
    ASSERT_TRUE(result.ok()) << result.error;
    EXPECT_EQ(texts(fx::read_pages(dir / "out.pdf")), labels({3}));
}

// Deleting "1-19999" of 20000 pages keeps only page 20000. The last pages-stage report must
// therefore be done == 1, and progress must be reported more than twice.
TEST_F(PdfEngineTest, DeletesAllButTheLastOfTwentyThousandPages) {
    const std::string big = make("big.pdf", {.pages = 20000});
    const auto count = engine->page_count(big);
    ASSERT_EQ(count.pages, 20000);
    long last_done = -1, calls = 0;
    const PdfPlan plan = *plan_delete({big}, "1-19999", 20000);
    const PdfWriteResult result = engine->write(plan.sources, out(), false, [&](PdfStage stage, long done, long) {
        if (stage == PdfStage::pages) last_done = done;
        ++calls;
    });
    ASSERT_TRUE(result.ok()) << result.error;
    EXPECT_EQ(last_done, 1);
    EXPECT_GT(calls, 2);
    EXPECT_EQ(texts(fx::read_pages(dir / "out.pdf")), labels({20000}));
}
