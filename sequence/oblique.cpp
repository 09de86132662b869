// The intervals of the stream that play gradients on several logical axes at once, held on every
// physical axis before the stream begins (modules/oblique.h): the chirps with their y and z
// encoding gradients, the diffusion lobes on x, y and z, and the echo train (the readout on x,
// Gz_acq on z). Each is described by the records and amplitudes its statement is issued with
// (stream.cpp); the excitation, the rephaser and the readout prephaser play on one axis each.
// The preparation modules hold their own crushers when they are built, and the statement layer
// holds every statement as it is issued (base/statements.h): these come first, naming what to
// change.
#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/text.h"
#include "engine/raster.h"
#include "host/host.h"
#include "modules/globals.h"
#include "modules/oblique.h"
#include "sequence/sequence.h"

namespace orv {

namespace {

// An interval beyond a limit: how far (its figure over the limit) and its text.
struct Beyond {
    double ratio;
    std::string text;
};

// Notes the interval when a physical axis would exceed its limits, naming what plays in it
// (`describe()`) and what lowers it (`lower(demand)`, for an amplitude; a slope is lowered by
// trise), each formed only then.
template <typename Describe, typename Lower>
void noteBeyond(std::vector<Beyond>& beyond, const PlayedAxis (&axes)[3], const Describe& describe,
                const Lower& lower)
{
    const Orientation o = imagingOrientation();
    const AxisLimits limits = physicalAxisLimits();
    const PhysicalExcess e = excessOf(axes, o, limits);
    if (!e.beyond) return;
    const std::string remedy = e.slope ? std::string() : lower(e.demand);
    beyond.push_back({e.ratio, sformat("%s together: %s", describe().c_str(),
                                       excessText(e, o, limits, remedy.c_str()).c_str())});
}

// "lpe 3 cm, nseg 1": the settings as a lobe's description shows them.
std::string shown(const std::vector<Setting>& settings)
{
    std::string out;
    for (const Setting& s : settings) {
        if (!out.empty()) out += ", ";
        out += s.parameter;
        out += ' ';
        out += asGiven(s.value);
        if (*s.unit) {
            out += ' ';
            out += s.unit;
        }
    }
    return out;
}

// A lobe's description: "Gy_enc (lpe 3 cm, ..., crushers gcrush 25 G/cm)"; "the same crushers"
// where they are those of `before`, the lobe described before it (null: none).
std::string described(const char* name, const ButterflyDesign& lobe, const ButterflyDesign* before)
{
    const bool same = before && lobe.crushers.size() == before->crushers.size() &&
                      std::equal(lobe.crushers.begin(), lobe.crushers.end(),
                                 before->crushers.begin(), [](const Setting& a, const Setting& b) {
                                     return a.parameter == b.parameter && a.value == b.value &&
                                            std::string_view(a.unit) == b.unit;
                                 });
    std::string parts = shown(lobe.plateau);
    if (!lobe.crushers.empty()) {
        if (!parts.empty()) parts += ", ";
        parts += same ? "the same crushers" : "crushers " + shown(lobe.crushers);
    }
    return sformat("%s (%s)", name, parts.c_str());
}

// What to change, each parameter once in the order given, by the way that lowers it: "lower
// gcrush, or raise lpe or thk".
std::string changes(const std::vector<Setting>& settings)
{
    std::vector<std::string> lowered, raised;
    bool raiseFirst = false;
    for (const Setting& s : settings) {
        std::vector<std::string>& list = s.raise ? raised : lowered;
        if (std::find(lowered.begin(), lowered.end(), s.parameter) != lowered.end() ||
            std::find(raised.begin(), raised.end(), s.parameter) != raised.end())
            continue;
        if (lowered.empty() && raised.empty()) raiseFirst = s.raise;
        list.push_back(s.parameter);
    }
    const std::string lower = lowered.empty() ? "" : "lower " + listed(lowered, "or");
    const std::string raise = raised.empty() ? "" : "raise " + listed(raised, "or");
    if (lower.empty() || raise.empty()) return lower + raise;
    return raiseFirst ? raise + ", or " + lower : lower + ", or " + raise;
}

// The part of a butterfly lobe whose amplitude its sample `i` plays: a crusher's time holds the
// ramp between the crusher and the plateau, so a sample there beyond the crusher's amplitude is
// on its way to the plateau (and one in the plateau's time beyond it on its way from a
// crusher).
const std::vector<Setting>& partAt(const SliceSelectGradient& g, const ButterflyDesign& lobe,
                                   std::size_t i)
{
    const double t = (static_cast<double>(i) + 0.5) * g.resolution;
    const double v = i < g.dataPoints.size() ? std::fabs(g.dataPoints[i]) : 0.0;
    if (t < g.cr1TotalDuration)
        return exceeds(v, std::fabs(g.cr1amp)) ? lobe.plateau : lobe.crushers;
    if (t < g.cr1TotalDuration + g.ssDuration)
        return exceeds(v, std::fabs(g.ssamp)) ? lobe.crushers : lobe.plateau;
    return exceeds(v, std::fabs(g.cr2amp)) ? lobe.plateau : lobe.crushers;
}

// Each chirp plays Gy_enc at a y step of -Gysign (the first) or +Gysign (the second) times its
// amplitude, multiplied by vsegsign (+1 in even segments, -1 in odd ones): both signs play. What
// lowers the peak is what sets the parts of the two lobes that add to it where it lies.
void noteChirps(std::vector<Beyond>& beyond, const SequenceRun& run)
{
    const double y = std::fabs(run.Gysign) * Gy_enc.amp;
    const PlayedAxis axes[3] = {{}, playedBetween(Gy_enc, -y, y), playedAt(Gz_enc, Gz_enc.amp)};
    noteBeyond(
        beyond, axes,
        [&] {
            return sformat(
                "the chirps' encoding gradients play %s at +-%.3f G/cm on y and %s at %.3f G/cm "
                "on z",
                described("Gy_enc", run.yEncoding, nullptr).c_str(), y,
                described("Gz_enc", run.zEncoding, &run.yEncoding).c_str(), Gz_enc.amp);
        },
        [&](const PhysicalDemand& d) {
            const double total = d.parts[0] + d.parts[1] + d.parts[2];
            std::vector<Setting> setting;
            const auto add = [&](int axis, const SliceSelectGradient& g,
                                 const ButterflyDesign& lobe) {
                if (!(d.parts[axis] * total > 0)) return;  // adds nothing to the peak
                const std::vector<Setting>& part = partAt(g, lobe, d.amplitudeSample);
                setting.insert(setting.end(), part.begin(), part.end());
            };
            add(1, Gy_enc, run.yEncoding);
            add(2, Gz_enc, run.zEncoding);
            return changes(setting);
        });
}

// The lobes play diff_grad along (dro, dpe) on x and y, the second negated, and their z parts,
// which carry half the slice rephaser and gdiff along dsl (the second less it), at Gzd1 and Gzd2.
void noteDiffusionLobe(std::vector<Beyond>& beyond, bool second, const GenericGradient& z,
                       double Gzd)
{
    const double sign = second ? -1.0 : 1.0;
    const double amp = diff_grad.amp;
    const PlayedAxis axes[3] = {playedAt(diff_grad, sign * dro * amp),
                                playedAt(diff_grad, sign * dpe * amp), playedAt(z, Gzd)};
    noteBeyond(
        beyond, axes,
        [&] {
            return sformat(
                "the %s diffusion lobe plays %sgdiff (%s G/cm) along dro %s and dpe %s "
                "on x and y and %s (%.3f G/cm: half the slice rephaser %s gdiff along "
                "dsl %s) on z",
                second ? "second" : "first", second ? "-" : "", asGiven(host::gdiff).c_str(),
                asGiven(dro).c_str(), asGiven(dpe).c_str(), second ? "Gzd2" : "Gzd1", Gzd,
                second ? "less" : "and", asGiven(dsl).c_str());
        },
        [](const PhysicalDemand&) { return std::string("lower gdiff"); });
}

// The train plays the readout at epiro_grad.roamp on x while Gz_acq plays on z.
void noteTrain(std::vector<Beyond>& beyond)
{
    const PlayedAxis axes[3] = {
        playedAt(epiro_grad, epiro_grad.roamp), {}, playedAt(Gz_acq, Gz_acq.amp)};
    noteBeyond(
        beyond, axes,
        [&] {
            return sformat(
                "the echo train plays its readout lobes (lro %s cm, sw %s Hz) at %.3f "
                "G/cm on x and Gz_acq (thk %s mm) at %.3f G/cm on z",
                asGiven(host::lro).c_str(), asGiven(host::sw).c_str(), epiro_grad.roamp,
                asGiven(host::thk).c_str(), Gz_acq.amp);
        },
        [](const PhysicalDemand&) { return std::string("raise lro or thk, or lower sw"); });
}

}  // namespace

void describeEncoding(SequenceRun& run)
{
    // The strip 10*lpe/nseg and the y bandwidth 4 * Rvalue * belta^2 / Ta (a train of nv/nseg
    // echoes) set Gy_enc's plateau; under Resmod "FT" Rvalue follows from nv/nseg and belta, and
    // the plateau grows with nseg and belta/(1 - belta). The slice sets Gz_enc's; gcrush both
    // lobes' crushers.
    const Setting crusher{"gcrush", host::gcrush, "G/cm"};
    const Setting lpe{"lpe", host::lpe, "cm", true};
    const Setting segments{"nseg", nseg};
    const Setting belta{"belta", run.belta};
    run.yEncoding.crushers = {crusher};
    if (run.Resmod == "FT")
        run.yEncoding.plateau = {lpe, segments, belta};
    else
        run.yEncoding.plateau = {lpe, segments, {"Rvalue", run.Rvalue}, belta};
    run.zEncoding.crushers = {crusher};
    run.zEncoding.plateau = {{"thk", host::thk, "mm", true}};
}

void requireWithinPhysicalAxes(const SequenceRun& run)
{
    std::vector<Beyond> beyond;
    noteChirps(beyond, run);
    if (run.diffusion) {
        noteDiffusionLobe(beyond, false, Gzdiff1, run.Gzd1);
        noteDiffusionLobe(beyond, true, Gzdiff2, run.Gzd2);
    }
    noteTrain(beyond);
    if (beyond.empty()) return;
    if (beyond.size() == 1) refuse("%s", beyond.front().text.c_str());
    std::stable_sort(beyond.begin(), beyond.end(),
                     [](const Beyond& a, const Beyond& b) { return a.ratio > b.ratio; });
    std::string all;
    for (const Beyond& b : beyond) all += (all.empty() ? "" : "; ") + b.text;
    refuse("%zu intervals play beyond a physical axis's limits, the worst first: %s", beyond.size(),
           all.c_str());
}

}  // namespace orv
