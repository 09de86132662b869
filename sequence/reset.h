// Every folder's reset, collected: puts the whole library back to its process-start state
// (tests). A folder with state of its own adds its reset here.
#pragma once

namespace orv {

// The sequence's own state: the parsed array, the sequence's records and trmin.
void resetSequenceState();
// The library, top folder first: sequence, event lists, modules (global records, duty cycle,
// preparation modules), RF, engine, then base (switches, error state, build, parameter globals
// and the output sink).
void resetLibrary();

}  // namespace orv
