// The PDF engine on qpdf 11: every operation builds a new document from the pages of
// its sources (QPDF::emptyPDF, QPDFPageDocumentHelper::addPage) and writes it with
// QPDFWriter to a temporary file beside the target, renamed over it once complete.
#include <qpdf/Buffer.hh>
#include <qpdf/ClosedFileInputSource.hh>
#include <qpdf/PDFVersion.hh>
#include <qpdf/Pl_Buffer.hh>
#include <qpdf/Pl_Flate.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFAcroFormDocumentHelper.hh>
#include <qpdf/QPDFExc.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFSystemError.hh>
#include <qpdf/QPDFWriter.hh>
#include <qpdf/QUtil.hh>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <optional>
#include <random>
#include <system_error>

#include "core/app/platform.h"
#include "pdf/engine_factory.h"

namespace velmora::pdf {

using namespace velmora::tools;

namespace {

// Thrown from the writer's progress reporter to stop a write the user cancelled.
struct WriteCancelled {};

// The highest zlib level, for "compress"; the other operations keep zlib's default.
constexpr int BEST_COMPRESSION = 9;
constexpr int DEFAULT_COMPRESSION = -1;  // Z_DEFAULT_COMPRESSION

void open_document(QPDF& pdf, const std::string& path) {
    // Warnings (a repaired cross-reference table, an undecodable stream) are kept in
    // the object and reported with the result, not printed.
    pdf.setSuppressWarnings(true);
    pdf.processFile(path.c_str());
}

void take_warnings(QPDF& pdf, std::vector<std::string>& into) {
    for (const QPDFExc& warning : pdf.getWarnings()) into.emplace_back(warning.what());
}

bool has_annotations(QPDFObjectHandle page) {
    QPDFObjectHandle annots = page.getKey("/Annots");
    return annots.isArray() && annots.getArrayNItems() > 0;
}

// Replaces the page's content streams with one stream holding their decoded,
// joined data, which the writer then compresses with Flate. A page whose content does
// not decode cleanly keeps its streams as they are.
void join_contents(QPDF& dest, QPDF& source, QPDFObjectHandle page) {
    if (!page.hasKey("/Contents")) return;
    const std::size_t warnings_before = source.numWarnings() + dest.numWarnings();
    Pl_Buffer buffer("page contents");
    try {
        QPDFPageObjectHelper(page).pipeContents(&buffer);
    } catch (const std::exception&) {
        return;
    }
    // A decoding problem may be reported as a warning with truncated data rather than
    // as an exception.
    if (source.numWarnings() + dest.numWarnings() != warnings_before) return;
    page.replaceKey("/Contents", QPDFObjectHandle::newStream(&dest, buffer.getBufferSharedPointer()));
}

// A new file beside the target, created exclusively; removed on destruction unless
// committed, so a failed or cancelled write leaves neither a partial target nor a
// stray temporary file.
class TempOutput {
public:
    explicit TempOutput(const std::string& target_utf8) : target(path_from_utf8(target_utf8)) {
        std::random_device seed;
        std::mt19937_64 random(seed());
        const std::filesystem::path dir = target.parent_path();
        for (int attempt = 0; attempt < 64; ++attempt) {
            char suffix[32];
            std::snprintf(suffix, sizeof suffix, ".%016llx.tmp", static_cast<unsigned long long>(random()));
            const std::filesystem::path candidate =
                dir / (path_from_utf8("." + path_to_utf8(target.filename()) + suffix));
            try {
                // "x": O_EXCL, so an existing file or link is never opened or followed.
                file = QUtil::safe_fopen(path_to_utf8(candidate).c_str(), "wbx");
                path = candidate;
                return;
            } catch (const QPDFSystemError& e) {
                if (e.getErrno() != EEXIST) throw_for(e.getErrno());
            }
        }
        throw_for(EEXIST);
    }
    ~TempOutput() {
        if (file) std::fclose(file);
        if (!committed && !path.empty()) {
            std::error_code ec;
            std::filesystem::remove(path, ec);
        }
    }
    TempOutput(const TempOutput&) = delete;
    TempOutput& operator=(const TempOutput&) = delete;

    FILE* stream() const { return file; }
    std::string name() const { return path_to_utf8(path); }

    // Closes the file, checking that every byte reached it, and renames it over the
    // target (rename(2) replaces it in one step).
    void commit() {
        int error = 0;
        if (std::fflush(file) != 0 || std::ferror(file)) error = errno ? errno : EIO;
        if (std::fclose(file) != 0 && !error) error = errno ? errno : EIO;
        file = nullptr;
        if (error) throw_for(error);
        std::filesystem::rename(path, target);
        committed = true;
    }

private:
    [[noreturn]] void throw_for(int error) const {
        throw std::runtime_error(path_to_utf8(target) + ": " + std::generic_category().message(error));
    }

