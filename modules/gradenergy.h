// The gradient energy check: the RMS gradient load of a whole experiment against the coil's RMS
// current limit, from the host's own integral of the gradient energy per physical axis. The
// energies, averaged over the experiment's time, give an RMS fraction of full strength per axis,
// compared with the ratio "RMScurrentlimit" / "currentlimit".
//
// "orvduty" 0 (or missing): an exceedance ends the run, and no report lines are shown; nonzero:
// the report lines are shown and an exceedance is a warning. With the option "checksilent", or
// on an array element that is not the last while checkflag is 0, the check is silent and has no
// consequence.
#pragma once

namespace orv {

// `time` (s): the time of one pass; the energy is averaged over it times the phase-encode loops
// that seqcon compiles ('c' as its third and fourth character: nv, nv2) and, while checkflag is
// 0, the array elements per receiver. Figures that give no RMS fraction (a currentlimit or an
// averaging time not above 0) are treated as an exceedance.
void calc_grad_duty(double time);

}  // namespace orv
