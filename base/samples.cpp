/*
 * Concatenates sample spans in order, reserving the total size first so the inserts never
 * reallocate; joinSamples appends them into a fresh empty vector.
 */
#include "base/samples.h"

namespace orv {

void appendSamples(std::vector<double>& out, std::span<const std::span<const double>> pieces)
{
    std::size_t total = out.size();
    for (const auto& p : pieces) total += p.size();
    out.reserve(total);
    for (const auto& p : pieces) out.insert(out.end(), p.begin(), p.end());
}

std::vector<double> joinSamples(std::span<const std::span<const double>> pieces)
{
    std::vector<double> out;
    appendSamples(out, pieces);
    return out;
}

}  // namespace orv