    std::filesystem::path target, path;
    FILE* file = nullptr;
    bool committed = false;
};

// What identifies a file's contents cheaply: its size and modification time.
struct FileStamp {
    std::uintmax_t size = 0;
    std::filesystem::file_time_type modified{};
    bool operator==(const FileStamp&) const = default;
};

std::optional<FileStamp> stamp_of(const std::string& path) {
    std::error_code size_error, time_error;
    const std::filesystem::path p = path_from_utf8(path);
    FileStamp stamp{std::filesystem::file_size(p, size_error), std::filesystem::last_write_time(p, time_error)};
    if (size_error || time_error) return std::nullopt;
    return stamp;
}

// A document opened to count its pages, kept for the write that usually follows
// (extract and delete count the pages before asking where to save): opening a large
// document is most of the cost of copying a few of its pages. Its file is closed
// while it waits, so that nothing holds the file meanwhile.
struct KeptDocument {
    std::string path;
    FileStamp stamp;
    std::shared_ptr<ClosedFileInputSource> input;
    std::unique_ptr<QPDF> pdf;
    std::vector<std::string> warnings;  // those of the opening, reported again by the write
};

class QpdfEngine : public PdfEngine {
public:
    bool available() const override { return true; }

    PdfPageCount page_count(const std::string& path) override {
        PdfPageCount count;
        try {
            auto kept = std::make_unique<KeptDocument>();
            kept->path = path;
            const auto stamp = stamp_of(path);
            kept->input = std::make_shared<ClosedFileInputSource>(path.c_str());
            kept->input->stayOpen(true);
            kept->pdf = std::make_unique<QPDF>();
            kept->pdf->setSuppressWarnings(true);
            kept->pdf->processInputSource(kept->input);
            count.pages = static_cast<int>(kept->pdf->getAllPages().size());
            take_warnings(*kept->pdf, count.warnings);
            kept->input->stayOpen(false);
            if (stamp) {
                kept->stamp = *stamp;
                kept->warnings = count.warnings;
                std::lock_guard<std::mutex> guard(kept_lock);
                last_counted = std::move(kept);
            }
        } catch (const std::exception& e) {
            count.pages.reset();
            count.error = e.what();
        }
        return count;
    }

