// Saturation bands: up to six freely placed slabs, each with its own thickness (satthk, mm),
// position along its own slice direction (satpos, cm, shared with outer-volume suppression) and
// orientation (Euler angles satpsi, satphi, sattheta, degrees), saturated before the excitation.
// One slice select sat_grad is designed for the thinnest band; every band plays it scaled to its
// own thickness (satamp) in its own rotated frame, with its own entry of one shape list that
// carries the band's frequency offset, followed by the crusher satcrush_grad on all three axes
// of the imaging frame.
#pragma once

#include "modules/ovs.h"

namespace orv {

// The bands' own arrays, as one value (zero at process start); their positions are satpos.
struct SatBandsState {
    double satpsi[kMaxBands] = {}, satphi[kMaxBands] = {}, sattheta[kMaxBands] = {};  // "spsi", ...
    double satamp[kMaxBands] = {};  // slice-gradient amplitude of each band, G/cm
    bool operator==(const SatBandsState&) const = default;
};
extern SatBandsState satBandsState;
// The members under the names the sequences use.
inline constinit double (&satpsi)[kMaxBands] = satBandsState.satpsi;
inline constinit double (&satphi)[kMaxBands] = satBandsState.satphi;
inline constinit double (&sattheta)[kMaxBands] = satBandsState.sattheta;
inline constinit double (&satamp)[kMaxBands] = satBandsState.satamp;

// The builder, gated to the first array element (or every element with orvarray); nothing
// when "sat" does not begin with 'y'. Reads the band arrays, designs the gradient, crusher and
// pulse (powers written back to "satpwr", "satpwrf"), the amplitudes and satTime (the time
// satbands() plays, counted from it), and adds the bands to the duty-cycle sums with checkduty.
// Ends the run when the arrays differ in length.
void create_satbands();
// Plays the bands as the builder left them; nothing when "sat" does not begin with 'y'. The
// rotation into each band's frame is a host call in every build; the rotation back to the
// imaging frame is a statement.
void satbands();

// Back to the process-start state (tests).
void resetSatBandsState();

}  // namespace orv
