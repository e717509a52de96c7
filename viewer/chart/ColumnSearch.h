#pragma once
// Helpers shared by the chart's drawing files: the column of a sample off the
// plot, and a search over indices whose pixel column only grows.

#include <climits>
#include <cstdint>

namespace chartdraw {

constexpr int kOutside = INT_MIN;  // column of a sample left or right of the plot

// The first index in (lo, hi] at which beyond() holds, given that it does not
// hold at lo and, once it holds, holds for every later index (hi itself counts
// as holding). `guess` is where the caller expects the answer: one or two
// probes settle most searches, the rest gallop and bisect.
template <class F>
std::uint32_t firstBeyond(std::uint32_t lo, std::uint32_t hi, double guess, F beyond)
{
    auto test = [&](std::uint64_t j) { return j >= hi || beyond(std::uint32_t(j)); };
    std::uint64_t a = lo, b = hi;
    if (guess > lo + 1.0 && guess < double(hi)) {
        const std::uint64_t g = std::uint64_t(guess);
        if (test(g)) {
            if (!test(g - 1))
                return std::uint32_t(g);
            b = g - 1;
        } else {
            if (test(g + 1))
                return std::uint32_t(g + 1);
            a = g + 1;
        }
    }
    for (std::uint64_t step = 1;; step *= 2) {
        const std::uint64_t j = a + step;
        if (j >= b)
            break;
        if (test(j)) {
            b = j;
            break;
        }
        a = j;
    }
    while (a + 1 < b) {
        const std::uint64_t mid = a + (b - a) / 2;
        if (test(mid))
            b = mid;
        else
            a = mid;
    }
    return std::uint32_t(b);
}

}  // namespace chartdraw
