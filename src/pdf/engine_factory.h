#pragma once

#include <memory>

#include "core/tools/pdf_tools.h"

namespace velmora::pdf {

// The PDF engine of this build: qpdf when the build found it, else the absent engine.
std::shared_ptr<tools::PdfEngine> make_pdf_engine();

}  // namespace velmora::pdf
