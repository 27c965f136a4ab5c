/*
 * Checks fit_columns, which shares an available width between one stretching column and the
 * others. Each of the others is given as two widths, a wanted one and a least one. The stretch
 * column takes the rest, holding 180 while the others can still shrink and 120 once they cannot.
 */
#include <gtest/gtest.h>

#include <numeric>

#include "core/draw/column_fit.h"

using namespace velmora;

namespace {
struct FitCase {
    const char* name;
    int available;
    std::vector<FittedColumn> others;
    int stretch;
    std::vector<int> widths;
};

// The stretch width is the start value of the sum, so the total covers every column.
int total(const ColumnFit& fit) {
    return std::accumulate(fit.widths.begin(), fit.widths.end(), fit.stretch);
}
}  // namespace

TEST(ColumnFit, SharesTheWidthWithoutOverflowWhileMinimumsFit) {
    const std::vector<FittedColumn> six = {{60, 50}, {86, 40}, {60, 50}, {100, 60}, {100, 90}, {66, 40}};
    const FitCase cases[] = {
        {"room to spare", 800, six, 328, {60, 86, 60, 100, 100, 66}},
        {"exactly the minimum", 652, six, 180, {60, 86, 60, 100, 100, 66}},
        // Two pixels short: the columns with the most to give give them.
        {"a few pixels short", 650, six, 180, {60, 85, 60, 99, 100, 66}},
        {"every column at its minimum", 510, six, 180, {50, 40, 50, 60, 90, 40}},
        {"no other column", 300, {}, 300, {}},
    };
    for (const FitCase& c : cases) {
        SCOPED_TRACE(c.name);
        const ColumnFit fit = fit_columns(c.available, 180, 120, c.others);
        EXPECT_EQ(fit.stretch, c.stretch);
        EXPECT_EQ(fit.widths, c.widths);
        // Together with the next check, this makes the total equal the available width in every
        // row.
        EXPECT_EQ(total(fit), std::max(c.available, total(fit)));
        EXPECT_LE(total(fit), std::max(c.available, 0)) << "no horizontal overflow while the minimums fit";
    }
}

TEST(ColumnFit, BeyondTheMinimumsTheStretchingColumnKeepsItsFloor) {
    const std::vector<FittedColumn> two = {{100, 80}, {100, 80}};
    // At 250 the two least widths and the 120 floor need 280, so the result overflows rather than
    // shrink further.
    const ColumnFit squeezed = fit_columns(250, 180, 120, two);
    EXPECT_EQ(squeezed.widths, (std::vector<int>{80, 80}));
    EXPECT_EQ(squeezed.stretch, 120);
    // A heading wider than the preferred width widens its column.
    const ColumnFit wide = fit_columns(1000, 180, 120, {{100, 103}});
    EXPECT_EQ(wide.widths, std::vector<int>{103});
    EXPECT_EQ(wide.stretch, 897);
}
