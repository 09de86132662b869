// Every folder's reset, collected: puts the whole library back to its process-start state. A
// program of its own calls resetLibrary() to start afresh, as the tests do before each case:
// between two builds of its sequence whose streams it reads apart, or before another parameter
// set, so that no record, written-shape entry, switch or error state of one run reaches the
// next (the host keeps its own: host::resetHost, or host::clearLog for its call log alone). A
// folder with state of its own adds its reset here.
#pragma once

namespace orv {

// The sequence's own state: the parsed array, the sequence's records and trmin.
void resetSequenceState();
// The library, top folder first: sequence, event lists, modules (global records, duty cycle,
// preparation modules), RF, engine, then base (switches, error state, build, parameter globals
// and the output sink, back to standard output). The library's parameter globals are zero
// afterwards: orv::retrieve_parameters() (sequence/frame.h) copies them from the host's set again.
void resetLibrary();

}  // namespace orv
