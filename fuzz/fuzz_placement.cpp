// The window placement file and the placement restored from it.
#include "core/app/placement.h"
#include "fuzz_input.h"

#include <nlohmann/json.hpp>

using namespace velmora;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const Json stored = parse_placement_file(std::string(fuzz::as_text(data, size)));
    // The same stored placement is restored into three work areas: a wide one at the origin, one
    // to the left of the origin with negative coordinates, and a small one.
    for (const WorkArea& area : {WorkArea{0, 0, 1920, 1040}, WorkArea{-1280, 0, 0, 680}, WorkArea{0, 0, 800, 560}}) {
        const Placement placement = restore_placement(area, stored);
        // A maximized window is skipped. Only a normal window must have a size and start inside
        // its area.
        if (placement.maximized) continue;
        fuzz::require(placement.width > 0 && placement.height > 0, "a restored window has a size");
        fuzz::require(placement.x >= area.left && placement.y >= area.top, "a restored window starts in its area");
    }
    return 0;
}
