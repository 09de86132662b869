// The building blocks a sequence calls while its parameters are evaluated: an init_ operation
// constructs a caller-owned record from a few imaging inputs, the matching calc_ operation has
// the gradient kinds (or the engine) compute it, turns their failures into messages through
// orv_abort_message and writes computed values back to host parameters.
//
// Every init_ and calc_ block and calc_sim_gradient is gated: on a later array element it may
// keep what an earlier element computed, by the rule of base/gate.h. prep_profile and trapezoid
// work on every element.
//
// Signs: every lobe the balancing blocks solve (calc_slice_refocus, calc_slice_dephase,
// calc_readout_refocus, calc_readout_rephase, calc_dephase, and calc_epi's two prephasers) comes
// back as a positive magnitude, whatever the sign of the moment it balances: the caller gives it
// its sign as it plays it, negated where it opposes that moment, as a refocusing or prephasing
// lobe does (the bundled sequence plays -ror_grad.amp).
//
// Units: fields of view are given in cm and stored in mm; slice thickness is given and stored in
// mm; np counts real and imaginary points (the readout record holds np/2 complex points); sw in
// Hz; amplitudes G/cm; durations s; moments G/cm*s. A name that is null counts as empty; an empty
// write-back name writes nothing back. The blocks own no data.
#pragma once

#include <cstdint>

#include "engine/generic.h"
#include "gradients/kinds.h"
#include "rf/rfpulse.h"

namespace orv {

// ---- slice select and the lobes that refocus or dephase it ---------------------------------

// Slice-select record at the full gmax.
void init_slice(SliceSelectGradient& g, const char* name, double thickness);
// As init_slice, with crusher, plateau and crusher: both crushers of the given amplitude and
// total duration, solved for their moments.
void init_slice_butterfly(SliceSelectGradient& g, const char* name, double thickness,
                          double crusherAmp, double crusherDuration);
// Refocus-kind lobe limited to glim * gmax.
void init_slice_refocus(GenericGradient& g, const char* name);
// Computes the slice select under `rf` and writes its plateau amplitude back.
void calc_slice(SliceSelectGradient& g, RfPulse& rf, std::int32_t writeToDisk, const char* ampName);
// The lobe that balances the slice select's moment after (refocus) or before (dephase) the RF
// centre; `slice` must have been computed. Writes the lobe's amplitude back.
void calc_slice_refocus(GenericGradient& lobe, const SliceSelectGradient& slice,
                        std::int32_t writeToDisk, const char* ampName);
void calc_slice_dephase(GenericGradient& lobe, const SliceSelectGradient& slice,
                        std::int32_t writeToDisk, const char* ampName);

// ---- readout, phase encode, dephase and generic lobes --------------------------------------

// Readout record at the full gmax: np/2 complex points over np/(2 sw).
void init_readout(ReadoutGradient& g, const char* name, double fov, double np, double sw);
void init_readout_butterfly(ReadoutGradient& g, const char* name, double fov, double np, double sw,
                            double crusherAmp, double crusherDuration);
// Dephase-kind lobes limited to glim * gmax (the two are the same).
void init_readout_refocus(GenericGradient& g, const char* name);
void init_dephase(GenericGradient& g, const char* name);
// Phase-encode record for the shortest duration, limited to gmax * glimpe.
void init_phase(GenericGradient& g, const char* name, double fov, double steps);
// Generic trapezoid of the given amplitude and duration at the full gmax.
void init_generic(GenericGradient& g, const char* name, double amp, double duration);

// Computes the readout; writes its plateau amplitude, bandwidth and acquisition time back.
void calc_readout(ReadoutGradient& g, std::int32_t writeToDisk, const char* ampName,
                  const char* bandwidthName, const char* acqTimeName);
// The lobe that balances the readout's moment before (refocus) or after (rephase) the echo,
// solved by the refocus calculation whatever the lobe's kind; `readout` must have been computed.
void calc_readout_refocus(GenericGradient& lobe, const ReadoutGradient& readout,
                          std::int32_t writeToDisk, const char* ampName);
void calc_readout_rephase(GenericGradient& lobe, const ReadoutGradient& readout,
                          std::int32_t writeToDisk, const char* ampName);
void calc_phase(GenericGradient& g, std::int32_t writeToDisk, const char* ampName,
                const char* durationName);
// A lobe of the given moment (times the lobe's balancing factor), solved by the refocus
// calculation whatever the lobe's kind.
void calc_dephase(GenericGradient& g, std::int32_t writeToDisk, double moment, const char* ampName,
                  const char* durationName);
// A generic lobe of amplitude 0 is computed at one step of the shape files' 32767-step scale and
// then reports amplitude and moment 0: it plays at zero amplitude with a valid shape and duration.
void calc_generic(GenericGradient& g, std::int32_t writeToDisk, const char* ampName,
                  const char* durationName);

// Profile acquisitions: mode 'y' switches both phase encodes off and returns 1, mode 'r' switches
// them off and returns `value`, any other mode changes nothing and returns `value`.
double prep_profile(char mode, double value, GenericGradient& pe1, GenericGradient& pe2);

// ---- trapezoids and simultaneous gradients -------------------------------------------------

// Constructs and computes a generic trapezoid from whichever two of amplitude, duration and
// moment are nonzero. An amplitude above glim * gmax is reduced to it (with a message).
void trapezoid(GenericGradient& g, const char* name, double amp, double duration, double moment,
               std::int32_t writeToDisk);
// Gives up to three computed trapezoid lobes (generic, refocus, dephase or phase-encode kind;
// a lobe not wanted is a null-kind record, at most one of them) one common duration and ramp
// time, each keeping its moment, and recomputes them; the amplitudes are written back. The
// requested duration (0 for none) is a lower bound. Returns the common duration (s).
double calc_sim_gradient(GenericGradient& first, GenericGradient& second, GenericGradient& third,
                         double duration, std::int32_t writeToDisk);

}  // namespace orv
