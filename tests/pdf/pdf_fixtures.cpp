/*
 * Builds small PDF test documents as plain text objects and reads finished PDFs back through qpdf
 * for the tests to compare. raw_pdf uses RawWriter to reserve object numbers before their bodies
 * are known, so the catalog, the page tree, the pages and their streams can refer to one another;
 * it then serialises everything with a classic cross-reference table. with_bad_xref and truncated
 * damage those bytes, and write_encrypted re-saves them through QPDFWriter with R6 encryption.
 * read_pages, form_field_count and is_encrypted open a file with qpdf warnings suppressed and
 * reduce it to plain values.
 */
#include "pdf/pdf_fixtures.h"

#include <qpdf/Buffer.hh>
#include <qpdf/Pl_Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFAcroFormDocumentHelper.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <stdexcept>

namespace velmora::testing::pdf {

namespace {

// Objects numbered from 1, written in order with a classic cross-reference table.
class RawWriter {
public:
    // Appends an empty body, and the new size is the object number, so object n always lives at
    // bodies[n - 1].
    int reserve() {
        bodies.emplace_back();
        return static_cast<int>(bodies.size());
    }
    // number must come from reserve or add.
    void set(int number, std::string body) { bodies[number - 1] = std::move(body); }
    int add(std::string body) {
        const int number = reserve();
        set(number, std::move(body));
        return number;
    }
    // /Length is the exact byte count of data. extra is spliced into the dictionary, as in "
    // /Filter /FlateDecode".
    int add_stream(const std::string& data, const std::string& extra = "") {
        return add("<< /Length " + std::to_string(data.size()) + extra + " >>\nstream\n" + data + "\nendstream");
    }

