// TEMPORARY, until the chirp generator lands in sequence/chirp.h: its interface, so the body
// can call it. This file and chirp_pending.cpp go when it lands.
#pragma once

#include "host/host.h"

namespace orv {

inline constexpr const char* kChirpShapeName = "jHAXOchirp180";

// Rewrites the chirp template, calibrates the reference pulse, has the generator make the
// chirp shape and returns its record (ends the run on failure).
host::GeneratedShape generateChirp(double Rvalue, double Tp, double cpcor);

}  // namespace orv
