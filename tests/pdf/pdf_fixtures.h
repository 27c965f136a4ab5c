#pragma once

#include <filesystem>
#include <string>
#include <vector>

// PDF documents made at test time. The raw writer emits the PDF text itself (objects,
// cross-reference table, trailer), not through qpdf, so that a fault of the engine
// cannot hide in its own fixtures; only encryption goes through QPDFWriter.
namespace velmora::testing::pdf {

struct Fixture {
    int pages = 1;
    // Written on every page before its label, to tell documents apart: "(A) Tj".
    std::string tag = {};
    // The label "(Page k)" split over this many uncompressed content streams.
    int streams_per_page = 1;
    // MediaBox [0 0 300 400] and the Courier font on the page tree root only.
    bool inherited = false;
    // 1-based page whose single content stream claims /FlateDecode but holds garbage.
    int corrupt_flate_page = 0;
    // Bytes of extra drawing operators on every page, for documents of a given size.
    int filler = 0;
    // The root's /Kids names the root itself.
    bool kids_loop = false;
    // A text field with its widget on page 1.
    bool form_field = false;
};

// The document as bytes.
std::string raw_pdf(const Fixture& fixture);
// The same document with every cross-reference offset wrong (qpdf rebuilds the table).
std::string with_bad_xref(const std::string& pdf);
// The first `keep` bytes only, as a download or copy that stopped early.
std::string truncated(const std::string& pdf, std::size_t keep);

void write_bytes(const std::filesystem::path& path, const std::string& bytes);
std::string read_bytes(const std::filesystem::path& path);

struct Encryption {
    std::string user_password = {}, owner_password = {};
    bool allow_extract = true, allow_assemble = true, allow_modify_other = true;
};
// `pdf` encrypted with AES-256 (R6) through QPDFWriter, written to `out`.
void write_encrypted(const std::string& pdf, const std::filesystem::path& out, const Encryption& encryption);

// What a written document holds, read back through qpdf.
struct PageView {
    std::string text;                  // the strings of every "(...) Tj", joined by spaces
    int content_streams = 0;           // streams in /Contents
    std::vector<std::string> filters;  // /Filter of each content stream ("" when none)
    std::string raw_contents;          // the raw (undecoded) bytes of the first content stream
    std::vector<double> media_box;
    std::string font;  // /BaseFont of /F1, when present
};
std::vector<PageView> read_pages(const std::filesystem::path& path);
// Fields in the document's /AcroForm.
int form_field_count(const std::filesystem::path& path);
bool is_encrypted(const std::filesystem::path& path);

}  // namespace velmora::testing::pdf