    PdfWriteResult write(const std::vector<PdfSource>& sources, const std::string& output, bool compress,
                         const PdfProgress& progress, const CancelToken& cancel) override {
        if (auto refusal = output_overwrites_source(sources, output)) return {PdfFailure::output, *refusal, {}};
        PdfWriteResult result;
        // Sources stay open until the new document is written: addPage copies stream
        // data lazily, at write time. Declared before `dest`, so they close after it.
        std::vector<std::unique_ptr<QPDF>> opened;
        QPDF dest;
        try {
            dest.setSuppressWarnings(true);
            dest.emptyPDF();
            PDFVersion version(1, 3);
            long total = 0;
            std::unique_ptr<KeptDocument> kept = take_kept();
            for (const PdfSource& source : sources) {
                std::unique_ptr<QPDF> pdf;
                if (kept && kept->path == source.path && stamp_of(source.path) == kept->stamp) {
                    kept->input->stayOpen(true);  // held by the QPDF object from now on
                    pdf = std::move(kept->pdf);
                    result.warnings = kept->warnings;
                    kept.reset();
                } else {
                    pdf = std::make_unique<QPDF>();
                    open_document(*pdf, source.path);
                }
                // What the owner password forbids stays forbidden: copying pages into
                // a new file would drop the encryption along with its restrictions.
                if (!(compress ? pdf->allowModifyOther() : pdf->allowModifyAssembly())) {
                    result.failure = PdfFailure::source;
                    result.error = protected_document_text(source.path);
                    return result;
                }
                const long pages = static_cast<long>(pdf->getAllPages().size());
                if (source.all_pages) {
                    total += pages;
                } else {
                    for (int index : source.pages) {
                        if (index < 0 || index >= pages) {
                            result.failure = PdfFailure::source;
                            result.error = document_changed_text(source.path);
                            return result;
                        }
                    }
                    total += static_cast<long>(source.pages.size());
                }
                version.updateIfGreater(pdf->getVersionAsPDFVersion());
                opened.push_back(std::move(pdf));
            }
            if (total == 0) {
                result.failure = PdfFailure::source;
                result.error = keep_one_page_text();
                return result;
            }
            if (progress) progress(PdfStage::pages, 0, total);
            if (cancel.cancelled()) return cancelled(result);

            QPDFPageDocumentHelper dest_pages(dest);
            std::unique_ptr<QPDFAcroFormDocumentHelper> dest_forms;
            long done = 0;
            for (std::size_t i = 0; i < sources.size(); ++i) {
                QPDF& pdf = *opened[i];
                std::vector<QPDFPageObjectHelper> pages = QPDFPageDocumentHelper(pdf).getAllPages();
                // Building a form helper walks the whole form: only for documents whose
                // pages carry annotations.
                std::unique_ptr<QPDFAcroFormDocumentHelper> source_forms;
                const auto copy = [&](QPDFPageObjectHelper& page) {
                    // addPage pushes inherited attributes (MediaBox, Resources, Rotate)
                    // down to the page before copying it.
                    dest_pages.addPage(page, false);
                    QPDFObjectHandle added = dest.getAllPages().back();
                    if (has_annotations(page.getObjectHandle())) {
                        if (!source_forms) source_forms = std::make_unique<QPDFAcroFormDocumentHelper>(pdf);
                        if (!dest_forms) dest_forms = std::make_unique<QPDFAcroFormDocumentHelper>(dest);
                        // Private copies of the annotations, with their form fields
                        // added to the new document's form.
                        dest_forms->fixCopiedAnnotations(added, page.getObjectHandle(), *source_forms);
                    }
                    if (compress) join_contents(dest, pdf, added);
                    ++done;
                    if (progress) progress(PdfStage::pages, done, total);
                    return !cancel.cancelled();
                };
                if (sources[i].all_pages) {
                    for (QPDFPageObjectHelper& page : pages) {
                        if (!copy(page)) return cancelled(result);
                    }
                } else {
                    for (int index : sources[i].pages) {
                        if (!copy(pages[index])) return cancelled(result);
                    }
                }
            }

            write_file(dest, output, compress, version, progress, cancel);
        } catch (const WriteCancelled&) {
            return cancelled(result);
        } catch (const OutputError& e) {
            result.failure = PdfFailure::output;
            result.error = e.what();
        } catch (const std::exception& e) {
            result.failure = PdfFailure::source;
            result.error = e.what();
        }
        for (auto& pdf : opened) take_warnings(*pdf, result.warnings);
        take_warnings(dest, result.warnings);
        return result;
    }

private:
    std::unique_ptr<KeptDocument> take_kept() {
        std::lock_guard<std::mutex> guard(kept_lock);
        return std::move(last_counted);
    }

    struct OutputError : std::runtime_error {
        using std::runtime_error::runtime_error;
    };

    static PdfWriteResult& cancelled(PdfWriteResult& result) {
        result.failure = PdfFailure::cancelled;
        result.error.clear();
        return result;
    }

    void write_file(QPDF& dest, const std::string& output, bool compress, const PDFVersion& version,
                    const PdfProgress& progress, const CancelToken& cancel) {
        try {
            TempOutput temp(output);
            QPDFWriter writer(dest);
            // The writer keeps the description's pointer until it has written.
            const std::string description = temp.name();
            writer.setOutputFile(description.c_str(), temp.stream(), false);
            writer.setMinimumPDFVersion(version);
            if (compress) {
                writer.setObjectStreamMode(qpdf_o_generate);
                writer.setRecompressFlate(true);
            }
            if (progress || cancel.can_cancel()) {
                writer.registerProgressReporter(
                    std::make_shared<QPDFWriter::FunctionProgressReporter>([&progress, &cancel](int percent) {
                        if (progress) progress(PdfStage::writing, percent, 100);
                        if (cancel.cancelled()) throw WriteCancelled{};
                    }));
            }
            {
                // The Flate level is one setting for the whole qpdf library.
                std::lock_guard<std::mutex> guard(flate_level);
                Pl_Flate::setCompressionLevel(compress ? BEST_COMPRESSION : DEFAULT_COMPRESSION);
                writer.write();
            }
            temp.commit();
        } catch (const WriteCancelled&) {
            throw;
        } catch (const std::exception& e) {
            throw OutputError(e.what());
        }
    }

    std::mutex flate_level;
    std::mutex kept_lock;
    std::unique_ptr<KeptDocument> last_counted;
};

}  // namespace

std::shared_ptr<tools::PdfEngine> make_pdf_engine() {
    return std::make_shared<QpdfEngine>();
}

}  // namespace velmora::pdf
