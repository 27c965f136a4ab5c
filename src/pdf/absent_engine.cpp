// The engine of a build made without qpdf: the PDF tools say the engine is absent.
#include "pdf/engine_factory.h"

namespace velmora::pdf {

std::shared_ptr<tools::PdfEngine> make_pdf_engine() {
    return tools::make_absent_pdf_engine();
}

}  // namespace velmora::pdf
