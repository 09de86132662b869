// The global records' default state, set on the first array element: init_structures.
#pragma once

namespace orv {

// Puts the global records into their default state (first array element only) and clears the
// error state and the module durations.
void init_structures();

}  // namespace orv
