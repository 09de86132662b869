// Arterial spin labelling: the builder of the labelling inversion (ir_rf under the slab gradient
// ssi_grad, placed by the labelling scheme asltype), its crusher, an optional diffusion lobe and
// an optional QUIPSS saturation slab beside the imaging slice (sat_rf under sat_grad) with its
// crusher. It sets up the frequency-offset and shape lists of the label and saturation pulses and
// leaves what a sequence needs to play them. There is no issuer.
//
// Distances (cm) from the slice centre: to the labelling slab B = thk/20 + irgap + irthk/20, to
// the saturation slab D = thk/20 + irgap + satthk[0]/20 (thicknesses in mm, irgap in cm).
#pragma once

namespace orv {

// What the builder leaves for the sequence, as one value (zero at process start).
struct AslState {
    double asl_ssiamp = 0;     // label-slab gradient amplitude, G/cm (0 for the control of some)
    double asl_shapeIR = 0;    // shape-list number of the label pulse
    double asl_shapeQtag = 0;  // shape-list number of the saturation pulse
    double quipssTime = 0;     // all QUIPSS saturations, s
    bool operator==(const AslState&) const = default;
};
extern AslState aslState;
// The members under the names the sequences use.
inline constinit double& asl_ssiamp = aslState.asl_ssiamp;
inline constinit double& asl_shapeIR = aslState.asl_shapeIR;
inline constinit double& asl_shapeQtag = aslState.asl_shapeQtag;
inline constinit double& quipssTime = aslState.quipssTime;

// No gate of its own (the blocks it calls apply theirs); the lists are set up on every call.
// Ends the run for an unknown asltype, more slices than the host's 256 positions, or a seqcon
// without a slice-loop mode.
void create_asl();

// Back to the process-start state (tests).
void resetAslState();

}  // namespace orv
