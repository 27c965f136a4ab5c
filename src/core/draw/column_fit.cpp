#include "core/draw/column_fit.h"

#include <algorithm>

namespace velmora {

ColumnFit fit_columns(int available, int stretch_minimum, int stretch_floor, const std::vector<FittedColumn>& given) {
    // A column is never narrower than its heading, whatever width it prefers.
    std::vector<FittedColumn> others = given;
    for (FittedColumn& c : others) c.preferred = std::max(c.preferred, c.minimum);
    ColumnFit fit;
    long long preferred = 0, slack = 0;
    for (const FittedColumn& c : others) {
        const int minimum = c.minimum;
        preferred += c.preferred;
        slack += c.preferred - minimum;
        fit.widths.push_back(c.preferred);
    }
    const long long room = available - preferred;
    if (room >= stretch_minimum) {
        fit.stretch = static_cast<int>(room);
        return fit;
    }
    const long long needed = stretch_minimum - room;
    if (needed <= slack) {
        // Each column gives its share of what is needed, rounded down; the pixels
        // left by rounding come one each from the columns with the most left to give.
        long long given = 0;
        std::vector<int> left(others.size());
        for (std::size_t i = 0; i < others.size(); ++i) {
            const int can_give = others[i].preferred - others[i].minimum;
            const long long share = slack == 0 ? 0 : can_give * needed / slack;
            fit.widths[i] -= static_cast<int>(share);
            left[i] = can_give - static_cast<int>(share);
            given += share;
        }
        std::vector<std::size_t> order(others.size());
        for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
        std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return left[a] > left[b]; });
        for (std::size_t k = 0; given < needed && k < order.size(); ++k) {
            if (left[order[k]] <= 0) continue;
            --fit.widths[order[k]];
            ++given;
        }
        fit.stretch = stretch_minimum;
        return fit;
    }
    long long minimums = 0;
    for (std::size_t i = 0; i < others.size(); ++i) {
        fit.widths[i] = others[i].minimum;
        minimums += fit.widths[i];
    }
    fit.stretch = static_cast<int>(std::max<long long>(stretch_floor, available - minimums));
    return fit;
}

}  // namespace velmora
