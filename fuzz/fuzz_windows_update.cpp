// The Windows Update search's output: exit code, standard output and errors.
#include "core/app/launcher.h"
#include "core/tools/windows_update.h"
#include "fuzz_input.h"

using namespace velmora;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto [choice, text] = fuzz::select(data, size, 3);
    RunResult run;
    // Only choice 2 gives a nonzero exit code.
    run.exit_code = choice == 2 ? 1 : 0;
    // Choice 0 puts all the text in standard output. Otherwise the text is split in half, so 9
    // bytes give 4 to output and 5 to errors.
    const std::size_t half = choice == 0 ? text.size() : text.size() / 2;
    run.out = std::string(text.substr(0, half));
    run.err = std::string(text.substr(half));
    const tools::UpdateSearch search = tools::parse_windows_update(run);
    // Comparing the two booleans with != means exactly one of a count and an error is present.
    fuzz::require(search.count.has_value() != !search.error.empty(), "a search has a count or an error");
    return 0;
}
