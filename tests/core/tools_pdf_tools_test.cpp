/*
 * Checks the PDF tool's logic without a working PDF engine: parsing a typed page list into sorted
 * zero-based indices, keeping the ordered list of chosen documents, turning documents and page
 * lists into merge, extract, delete or compress plans, and the French texts shown to the user. The
 * extract plan throws the parser's PageListError, so the parser's clipping and error rules carry
 * into the plans. The last two tests use a temporary directory to show that the absent engine
 * writes nothing and that an output path reaching a source file under any name is refused.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <numeric>

#include "core/app/platform.h"
#include "core/tools/pdf_tools.h"
#include "testing/fake_environment.h"

using namespace velmora;
using namespace velmora::tools;

namespace {

const char* FORMAT_ERROR = "Format de pages invalide. Exemple attendu : 1-3,5,8.";
const char* NO_PAGE = "Aucune page valide n\u2019a été indiquée.";

// 1-based page numbers, as a person reads them.
std::vector<int> numbers(const std::vector<int>& indices) {
    std::vector<int> out;
    for (int i : indices) out.push_back(i + 1);
    return out;
}

// Inclusive run used for ranges clipped to the whole document: range(1, 10) holds 1 to 10.
std::vector<int> range(int from, int to) {
    std::vector<int> out(to - from + 1);
    std::iota(out.begin(), out.end(), from);
    return out;
}

// Returns the thrown message, or a marker that matches neither expected text, so a list that
// parses fails the comparison.
std::string error_of(std::string_view text, int total) {
    try {
        _parse_pages(text, total);
    } catch (const PageListError& e) {
        return e.what();
    }
    return "(no error)";
}

}  // namespace

// Results are sorted and unique whatever the order typed. Spaces and empty items are skipped, and
// 007 reads as 7. A range is clipped to 1..10, so 0-2 gives 1, 2. A lone number outside the
// document is dropped, so 12,4 gives 4. Twenty nines exceed any 64-bit integer, yet 1-99...9 still
// clips to all ten pages.
TEST(PdfToolsParsePages, ValidListsOfATenPageDocument) {
    const std::string nines(20, '9');
    struct Case {
        std::string text;
        std::vector<int> pages;
    } cases[] = {
        {"1-3,5,8", {1, 2, 3, 5, 8}},
        {"8, 5 ,1-3", {1, 2, 3, 5, 8}},
        {"0-2", {1, 2}},
        {"9-20", {9, 10}},
        {"3,3,3", {3}},
        {" 1 - 3 ", {1, 2, 3}},
        {"1,,3", {1, 3}},
        {"007", {7}},
        {"12,4", {4}},
        {"1-" + nines, range(1, 10)},
        {"0-0000000000000000000000010", range(1, 10)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("\"" + c.text + "\"");
        EXPECT_EQ(numbers(_parse_pages(c.text, 10)), c.pages);
    }
}

// Numbers that all fall outside the document give NO_PAGE, but a range lying wholly outside it
// (12-15) is a format error. Reversed ranges, missing bounds, signs, decimal points and separators
// other than comma and hyphen are format errors as well.
TEST(PdfToolsParsePages, ErrorsOfATenPageDocument) {
    const std::string nines(20, '9');
    struct Case {
        std::string text;
        const char* error;
    } cases[] = {
        {"12", NO_PAGE},       {nines, NO_PAGE},           {",", NO_PAGE},
        {"", NO_PAGE},         {"   ", NO_PAGE},           {"12-15", FORMAT_ERROR},
        {"5-3", FORMAT_ERROR}, {"-3", FORMAT_ERROR},       {"3-", FORMAT_ERROR},
        {"-", FORMAT_ERROR},   {"1-3-5", FORMAT_ERROR},    {"3--5", FORMAT_ERROR},
        {"a", FORMAT_ERROR},   {"1,x", FORMAT_ERROR},      {"+3", FORMAT_ERROR},
        {"1.5", FORMAT_ERROR}, {"\xd9\xa3", FORMAT_ERROR},  // ARABIC-INDIC DIGIT THREE: not an ASCII digit
        {"1;2", FORMAT_ERROR},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("\"" + c.text + "\"");
        EXPECT_EQ(error_of(c.text, 10), c.error);
    }
}

TEST(PdfToolsParsePages, EmptyAndLargeDocuments) {
    EXPECT_EQ(error_of("1", 0), NO_PAGE);
    EXPECT_EQ(error_of("1-3", 0), FORMAT_ERROR) << "every range of an empty document is clipped to nothing";

    // A 100000-page range comes back whole, from index 0 to 99999.
    const auto all = _parse_pages("1-100000", 100000);
    ASSERT_EQ(all.size(), 100000u);
    EXPECT_EQ(all.front(), 0);
    EXPECT_EQ(all.back(), 99999);
    EXPECT_EQ(numbers(_parse_pages("100000,1", 100000)), (std::vector<int>{1, 100000}));
}

// add skips paths already listed or repeated in its own batch and returns how many were new.
// remove takes row indices in any order and ignores repeats and rows out of range, so {2, 0, 0, 7,
// -1} drops c and b and leaves a.
TEST(PdfToolsDocumentList, AddsInOrderWithoutDuplicatesAndRemovesRows) {
    PdfDocumentList list;
    EXPECT_EQ(list.status_text(), "0 document(s) sélectionné(s).");
    EXPECT_EQ(list.add({"/d/b.pdf", "/d/a.pdf", "/d/b.pdf"}), 2u);
    EXPECT_EQ(list.add({"/d/c.pdf", "/d/a.pdf"}), 1u);
    EXPECT_EQ(list.paths(), (std::vector<std::string>{"/d/b.pdf", "/d/a.pdf", "/d/c.pdf"}));
    EXPECT_EQ(list.status_text(), "3 document(s) sélectionné(s).");

    list.remove({2, 0, 0, 7, -1});
    EXPECT_EQ(list.paths(), (std::vector<std::string>{"/d/a.pdf"}));
    list.remove({});
    EXPECT_EQ(list.size(), 1u);
}

// Fewer than two documents is refused with the information flag set, unlike the delete refusal.
// Whole-file sources carry true and no page list, while extract and delete sources carry false and
// their indices.
TEST(PdfToolsPlans, MergeTakesEveryDocumentInListOrder) {
    for (std::size_t count : {0u, 1u}) {
        SCOPED_TRACE(count);
        std::vector<std::string> documents(count, "/d/a.pdf");
        try {
            plan_merge(documents);
            ADD_FAILURE() << "merge planned";
        } catch (const PdfPlanRefused& e) {
            EXPECT_STREQ(e.what(), "Ajoutez au moins deux documents PDF.");
            EXPECT_TRUE(e.information);
        }
    }
    const PdfPlan plan = plan_merge({"/d/b.pdf", "/d/a.pdf", "/d/c.pdf"});
    EXPECT_EQ(plan.operation, PdfOperation::merge);
    EXPECT_FALSE(plan.compress);
    EXPECT_EQ(plan.sources,
              (std::vector<PdfSource>{{"/d/b.pdf", true, {}}, {"/d/a.pdf", true, {}}, {"/d/c.pdf", true, {}}}));
}

// Only the first document is used. Delete keeps the complement: removing pages 2 and 4-6 of ten
// leaves indices 0, 2, 6, 7, 8, 9. With no document each plan is an empty optional, while a
// reversed range still throws.
TEST(PdfToolsPlans, SingleDocumentOperationsUseTheFirstDocument) {
    const std::vector<std::string> documents{"/d/first.pdf", "/d/second.pdf"};
    const auto extract = plan_extract(documents, "8,5,1-3", 10);
    ASSERT_TRUE(extract);
    EXPECT_EQ(extract->sources, (std::vector<PdfSource>{{"/d/first.pdf", false, {0, 1, 2, 4, 7}}}));

    const auto remove = plan_delete(documents, "2,4-6", 10);
    ASSERT_TRUE(remove);
    EXPECT_EQ(remove->operation, PdfOperation::delete_pages);
    EXPECT_EQ(remove->sources, (std::vector<PdfSource>{{"/d/first.pdf", false, {0, 2, 6, 7, 8, 9}}}));

    const auto compress = plan_compress(documents);
    ASSERT_TRUE(compress);
    EXPECT_TRUE(compress->compress);
    EXPECT_EQ(compress->sources, (std::vector<PdfSource>{{"/d/first.pdf", true, {}}}));

    EXPECT_FALSE(plan_extract({}, "1", 10));
    EXPECT_FALSE(plan_delete({}, "1", 10));
    EXPECT_FALSE(plan_compress({}));
    EXPECT_THROW(plan_extract(documents, "5-3", 10), PageListError);
}

// Every way of naming all ten pages is refused, 0-99 included once clipped; deleting nine of them
// leaves index 9.
TEST(PdfToolsPlans, DeleteKeepsAtLeastOnePage) {
    for (const char* every : {"1-10", "10,1-9", "0-99"}) {
        SCOPED_TRACE(every);
        try {
            plan_delete({"/d/a.pdf"}, every, 10);
            ADD_FAILURE() << "every page deleted";
        } catch (const PdfPlanRefused& e) {
            EXPECT_STREQ(e.what(), "Le document final doit conserver au moins une page.");
            EXPECT_FALSE(e.information);
        }
    }
    const auto nine = plan_delete({"/d/a.pdf"}, "1-9", 10);
    ASSERT_TRUE(nine);
    EXPECT_EQ(nine->sources.front().pages, (std::vector<int>{9}));
}

// Merge and compress failures put a lead line and a blank line before the engine's message, while
// extract and delete show it alone. The repair note appears only with a non-zero warning count,
// and the protection text names the file without its folder.
TEST(PdfToolsTexts, OperationBoxesAndStatus) {
    struct Case {
        PdfOperation operation;
        const char *title, *failure, *name;
    } cases[] = {
        {PdfOperation::merge, "Fusionner des PDF", "Fusion impossible.\n\nboom", "PDF_fusionne.pdf"},
        {PdfOperation::extract, "Extraire des pages", "boom", "PDF_pages_extraites.pdf"},
        {PdfOperation::delete_pages, "Supprimer des pages", "boom", "PDF_pages_supprimees.pdf"},
        {PdfOperation::compress, "Compresser un PDF", "Compression impossible.\n\nboom", "PDF_compresse.pdf"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        EXPECT_EQ(operation_texts(c.operation).title, c.title);
        EXPECT_EQ(operation_texts(c.operation).suggested_name, c.name);
        EXPECT_EQ(operation_failure_text(c.operation, "boom"), c.failure);
    }
    EXPECT_EQ(created_status("/d/out.pdf", 0), "Fichier créé : /d/out.pdf");
    EXPECT_EQ(created_status("/d/out.pdf", 3),
              "Fichier créé : /d/out.pdf (document d'origine réparé, 3 avertissement(s))");
    EXPECT_EQ(protected_document_text("/d/x.pdf"), "Ce document est protégé contre la modification : « x.pdf ».");
}

// page_count and write both answer with the missing-engine text, and the directory staying empty
// shows that write created no file.
TEST(PdfToolsAbsentEngine, SaysTheEngineIsMissingAndWritesNothing) {
    velmora::testing::TempDir dir;
    auto engine = make_absent_pdf_engine();
    EXPECT_FALSE(engine->available());
    const std::string missing =
        "Le moteur PDF n'est pas présent dans cette compilation.\nIl sera intégré au prochain exécutable Velmora.";
    EXPECT_EQ(engine_missing_text(), missing);
    const PdfPageCount count = engine->page_count(path_to_utf8(dir / "a.pdf"));
    EXPECT_FALSE(count.pages);
    EXPECT_EQ(count.error, missing);
    const std::string out = path_to_utf8(dir / "out.pdf");
    const PdfWriteResult result = engine->write({{path_to_utf8(dir / "a.pdf"), true, {}}}, out, false);
    EXPECT_FALSE(result.ok());
    EXPECT_EQ(result.error, missing);
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

// The check compares files rather than spellings of paths. A route through sub/.. and hard or
// symbolic links to x.pdf are refused like the plain name, and the message names the file; a new
// name or a directory passes.
TEST(PdfToolsOutput, RefusesAnyNameOfASource) {
    velmora::testing::TempDir dir;
    velmora::testing::write_text(dir / "x.pdf", "%PDF-1.4\n");
    velmora::testing::write_text(dir / "other.pdf", "%PDF-1.4\n");
    std::filesystem::create_directory(dir / "sub");
    const std::vector<PdfSource> sources{{path_to_utf8(dir / "other.pdf"), true, {}},
                                         {path_to_utf8(dir / "x.pdf"), true, {}}};
    const std::string refusal = "Choisissez un autre nom : « x.pdf » est un document d'origine.";
    EXPECT_EQ(output_overwrites_source(sources, path_to_utf8(dir / "x.pdf")), refusal);
    EXPECT_EQ(output_overwrites_source(sources, path_to_utf8(dir.path() / "sub" / ".." / "x.pdf")), refusal);
    EXPECT_EQ(output_overwrites_source(sources, path_to_utf8(dir / "new.pdf")), std::nullopt);
    EXPECT_EQ(output_overwrites_source(sources, path_to_utf8(dir.path() / "sub")), std::nullopt);

    // Links as well, where the file system makes them (Wine may refuse symbolic links).
    std::error_code ec;
    // The error_code overloads report failure instead of throwing, so each link check runs only
    // where the link was made.
    std::filesystem::create_hard_link(dir / "x.pdf", dir / "hard.pdf", ec);
    if (!ec) {
        EXPECT_EQ(output_overwrites_source(sources, path_to_utf8(dir / "hard.pdf")), refusal);
    }
    std::filesystem::create_symlink(dir / "x.pdf", dir / "link.pdf", ec);
    if (!ec) {
        EXPECT_EQ(output_overwrites_source(sources, path_to_utf8(dir / "link.pdf")), refusal);
    }
}
