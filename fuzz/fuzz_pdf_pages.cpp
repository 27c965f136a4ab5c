// The page list typed in the PDF tools ("1-3,5,8").
#include "core/tools/pdf_tools.h"
#include "fuzz_input.h"

using namespace velmora;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const int total = 1 + (data[0] | (data[1] << 8)) % 5000;
    try {
        const std::vector<int> pages = tools::_parse_pages(fuzz::as_text(data + 2, size - 2), total);
        fuzz::require(!pages.empty(), "a list without an error has pages");
        for (std::size_t i = 0; i < pages.size(); ++i) {
            fuzz::require(pages[i] >= 0 && pages[i] < total, "pages are in the document");
            fuzz::require(i == 0 || pages[i - 1] < pages[i], "pages are sorted and distinct");
        }
    } catch (const tools::PageListError&) {
        // A malformed list is the user's error, said in the window.
    }
    return 0;
}