    // Records each object's byte offset before writing it. The table starts with the free entry
    // for object 0, so /Size is the object count plus one. For 3 objects the table begins "xref\n0
    // 4\n". Each entry is a 10-digit offset, a space, "00000 n", a space and a newline, which
    // makes 20 bytes. startxref holds the offset of the "xref" keyword.
    std::string bytes(int root) const {
        std::string out = "%PDF-1.4\n%\xe2\xe3\xcf\xd3\n";
        std::vector<std::size_t> offsets;
        for (std::size_t i = 0; i < bodies.size(); ++i) {
            offsets.push_back(out.size());
            out += std::to_string(i + 1) + " 0 obj\n" + bodies[i] + "\nendobj\n";
        }
        const std::size_t xref = out.size();
        out += "xref\n0 " + std::to_string(bodies.size() + 1) + "\n0000000000 65535 f \n";
        char entry[32];
        for (std::size_t offset : offsets) {
            std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", offset);
            out += entry;
        }
        out += "trailer\n<< /Size " + std::to_string(bodies.size() + 1) + " /Root " + std::to_string(root) +
               " 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
        return out;
    }

private:
    std::vector<std::string> bodies;
};

// ref(5) gives "5 0 R".
std::string ref(int number) {
    return std::to_string(number) + " 0 R";
}

// With tag "A" and page 2, this gives "(A) Tj (Page 2) Tj".
std::string page_text(const Fixture& f, int page) {
    std::string text;
    if (!f.tag.empty()) text += "(" + f.tag + ") Tj ";
    return text + "(Page " + std::to_string(page) + ") Tj";
}

// Appends whole line-drawing commands until at least `bytes` are written, so the result may run
// slightly over. A value of zero or less gives an empty string. The y values repeat every 500
// lines, which keeps the data highly compressible.
std::string filler(int bytes) {
    std::string out;
    int y = 0;
    while (static_cast<int>(out.size()) < bytes) {
        out += "72 " + std::to_string(100 + y % 500) + " m 300 " + std::to_string(100 + y % 500) + " l S\n";
        ++y;
    }
    return out;
}

}  // namespace

// Objects are numbered in reservation order: catalog 1, page tree 2, font 3, then each page before
// its own streams and widget.
std::string raw_pdf(const Fixture& f) {
    RawWriter w;
    const int catalog = w.reserve();
    const int root = w.reserve();
    const int font = w.add("<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>");
    const std::string media = "/MediaBox [0 0 300 400]";
    const std::string resources = "/Resources << /Font << /F1 " + ref(font) + " >> >>";

    int field = 0;
    std::vector<int> kids;
    for (int page = 1; page <= f.pages; ++page) {
        const int page_number = w.reserve();
        kids.push_back(page_number);
        const std::string text = page_text(f, page);
        std::vector<int> streams;
        // The corrupt page always gets one stream, whatever streams_per_page says.
        if (page == f.corrupt_flate_page) {
            streams.push_back(w.add_stream("this is not deflate data at all", " /Filter /FlateDecode"));
        } else if (f.streams_per_page <= 1) {
            streams.push_back(w.add_stream(filler(f.filler) + "BT /F1 12 Tf 20 360 Td " + text + " ET"));
        } else {
            // The text object split over the streams, as a PDF page may legally do.
            streams.push_back(w.add_stream(filler(f.filler) + "BT /F1 12 Tf 20 360 Td"));
            // The middle streams only move the text position by zero, so the shown text is the
            // same however many streams there are. Three streams give the opening, one "0 0 Td"
            // and the closing.
            for (int s = 2; s < f.streams_per_page; ++s) streams.push_back(w.add_stream("0 0 Td"));
            streams.push_back(w.add_stream(text + " ET"));
        }
        std::string contents;
        // A single stream is referenced directly, and several go into an array; read_pages handles
        // both forms.
        if (streams.size() == 1) {
            contents = ref(streams.front());
        } else {
            contents = "[";
            for (int s : streams) contents += " " + ref(s);
            contents += " ]";
        }
        std::string body = "<< /Type /Page /Parent " + ref(root) + " /Contents " + contents;
        // In the inherited form these keys go on the Pages root instead (see the root body below).
        if (!f.inherited) body += " " + media + " " + resources;
        // The widget is added only on page 1, and its /P points back to that page. The field stays
        // 0 otherwise, which is never a valid object number, so the catalog adds /AcroForm only
        // when a field exists.
        if (f.form_field && page == 1) {
            field = w.add("<< /Type /Annot /Subtype /Widget /FT /Tx /T (name) /V (Ada) /Rect [20 300 200 320] /P " +
                          ref(page_number) + " /F 4 >>");
            body += " /Annots [" + ref(field) + "]";
        }
        w.set(page_number, body + " >>");
    }

    std::string kid_list;
    for (int k : kids) kid_list += ref(k) + " ";
    // Adding the Pages node as one of its own kids makes the page tree a cycle.
    if (f.kids_loop) kid_list += ref(root);
    std::string root_body = "<< /Type /Pages /Kids [" + kid_list + "] /Count " + std::to_string(f.pages);
    if (f.inherited) root_body += " " + media + " " + resources;
    w.set(root, root_body + " >>");

    std::string catalog_body = "<< /Type /Catalog /Pages " + ref(root);
    if (field) catalog_body += " /AcroForm << /Fields [" + ref(field) + "] >>";
    w.set(catalog, catalog_body + " >>");
    return w.bytes(catalog);
}

std::string with_bad_xref(const std::string& pdf) {
    // Every in-use entry shifted by 7 bytes: each points into the middle of an object.
    std::string out = pdf;
    // The search starts at the last table. Each in-use entry ends in " 00000 n \n", and its offset
    // is the 10 digits before it. The free entry ends in "65535 f", so it is skipped. An offset of
    // 15 becomes 0000000022. Replacements keep the same width, so later positions stay valid.
    const std::size_t xref = out.rfind("\nxref\n");
    std::size_t at = out.find(" 00000 n \n", xref);
    while (at != std::string::npos) {
        const std::size_t start = at - 10;
        const long long offset = std::stoll(out.substr(start, 10)) + 7;
        char entry[24];
        std::snprintf(entry, sizeof entry, "%010lld", offset);
        out.replace(start, 10, entry);
        at = out.find(" 00000 n \n", at + 1);
    }
    return out;
}

std::string truncated(const std::string& pdf, std::size_t keep) {
    return pdf.substr(0, keep);
}

// Truncates any existing file, and throws if the file cannot be opened or written.
void write_bytes(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

// A missing or unreadable file gives an empty string.
std::string read_bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void write_encrypted(const std::string& pdf, const std::filesystem::path& out, const Encryption& e) {
    QPDF source;
    source.setSuppressWarnings(true);
    source.processMemoryFile("fixture", pdf.data(), pdf.size());
    const std::string file = out.string();  // the writer keeps this pointer
    QPDFWriter writer(source, file.c_str());
    // Accessibility, full printing and metadata encryption are always on. Only extraction,
    // assembly and the three modification permissions vary, and all three modification flags
    // follow allow_modify_other.
    writer.setR6EncryptionParameters(e.user_password.c_str(), e.owner_password.c_str(), true, e.allow_extract,
                                     e.allow_assemble, e.allow_modify_other, e.allow_modify_other, e.allow_modify_other,
                                     qpdf_r3p_full, true);
    writer.write();
}

std::vector<PageView> read_pages(const std::filesystem::path& path) {
    QPDF pdf;
    pdf.setSuppressWarnings(true);
    // processFile throws on a file that qpdf cannot read.
    pdf.processFile(path.string().c_str());
    std::vector<PageView> views;
    // Captures the text between the parentheses of each string shown with Tj.
    const std::regex shown(R"(\(([^)]*)\)\s*Tj)");
    for (QPDFPageObjectHelper& page : QPDFPageDocumentHelper(pdf).getAllPages()) {
        PageView view;
        QPDFObjectHandle oh = page.getObjectHandle();
        QPDFObjectHandle contents = oh.getKey("/Contents");
        std::vector<QPDFObjectHandle> streams =
            contents.isArray() ? contents.getArrayAsVector() : std::vector<QPDFObjectHandle>{contents};
        view.content_streams = static_cast<int>(streams.size());
        for (QPDFObjectHandle& stream : streams) {
            QPDFObjectHandle filter = stream.getDict().getKey("/Filter");
            // A filter that is missing or is not a single name is recorded as an empty string.
            view.filters.push_back(filter.isName() ? filter.getName() : "");
        }
        if (!streams.empty()) {
            // The first stream's bytes are taken without decoding, so undecodable data can be
            // compared exactly.
            std::shared_ptr<Buffer> raw = streams.front().getRawStreamData();
            view.raw_contents.assign(reinterpret_cast<const char*>(raw->getBuffer()), raw->getSize());
        }
        std::string decoded;
        // If the contents cannot be decoded, decoded stays empty, so the page reads with empty
        // text instead of throwing.
        try {
            Pl_Buffer buffer("contents");
            page.pipeContents(&buffer);
            std::shared_ptr<Buffer> data = buffer.getBufferSharedPointer();
            decoded.assign(reinterpret_cast<const char*>(data->getBuffer()), data->getSize());
        } catch (const std::exception&) {
        }
        for (auto it = std::sregex_iterator(decoded.begin(), decoded.end(), shown); it != std::sregex_iterator();
             ++it) {
            if (!view.text.empty()) view.text += " ";
            view.text += (*it)[1].str();
        }
        // Only the page's own /MediaBox is read, with no inheritance from parents, so an inherited
        // box shows up as empty.
        QPDFObjectHandle box = oh.getKey("/MediaBox");
        if (box.isArray()) {
            for (QPDFObjectHandle& n : box.getArrayAsVector()) view.media_box.push_back(n.getNumericValue());
        }
        // The font is taken only from /F1 in the page's own /Resources.
        QPDFObjectHandle f1 = oh.getKey("/Resources").getKey("/Font").getKey("/F1");
        if (f1.isDictionary() && f1.getKey("/BaseFont").isName()) view.font = f1.getKey("/BaseFont").getName();
        views.push_back(std::move(view));
    }
    return views;
}

int form_field_count(const std::filesystem::path& path) {
    QPDF pdf;
    pdf.setSuppressWarnings(true);
    pdf.processFile(path.string().c_str());
    // Counts the fields that qpdf finds through the document's AcroForm.
    return static_cast<int>(QPDFAcroFormDocumentHelper(pdf).getFormFields().size());
}

bool is_encrypted(const std::filesystem::path& path) {
    QPDF pdf;
    pdf.setSuppressWarnings(true);
    pdf.processFile(path.string().c_str());
    return pdf.isEncrypted();
}

}  // namespace velmora::testing::pdf
