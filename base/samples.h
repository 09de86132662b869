// Joining sampled waveform segments: ramps, plateaus, crushers and echo trains are built as
// pieces and joined in order into one array.
#pragma once

#include <initializer_list>
#include <span>
#include <vector>

namespace orv {

// Appends the pieces to `out`, in order.
void appendSamples(std::vector<double>& out, std::span<const std::span<const double>> pieces);
// The pieces joined, in order, into a new array.
std::vector<double> joinSamples(std::span<const std::span<const double>> pieces);
inline std::vector<double> joinSamples(std::initializer_list<std::span<const double>> pieces)
{
    return joinSamples(std::span<const std::span<const double>>(pieces.begin(), pieces.size()));
}

}  // namespace orv
