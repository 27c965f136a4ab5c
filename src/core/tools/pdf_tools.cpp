/*
 * Builds the plans and user texts of the PDF tools: page lists parsed into zero-based indices, the
 * list of chosen documents, and for each operation the sources to read. Reading and writing are
 * left to a PdfEngine. plan_merge, plan_extract, plan_delete and plan_compress turn the document
 * list into a plan, throwing PageListError or PdfPlanRefused on bad input. Every text is looked up
 * in French through t and filled in by format_text. make_absent_pdf_engine gives an engine that
 * reports itself unavailable and fails each call with one message.
 */
#include "core/tools/pdf_tools.h"

#include <algorithm>
#include <climits>
#include <filesystem>
#include <set>
#include <system_error>

#include "core/app/platform.h"
#include "core/app/texts.h"

namespace velmora::tools {

namespace {

std::string text(std::string_view key) {
    return t("fr", key);
}

// A whole number of ASCII digits, saturating at INT_MAX; nullopt for anything else
// (empty, a sign, other digits).
std::optional<int> whole_number(std::string_view piece) {
    // Each step is capped at INT_MAX, so "99999999999" gives INT_MAX and value*10 stays within
    // long long.
    if (piece.empty()) return std::nullopt;
    long long value = 0;
    for (char c : piece) {
        if (c < '0' || c > '9') return std::nullopt;
        value = std::min<long long>(value * 10 + (c - '0'), INT_MAX);
    }
    return static_cast<int>(value);
}

std::string file_name(const std::string& path) {
    return path_to_utf8(path_from_utf8(path).filename());
}

}  // namespace

std::vector<int> _parse_pages(std::string_view input, int total) {
    std::string compact;
    compact.reserve(input.size());
    for (char c : input) {
        // Only spaces are removed; a tab stays and makes its piece fail to parse.
        if (c != ' ') compact += c;
    }
    // One flag per page: the result comes out sorted and distinct, and a range costs
    // at most `total` steps whatever numbers it names.
    std::vector<char> chosen(static_cast<std::size_t>(std::max(total, 0)), 0);
    bool any = false;
    const auto format_error = [] { return PageListError(text("pdf_pages_format")); };
    std::size_t start = 0;
    while (start <= compact.size()) {
        std::size_t comma = compact.find(',', start);
        if (comma == std::string::npos) comma = compact.size();
        const std::string_view piece = std::string_view(compact).substr(start, comma - start);
        start = comma + 1;
        if (piece.empty()) continue;
        if (const std::size_t hyphen = piece.find('-'); hyphen != std::string_view::npos) {
            const auto first = whole_number(piece.substr(0, hyphen));
            const auto last = whole_number(piece.substr(hyphen + 1));
            if (!first || !last) throw format_error();
            // Ranges are clamped to the document. With 10 pages, "8-20" chooses 8 to 10 and "0-3"
            // chooses 1 to 3. "12-15" becomes 12 > 10 and is a format error, as is every range
            // when total is zero.
            const int from = std::max(1, *first), to = std::min(total, *last);
            if (from > to) throw format_error();
            for (int page = from; page <= to; ++page) chosen[page - 1] = 1;
            any = true;
        } else {
            const auto page = whole_number(piece);
            if (!page) throw format_error();
            // A single page outside 1..total is skipped without error. The call fails only when
            // nothing at all was chosen.
            if (*page >= 1 && *page <= total) {
                chosen[*page - 1] = 1;
                any = true;
            }
        }
    }
    if (!any) throw PageListError(text("pdf_pages_none"));
    std::vector<int> pages;
    for (int i = 0; i < total; ++i) {
        // Indices come out zero-based: "1,3" with 5 pages gives {0, 2}.
        if (chosen[i]) pages.push_back(i);
    }
    return pages;
}

std::size_t PdfDocumentList::add(const std::vector<std::string>& paths) {
    std::size_t added = 0;
    for (const std::string& path : paths) {
        // Strings are compared exactly. Paths added earlier in the same call count too, so a path
        // listed twice is added once.
        if (std::find(entries.begin(), entries.end(), path) != entries.end()) continue;
        entries.push_back(path);
        ++added;
    }
    return added;
}

void PdfDocumentList::remove(std::vector<int> rows) {
    // From the last row down, so that earlier positions stay valid.
    std::sort(rows.begin(), rows.end());
    // Duplicates are dropped, because erasing the same row twice would remove the entry that moved
    // into its place. Rows out of range are ignored below.
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    for (auto row = rows.rbegin(); row != rows.rend(); ++row) {
        if (*row >= 0 && static_cast<std::size_t>(*row) < entries.size()) entries.erase(entries.begin() + *row);
    }
}

std::string PdfDocumentList::status_text() const {
    return format_text(text("pdf_selected_count"), {{"count", std::to_string(entries.size())}});
}

PdfOperationTexts operation_texts(PdfOperation operation) {
    switch (operation) {
        case PdfOperation::merge:
            return {text("pdf_merge_title"), text("pdf_merge_failed"), "PDF_fusionne.pdf"};
        case PdfOperation::extract:
            return {text("pdf_extract"), "", "PDF_pages_extraites.pdf"};
        case PdfOperation::delete_pages:
            return {text("pdf_delete"), "", "PDF_pages_supprimees.pdf"};
        case PdfOperation::compress:
            return {text("pdf_compress_title"), text("pdf_compress_failed"), "PDF_compresse.pdf"};
    }
    // Reached only for a value outside the four enumerators; all its texts are empty.
    return {};
}

std::string operation_failure_text(PdfOperation operation, const std::string& error) {
    const std::string lead = operation_texts(operation).failure_lead;
    // Extract and delete have no lead, so their failure text is the error alone.
    return lead.empty() ? error : lead + "\n\n" + error;
}

PdfPlan plan_merge(const std::vector<std::string>& documents) {
    // Fewer than two documents cannot be merged. Every document becomes a source, in list order.
    if (documents.size() < 2) throw PdfPlanRefused(text("pdf_merge_need_two"), true);
    PdfPlan plan{PdfOperation::merge, {}, false};
    for (const std::string& path : documents) plan.sources.push_back({path, true, {}});
    return plan;
}

std::optional<PdfPlan> plan_extract(const std::vector<std::string>& documents, std::string_view pages, int total) {
    if (documents.empty()) return std::nullopt;
    // Only the first document is used. A bad page list throws from here rather than giving none.
    return PdfPlan{PdfOperation::extract, {{documents.front(), false, _parse_pages(pages, total)}}, false};
}

std::optional<PdfPlan> plan_delete(const std::vector<std::string>& documents, std::string_view pages, int total) {
    if (documents.empty()) return std::nullopt;
    const std::vector<int> removed = _parse_pages(pages, total);
    // Deleting every page is refused: with 5 pages, "1-5" removes 5 indices and throws.
    if (removed.size() >= static_cast<std::size_t>(total)) throw PdfPlanRefused(keep_one_page_text(), false);
    std::vector<int> kept;
    kept.reserve(total - removed.size());
    auto next_removed = removed.begin();
    // One pass is enough because removed is sorted and distinct: with 5 pages and removed {1, 3},
    // kept is {0, 2, 4}.
    for (int page = 0; page < total; ++page) {
        if (next_removed != removed.end() && *next_removed == page) {
            ++next_removed;
        } else {
            kept.push_back(page);
        }
    }
    return PdfPlan{PdfOperation::delete_pages, {{documents.front(), false, std::move(kept)}}, false};
}

std::optional<PdfPlan> plan_compress(const std::vector<std::string>& documents) {
    if (documents.empty()) return std::nullopt;
    return PdfPlan{PdfOperation::compress, {{documents.front(), true, {}}}, true};
}

std::string engine_missing_text() {
    return text("pdf_engine_missing");
}

namespace {

class AbsentPdfEngine : public PdfEngine {
public:
    bool available() const override { return false; }
    PdfPageCount page_count(const std::string&) override { return {std::nullopt, engine_missing_text(), {}}; }
    PdfWriteResult write(const std::vector<PdfSource>&, const std::string&, bool, const PdfProgress&,
                         const CancelToken&) override {
        return {PdfFailure::output, engine_missing_text(), {}};
    }
};

}  // namespace

std::unique_ptr<PdfEngine> make_absent_pdf_engine() {
    return std::make_unique<AbsentPdfEngine>();
}

std::optional<std::string> output_overwrites_source(const std::vector<PdfSource>& sources, const std::string& output) {
    const std::filesystem::path target = path_from_utf8(output);
    for (const PdfSource& source : sources) {
        std::error_code ec;
        // equivalent() follows links and compares the files themselves: "./x.pdf", a
        // hard link and a symbolic link to x.pdf all name x.pdf. An output that does
        // not exist yet is never a source.
        if (std::filesystem::equivalent(path_from_utf8(source.path), target, ec) && !ec) {
            return format_text(text("pdf_output_is_source"), {{"name", file_name(source.path)}});
        }
    }
    return std::nullopt;
}

std::string protected_document_text(const std::string& path) {
    return format_text(text("pdf_protected"), {{"name", file_name(path)}});
}

std::string document_changed_text(const std::string& path) {
    return format_text(text("pdf_document_changed"), {{"name", file_name(path)}});
}

std::string keep_one_page_text() {
    return text("pdf_keep_one_page");
}

std::string created_status(const std::string& path, std::size_t warnings) {
    std::string status = format_text(text("pdf_file_created"), {{"path", path}});
    // The repair notice is appended only when there were warnings.
    if (warnings > 0) status += format_text(text("pdf_repaired"), {{"count", std::to_string(warnings)}});
    return status;
}

}  // namespace velmora::tools
