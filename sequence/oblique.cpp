// The intervals of the stream that play gradients on several logical axes at once, held on every
// physical axis before the stream begins (modules/oblique.h): the chirps with their y and z
// encoding gradients, the diffusion lobes on x, y and z, and the echo train (the readout on x,
// Gz_acq on z). Each is described by the records and amplitudes its statement is issued with
// (stream.cpp); the excitation, the rephaser and the readout prephaser play on one axis each.
// The preparation modules hold their own crushers when they are built.
#include <cmath>
#include <string>

#include "base/error.h"
#include "base/text.h"
#include "host/host.h"
#include "modules/globals.h"
#include "modules/oblique.h"
#include "sequence/sequence.h"

namespace orv {

namespace {

// Ends the run, naming what plays in the interval (`describe()`, formed only then), when a
// physical axis would exceed its limits.
template <typename Describe>
void requireWithin(const PlayedAxis (&axes)[3], const Describe& describe, const char* lower)
{
    const std::string excess =
        physicalExcess(axes, imagingOrientation(), physicalAxisLimits(), lower);
    if (excess.empty()) return;
    const std::string what = describe();
    refuse("%s together: %s", what.c_str(), excess.c_str());
}

// Each chirp plays Gy_enc at a y step of -Gysign (the first) or +Gysign (the second) times its
// amplitude, multiplied by vsegsign (+1 in even segments, -1 in odd ones): both signs play.
void requireChirps(const SequenceRun& run)
{
    const double y = std::fabs(run.Gysign) * Gy_enc.amp;
    const PlayedAxis axes[3] = {{}, playedBetween(Gy_enc, -y, y), playedAt(Gz_enc, Gz_enc.amp)};
    requireWithin(
        axes,
        [&] {
            return sformat(
                "the chirps' encoding gradients play Gy_enc (lpe %s cm, nseg %s, Rvalue "
                "%s, belta %s, crushers gcrush %s G/cm) at +-%.3f G/cm on y and Gz_enc "
                "(thk %s mm, the same crushers) at %.3f G/cm on z",
                asGiven(host::lpe).c_str(), asGiven(nseg).c_str(), asGiven(run.Rvalue).c_str(),
                asGiven(run.belta).c_str(), asGiven(host::gcrush).c_str(), y,
                asGiven(host::thk).c_str(), Gz_enc.amp);
        },
        "lower gcrush, or raise lpe or thk");
}

// The lobes play diff_grad along (dro, dpe) on x and y, the second negated, and their z parts,
// which carry half the slice rephaser and gdiff along dsl (the second less it), at Gzd1 and Gzd2.
void requireDiffusionLobe(bool second, const GenericGradient& z, double Gzd)
{
    const double sign = second ? -1.0 : 1.0;
    const double amp = diff_grad.amp;
    const PlayedAxis axes[3] = {playedAt(diff_grad, sign * dro * amp),
                                playedAt(diff_grad, sign * dpe * amp), playedAt(z, Gzd)};
    requireWithin(
        axes,
        [&] {
            return sformat(
                "the %s diffusion lobe plays %sgdiff (%s G/cm) along dro %s and dpe %s "
                "on x and y and %s (%.3f G/cm: half the slice rephaser %s gdiff along "
                "dsl %s) on z",
                second ? "second" : "first", second ? "-" : "", asGiven(host::gdiff).c_str(),
                asGiven(dro).c_str(), asGiven(dpe).c_str(), second ? "Gzd2" : "Gzd1", Gzd,
                second ? "less" : "and", asGiven(dsl).c_str());
        },
        "lower gdiff");
}

// The train plays the readout at epiro_grad.roamp on x while Gz_acq plays on z.
void requireTrain()
{
    const PlayedAxis axes[3] = {
        playedAt(epiro_grad, epiro_grad.roamp), {}, playedAt(Gz_acq, Gz_acq.amp)};
    requireWithin(
        axes,
        [&] {
            return sformat(
                "the echo train plays its readout lobes (lro %s cm, sw %s Hz) at %.3f "
                "G/cm on x and Gz_acq (thk %s mm) at %.3f G/cm on z",
                asGiven(host::lro).c_str(), asGiven(host::sw).c_str(), epiro_grad.roamp,
                asGiven(host::thk).c_str(), Gz_acq.amp);
        },
        "raise lro or thk, or lower sw");
}

}  // namespace

void requireWithinPhysicalAxes(const SequenceRun& run)
{
    requireChirps(run);
    if (run.diffusion) {
        requireDiffusionLobe(false, Gzdiff1, run.Gzd1);
        requireDiffusionLobe(true, Gzdiff2, run.Gzd2);
    }
    requireTrain();
}

}  // namespace orv
