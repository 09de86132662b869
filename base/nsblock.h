// The interleaved inversion recovery's check of blocked slices: check_nsblock.
#pragma once

namespace orv {

// For interleaved inversion recovery with blocked slices: the slice count must be a whole
// multiple of the block size.
void check_nsblock();

}  // namespace orv
