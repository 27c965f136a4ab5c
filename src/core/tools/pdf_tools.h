#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "core/app/cancel.h"

// The PDF tools without any PDF library: the page-list parser, the document list,
// the plans of the four operations and the engine interface that reads and writes
// the documents.
namespace velmora::tools {

// A page list the parser refuses; what() is the French text shown to the user.
class PageListError : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

// Sorted distinct 0-based page indices of a `total`-page document, from a list such
// as "1-3,5,8": spaces are removed, empty pieces skipped, single numbers outside
// 1..total ignored, ranges clipped to 1..total. Numbers are ASCII digits of any
// length (saturating), so "1-99999999999999999999" is the whole document.
// Throws PageListError for a malformed piece or an empty result.
std::vector<int> _parse_pages(std::string_view text, int total);

// The chosen documents: ordered, each path text once.
class PdfDocumentList {
public:
    // Appends every path not listed yet; returns how many were appended.
    std::size_t add(const std::vector<std::string>& paths);
    // Removes the entries at these positions (any order, out-of-range ignored).
    void remove(std::vector<int> rows);
    const std::vector<std::string>& paths() const { return entries; }
    std::size_t size() const { return entries.size(); }
    bool empty() const { return entries.empty(); }
    // "<n> document(s) sélectionné(s)."
    std::string status_text() const;

private:
    std::vector<std::string> entries;
};

enum class PdfOperation { merge, extract, delete_pages, compress };

// What the user sees of an operation: the title of its boxes, the lead line of its
// failure box (empty: the error text stands alone) and the suggested file name.
struct PdfOperationTexts {
    std::string title, failure_lead, suggested_name;
};
PdfOperationTexts operation_texts(PdfOperation operation);
// The failure box text of an operation: its lead, a blank line and the error.
std::string operation_failure_text(PdfOperation operation, const std::string& error);

// Pages of one source document, in the order they are appended.
struct PdfSource {
    std::string path;        // UTF-8
    bool all_pages = true;   // every page, in order
    std::vector<int> pages;  // else these 0-based indices
    bool operator==(const PdfSource&) const = default;
};

struct PdfPlan {
    PdfOperation operation = PdfOperation::merge;
    std::vector<PdfSource> sources;
    bool compress = false;
};

// An operation refused before anything is written; `information` picks an
// information box rather than an error box.
class PdfPlanRefused : public std::runtime_error {
public:
    PdfPlanRefused(const std::string& text, bool information_box)
        : std::runtime_error(text), information(information_box) {}
    bool information;
};

// Every page of every document, in list order. Fewer than two documents: refused
// with the information text.
PdfPlan plan_merge(const std::vector<std::string>& documents);
// Extract, delete and compress act on the first document, whatever is selected;
// nullopt when the list is empty (the operation does nothing). Extract and delete
// parse `pages` against `total` (PageListError); delete refuses to remove every page.
std::optional<PdfPlan> plan_extract(const std::vector<std::string>& documents, std::string_view pages, int total);
std::optional<PdfPlan> plan_delete(const std::vector<std::string>& documents, std::string_view pages, int total);
std::optional<PdfPlan> plan_compress(const std::vector<std::string>& documents);

enum class PdfFailure {
    none,
    source,     // a source could not be read, is protected, or gives no page
    output,     // the new file could not be written (an existing file is untouched)
    cancelled,  // stopped through the cancel token; nothing written
};

struct PdfWriteResult {
    PdfFailure failure = PdfFailure::none;
    std::string error;
    // What the library repaired or skipped on the way (damaged sources, undecodable
    // content kept as it was).
    std::vector<std::string> warnings;
    bool ok() const { return failure == PdfFailure::none; }
};

struct PdfPageCount {
    std::optional<int> pages;  // absent: `error` says why
    std::string error;
    std::vector<std::string> warnings;
};

enum class PdfStage { pages, writing };
// Progress of a write: pages appended so far out of all to append, then the writer's
// percentage out of 100. Called on the writing thread.
using PdfProgress = std::function<void(PdfStage stage, long done, long total)>;

// Reads and writes PDF documents. Each call opens its own documents, so calls may
// run on worker threads.
class PdfEngine {
public:
    virtual ~PdfEngine() = default;
    // False when this build has no PDF library.
    virtual bool available() const = 0;
    virtual PdfPageCount page_count(const std::string& path) = 0;
    // Writes the pages of `sources`, in order, to a new document at `output`. With
    // `compress`, content streams are joined and Flate-compressed where they decode.
    // The sources are never written; `output` is replaced only once the new file is
    // complete. `cancel` is checked at every page and every step of the writer.
    virtual PdfWriteResult write(const std::vector<PdfSource>& sources, const std::string& output, bool compress,
                                 const PdfProgress& progress = {}, const CancelToken& cancel = {}) = 0;
};

// The engine of a build without a PDF library: every call says so.
std::unique_ptr<PdfEngine> make_absent_pdf_engine();
// "Le moteur PDF n'est pas présent dans cette compilation." and its second line.
std::string engine_missing_text();

// The first source that `output` names too (same file by any spelling, hard link or
// symbolic link), as the refusal text; nullopt when `output` is none of them.
std::optional<std::string> output_overwrites_source(const std::vector<PdfSource>& sources, const std::string& output);
// The refusal of a source that forbids the operation's changes.
std::string protected_document_text(const std::string& path);
// A source that no longer has the pages it had when the plan was made.
std::string document_changed_text(const std::string& path);
// "Le document final doit conserver au moins une page."
std::string keep_one_page_text();

// The status line after a write: "Fichier créé : <path>", and the repair note when
// the library had warnings.
std::string created_status(const std::string& path, std::size_t warnings);

}  // namespace velmora::tools
