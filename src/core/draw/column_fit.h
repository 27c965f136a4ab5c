#pragma once

#include <vector>

namespace velmora {

// One table column that gives up width before the stretching one does.
struct FittedColumn {
    int preferred = 0;  // the width it has when there is room
    int minimum = 0;    // below this its heading no longer fits; it never goes below
};

struct ColumnFit {
    int stretch = 0;          // the width of the stretching (name) column
    std::vector<int> widths;  // the other columns, in order
};

// Shares `available` pixels between a stretching column and the others. With
// room, the others keep their preferred widths and the stretching column takes
// the rest. Short of room, the others shrink toward their minimums (each in
// proportion to what it can give) before the stretching column goes below
// `stretch_minimum`; only when even the minimums do not fit does the total
// exceed `available`, and then the stretching column keeps `stretch_floor`.
ColumnFit fit_columns(int available, int stretch_minimum, int stretch_floor, const std::vector<FittedColumn>& others);

}  // namespace velmora
