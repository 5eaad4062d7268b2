#pragma once
// Statistics every benchmark reports its runs with.

#include <algorithm>
#include <vector>

namespace BenchStats {

/// The middle value (the mean of the two middle ones for an even count); 0 for no values.
inline double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

/// The median of the ratios a[i] / b[i] of values taken together (the two sides of one turn).
/// On a shared machine one stretch of time runs faster than the next, so the medians of two
/// sides, each taken from runs at other moments, swing from one whole run to the next where the
/// ratio of each turn holds. 0 when the sides ran a different number of turns or a value is not
/// positive (nothing to compare).
inline double pairedRatio(const std::vector<double>& a, const std::vector<double>& b)
{
    if (a.empty() || a.size() != b.size())
        return 0;
    std::vector<double> ratios;
    ratios.reserve(a.size());
    for (size_t i = 0; i < a.size(); ++i) {
        if (!(a[i] > 0) || !(b[i] > 0))
            return 0;
        ratios.push_back(a[i] / b[i]);
    }
    return median(std::move(ratios));
}

}
