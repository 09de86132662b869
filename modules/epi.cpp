// The echo-planar builder: from one readout lobe, one blip and two prephasers it builds the
// train of alternating readout lobes with the phase-encode blips between them, the dwell time of
// every acquired point, and the summary in the EpiGradient record.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/output.h"
#include "base/params.h"
#include "base/state.h"
#include "base/text.h"
#include "engine/primitive.h"
#include "engine/raster.h"
#include "engine/shapefile.h"
#include "host/host.h"
#include "modules/epi.h"
#include "modules/epi_internal.h"

namespace orv {

using epi::charAt;

namespace {

// The amplitude scales of the positive and negative lobes.
struct Scales {
    double positive = 1.0;
    double negative = 1.0;
};

// What ends the run before a step would divide by zero, index before a table or let the blip
// train run short: refused up front, with the value named.
void requireBounds(std::int32_t nv)
{
    if (!(nseg > 0.0)) refuse("nseg must be > 0 (%s)", asGiven(nseg).c_str());
    if (nv < 2) refuse("nv must be >= 2 (%d)", nv);
    if (!(ssepi >= 0.0)) refuse("ssepi must be >= 0 (%s)", asGiven(ssepi).c_str());
}

// The order checks. A single-shot centric order becomes linear.
void checkOrder(std::int32_t nv)
{
    if (charAt(ky_order, 0) == 'c') {
        if (nseg != 1.0) {
            if (truncToInt32(nseg) % 2 != 0)
                host::abort_message(
                    "ERROR %s: Must do even number of shots with centric ordering\n", seqfil());
            if (fract_ky != nv / 2)
                host::abort_message(
                    "ERROR %s: fract_ky must be = nv/2 (%d) for centric acquisition\n", seqfil(),
                    nv / 2);
            return;
        }
        if (host::ix == 1) {
            host::warn_message("WARNING %s: ky_order set to 'l'\n", seqfil());
            host::warn_message(
                "            Only linear ordering allowed with single-shot acquisition\n");
        }
        ky_order[0] = 'l';
    }
    if (fract_ky > nv / 2)
        host::abort_message("ERROR %s: fract_ky must be <= nv/2 (%d)\n", seqfil(), nv / 2);
}

// A train of no echo would be built empty and reported as a success.
void requireEchoes(double etl, std::int32_t nv)
{
    if (!(etl >= 1.0))
        refuse("echo train length etl %g is below 1 (nv %d, fract_ky %s, nseg %s)", etl, nv,
               asGiven(fract_ky).c_str(), asGiven(nseg).c_str());
}

// The echo train length must be whole (the test is one-sided, as the order tables count).
void trainLength(EpiGradient& epi, std::int32_t nv)
{
    const char order = charAt(ky_order, 0);
    double centre = 0.0;
    if (order == 'c') {
        epi.etl = nv / nseg;
        requireEchoes(epi.etl, nv);
        if (exceeds(epi.etl - std::trunc(epi.etl), 0.005))
            host::abort_message("%s: Echo train length (%d/%d) not an integer\n", seqfil(), nv,
                                truncToInt32(nseg));
    } else if (order == 'l') {
        epi.etl = (nv / 2 + fract_ky) / nseg;
        requireEchoes(epi.etl, nv);
        centre = fract_ky / nseg - 1.0;
        if (exceeds(epi.etl - std::trunc(epi.etl), 0.005))
            host::abort_message("%s: Echo train length ((%d/2+%d)/%d = %.2f) not an integer\n",
                                seqfil(), nv, truncToInt32(fract_ky), truncToInt32(nseg), epi.etl);
    } else {
        host::abort_message("%s: ky_order %s not recognized, use 'l' (linear) or 'c' (centric)\n",
                            seqfil(), ky_order.c_str());
    }
    epi.centerEcho = centre + 2.0 * ssepi;
}

// The moments of the blip and of the phase prephaser, from the k-space step between lines.
void phaseMoments(GenericGradient& blip, GenericGradient& prephaser, std::int32_t nv, bool centric)
{
    if (!(blip.fov > 0.0)) refuse("phase-encode field of view must be > 0 (%g mm)", blip.fov);
    const double dk = 1.0 / (host::nuc_gamma() * blip.fov / 10.0);
    if (centric) {
        blip.m0 = 0.5 * nseg * dk;
        prephaser.steps = truncToInt32(nseg);
        prephaser.m0 = 0.5 * truncToInt32(nseg) * dk;
    } else {
        blip.m0 = nseg * dk;
        prephaser.steps = nv;
        prephaser.m0 = nv * dk * 0.5;
    }
}

// A calculation's failure ends the run at once, before its stale record is used.
void requireSolved(std::int32_t error, const char* what)
{
    if (error != 0) host::abort_message("Error in calculation of %s (error %d)", what, error);
}
void requireReadout(const ReadoutGradient& g)
{
    if (g.error == code(Err::GradientTooLarge))
        host::abort_message("Readout gradient too large, increase FOV to %.2fmm",
                            g.bandwidth / (g.gamma * g.maxGrad * 0.1));
    requireSolved(g.error, "readout gradient");
}

// The blip of ramps `ramp` and duration `duration` carries the moment at m0 / (duration - ramp):
// within the blip's limit and the system's slope, as the calculation will judge it.
bool blipFits(const GenericGradient& blip, double ramp, double duration)
{
    const double amp = std::fabs(blip.m0) / (duration - ramp);
    return duration - ramp > 0 && !exceeds(amp, blip.maxGrad) && !exceedsSlewLimit(amp / ramp);
}

// The shortest blip of at least tblip on the raster within the blip's limit and the system's
// slope: for each duration from tblip up, the shortest ramp r that keeps the slope
// m0 / ((D - r) r) within gmax/trise, which the amplitude m0 / (D - r) then allows or not (it
// grows with r). A blip designed from tblip is held to the bound tblip is (a longer one is no
// gradient piece this system plays). Returns false where there is none; a design that fits and
// that the calculation still fails ends the run with its error.
bool shortestTrapezoidBlip(const EpiGradient& epi, GenericGradient& blip)
{
    const double res = blip.resolution;
    if (!(res > 0) || !(std::fabs(blip.m0) > 0)) return false;
    const double m = std::fabs(blip.m0);
    const double slope = systemSlewRate();
    const long long first = std::llround(granularity(epi.tblip, res) / res);
    const long long last = std::llround(std::floor(host::maxGradientPiece / res + 1e-9));
    for (long long n = std::max(first, 2LL); n <= last; ++n) {
        const double D = static_cast<double>(n) * res;
        const double radicand = D * D - 4.0 * m / slope;
        if (radicand < 0) continue;  // no ramp keeps the slope over this duration
        // From one step below the continuous shortest ramp, for the raster's rounding.
        const double shortest = (D - std::sqrt(radicand)) / 2.0;
        for (long long k = std::max(1LL, static_cast<long long>(shortest / res)); 2 * k <= n; ++k) {
            const double r = static_cast<double>(k) * res;
            if (exceeds(m / (D - r), blip.maxGrad)) break;
            if (!blipFits(blip, r, D)) continue;
            blip.tramp = r;
            blip.calcFlag = AMPLITUDE_FROM_MOMENT_DURATION_RAMP;
            blip.duration = D;
            calcPhase(blip);
            requireSolved(blip.error, "phase encoding gradient");
            return true;
        }
    }
    return false;
}

// A blip that no design gives: its parameters named, with the moment and the limits, and what
// to change: a tblip beyond the bound itself, or else the moment (nseg lines over lpe).
[[noreturn]] void refuseBlip(const EpiGradient& epi, const GenericGradient& blip)
{
    const bool beyond = exceeds(granularity(epi.tblip, blip.resolution), host::maxGradientPiece);
    const std::string change = beyond ? sformat("lower tblip to %g s", host::maxGradientPiece)
                                      : std::string("lower nseg or raise lpe");
    refuse(
        "no phase-encode blip of at least tblip (%s s) and at most %g s carries the moment of "
        "nseg (%s) lines of the blip's field of view (%g mm, from lpe %s cm), %g G/cm*s, within "
        "%g G/cm and gmax/trise (%g G/cm/s): %s",
        asGiven(epi.tblip).c_str(), host::maxGradientPiece, asGiven(nseg).c_str(), blip.fov,
        asGiven(host::lpe).c_str(), std::fabs(blip.m0), blip.maxGrad, systemSlewRate(),
        change.c_str());
}

// The shortest blip, rebuilt as a triangle when it is shorter than tblip or too steep. A fast
// system's shortest blip is short, and the triangle that stretches it to tblip carries its moment
// at a peak of m0 / (tblip / 2), which may pass the blip's limit where a slower system's
// trapezoid of tblip fits: there the blip is the shortest trapezoid of at least tblip, so that a
// system that rises faster plays what a slower one does.
void calculateBlip(const EpiGradient& epi, GenericGradient& blip)
{
    blip.calcFlag = SHORTEST_DURATION_FROM_MOMENT;
    blip.writeToDiskFlag = 0;
    calcPhase(blip);
    requireSolved(blip.error, "phase encoding gradient");
    if (epi.tblip > blip.duration || exceeds(blip.amp / blip.tramp, blip.slewRate)) {
        const double r =
            granularity(std::max(epi.tblip / 2.0, blip.amp / blip.slewRate), blip.resolution);
        if (!blipFits(blip, r, 2.0 * r)) {
            if (!shortestTrapezoidBlip(epi, blip)) refuseBlip(epi, blip);
            return;
        }
        blip.tramp = r;
        blip.calcFlag = AMPLITUDE_FROM_MOMENT_DURATION_RAMP;
        blip.duration = 2.0 * r;
        calcPhase(blip);
        requireSolved(blip.error, "phase encoding gradient");
    }
}

// The phase prephaser at glim of its limit, covering fract_ky lines instead of nv/2.
void calculatePhasePrephaser(GenericGradient& prephaser, std::int32_t writeToDisk, std::int32_t nv)
{
    prephaser.maxGrad = prephaser.maxGrad * glim;
    prephaser.calcFlag = SHORTEST_DURATION_FROM_MOMENT;
    prephaser.writeToDiskFlag = writeToDisk;
    calcPhase(prephaser);
    requireSolved(prephaser.error, "phase encoding prephaser");
    prephaser.amp = prephaser.amp * fract_ky / (nv / 2);
}

// A readout ramp too short for the dead time at its foot is lengthened (and ramp sampling,
// when asked for with 'y', turned off). `s` is the longer of "skip" and the blip. The test
// fires up to one dwell t before the dead time itself reaches the ramp, so the dead time can be
// the shorter: the ramp is never made shorter than it was designed, which the slew rate needs.
void lengthenShortRamp(ReadoutGradient& readout, double t, double s)
{
    const double a = host::getval("aqtm");
    if (!(t > readout.tramp - (s / 2.0 + t + a - host::at))) return;
    if (charAt(rampsamp, 0) == 'y') {
        outputf("Blip duration or Min echo spacing is long (%.2fus), ramp sampling turned off",
                s * 1e6);
        rampsamp[0] = 'n';
    }
    readout.tramp = std::max(readout.tramp, t + a - host::at + s / 2.0);
    calcReadout(readout);
    requireReadout(readout);
}

// The readout lobe and its dwell table; the summary's point counts; the working skip value.
std::vector<double> readoutLobe(EpiGradient& epi, ReadoutGradient& readout,
                                ReadoutGradient& navigator, const GenericGradient& blip,
                                double& skip)
{
    const std::int32_t n = readout.numPointsFreq;
    if (n < 1) refuse("np must be >= 2 (%d complex points per lobe)", n);
    std::vector<double> dwell(static_cast<std::size_t>(n));
    navigator.writeToDiskFlag = 0;
    readout.writeToDiskFlag = 0;
    calcReadout(readout);
    requireReadout(readout);

    if (!(host::sw > 0.0)) refuse("sw must be > 0 (%s)", asGiven(host::sw).c_str());
    if (!(epi.ddrsr >= 0.0)) refuse("ddrsr must be >= 0 (%s)", asGiven(epi.ddrsr).c_str());
    const double t = granularity(1.0 / host::sw, 1.0 / epi.ddrsr);
    const double s = std::max(host::getval("skip"), blip.duration);
    skip = s / 2.0;
    lengthenShortRamp(readout, t, s);

    if (charAt(rampsamp, 0) == 'n') {
        std::fill(dwell.begin(), dwell.end(), t);
        dwell.back() = 2.0 * t;
        epi.npFlat = n;
        epi.npRamp = 0;
        skip = (readout.delayBeforeAcq + readout.delayAfterAcq) / 2.0;
    } else {
        std::int32_t count = 0;
        calc_readout_rampsamp(readout, dwell, skip, count);
        epi.npFlat = n - 2 * count;
        epi.npRamp = count;
    }
    requireReadout(readout);
    return dwell;
}

void takeLobe(ReadoutGradient& navigator, const ReadoutGradient& readout)
{
    navigator.amp = readout.amp;
    navigator.dataPoints = readout.dataPoints;
    navigator.duration = readout.duration;
    navigator.tramp = readout.tramp;
    navigator.m0 = readout.m0;
    navigator.m0def = readout.m0def;
    navigator.slewRate = readout.slewRate;
    navigator.numPoints = readout.numPoints;
}

void calculateReadoutPrephaser(GenericGradient& prephaser, const ReadoutGradient& readout,
                               std::int32_t writeToDisk)
{
    if (grora == 0.0) {
        host::warn_message("grora tweaker is 0, probably using old protocol - changed to 1.0");
        grora = 1.0;
    }
    prephaser.writeToDiskFlag = writeToDisk;
    prephaser.balancingM0 = grora * readout.m0def;
    calcRefocus(prephaser);
    requireSolved(prephaser.error, "readout prephaser");
}

// groa lowers the negative lobes (groa > 0) or the positive ones (groa < 0) by |groa| G/cm.
Scales lobeScales(double lobeAmp)
{
    if (groa < 0.0) return {1.0 + groa / lobeAmp, 1.0};
    return {1.0, 1.0 - groa / lobeAmp};
}

// v lobes of L samples each, as a count the records can hold.
std::int32_t trainSamples(std::int32_t v, std::int32_t lobeSamples, const char* what)
{
    const long long count = static_cast<long long>(v) * lobeSamples;
    if (count > std::numeric_limits<std::int32_t>::max())
        host::abort_message("%s: Problem allocating memory for %s", seqfil(), what);
    if (count > host::maxWaveformSamples)
        refuse("the %s (%d lobes of %d samples) is above the %d samples of one waveform", what, v,
               lobeSamples, host::maxWaveformSamples);
    return static_cast<std::int32_t>(count);
}

// The readout train: lobe j is the lobe (even j) or its negation (odd j), scaled.
void readoutTrain(ReadoutGradient& readout, std::int32_t v, Scales scales)
{
    const std::vector<double> lobe = std::move(readout.dataPoints);
    const std::int32_t size = static_cast<std::int32_t>(lobe.size());
    const std::int32_t L = std::min(readout.numPoints, size);
    const std::int32_t total = trainSamples(v, L, "EPI readout gradient");
    // Each polarity's lobe formed once, then laid out lobe after lobe: every sample of the train
    // is written, none zeroed first.
    std::vector<double> lobes[2];
    for (std::vector<double>& l : lobes) l.reserve(static_cast<std::size_t>(L));
    for (std::int32_t i = 0; i < L; ++i) {
        lobes[0].push_back(lobe[i] * scales.positive);
        lobes[1].push_back(lobe[i] * -scales.negative);
    }
    std::vector<double> train;
    train.reserve(static_cast<std::size_t>(total));
    for (std::int32_t j = 0; j < v; ++j)
        train.insert(train.end(), lobes[j % 2].begin(), lobes[j % 2].end());
    readout.dataPoints = std::move(train);
    readout.numPoints = total;
    readout.duration = v * readout.duration;
}

// The blip train: zeros under the steady-state echoes, then each of the etl - 1 blips centred on
// the boundary between two imaging lobes. Nothing is placed past the train's v lobes.
void blipTrain(GenericGradient& blip, const EpiGradient& epi, const ReadoutGradient& readout,
               std::int32_t L)
{
    const std::vector<double> single = std::move(blip.dataPoints);
    const std::int32_t nb = std::min(blip.numPoints, static_cast<std::int32_t>(single.size()));
    const std::size_t room = static_cast<std::size_t>(readout.numPoints);
    // Laid out in order, the zeros only where no blip is (the blips, at most a lobe long, never
    // overlap).
    std::vector<double> train;
    train.reserve(room);
    std::size_t start = static_cast<std::size_t>(truncToInt32(2.0 * ssepi)) * L + (L - nb / 2);
    for (std::int32_t e = 0; e < truncToInt32(epi.etl - 1.0) && start < room; ++e, start += L) {
        train.insert(train.end(), start - train.size(), 0.0);
        const std::size_t n = std::min(static_cast<std::size_t>(std::max(nb, 0)), room - start);
        train.insert(train.end(), single.begin(), single.begin() + static_cast<std::ptrdiff_t>(n));
    }
    train.insert(train.end(), room - train.size(), 0.0);
    blip.dataPoints = std::move(train);
    blip.duration = readout.duration;
    blip.numPoints = readout.numPoints;
}

// What each record handed to calc_epi must be: its place among the arguments, the kinds it may
// have, what that is and the block that builds it, and whether it needs a name (a shape file is
// written under it).
struct Needed {
    const char* what;
    int argument;
    std::int32_t kind, otherKind;
    const char* needs;
    const char* builtWith;
    bool named;
};

const char* kindName(std::int32_t type)
{
    switch (type) {
    case TYPE_NULL: return "null: never constructed, or built with initNull";
    case TYPE_GENERIC: return "generic";
    case TYPE_REFOCUS: return "refocus";
    case TYPE_DEPHASE: return "dephase";
    case TYPE_PHASE: return "phase encode";
    case TYPE_SLICE_SELECT: return "slice select";
    case TYPE_READOUT: return "readout";
    case TYPE_FLOWCOMP: return "flow compensation";
    default: return "no known kind";
    }
}

// A record of another kind than the train needs, or one without the name its shape file is
// written under, is named before any calculation: which argument, and what it needs.
void requireRecord(const GradientHead& g, const std::string& name, const Needed& n)
{
    const std::string calc = buildName("calc_epi");
    if (g.type != n.kind && g.type != n.otherKind)
        refuse(
            "%s: the %s (argument %d) is a record of kind %d (%s); it needs %s: build it with %s",
            calc.c_str(), n.what, n.argument, g.type, kindName(g.type), n.needs, n.builtWith);
    if (n.named && name.empty())
        refuse(
            "%s: the %s (argument %d) has no name: build it with %s and the name its shape file "
            "is written under",
            calc.c_str(), n.what, n.argument, n.builtWith);
}

void requireRecords(const ReadoutGradient& readout, const GenericGradient& blip,
                    const GenericGradient& readoutPrephaser, const GenericGradient& phasePrephaser,
                    const ReadoutGradient& navigator, bool prephasersWritten)
{
    const char* readoutKind = "a readout record";
    const char* phaseKind = "a phase-encode record of the phase field of view and nv steps";
    requireRecord(readout, readout.name,
                  {"readout", 2, TYPE_READOUT, TYPE_READOUT, readoutKind, "init_readout", true});
    requireRecord(blip, blip.name,
                  {"blip", 3, TYPE_PHASE, TYPE_PHASE, phaseKind, "init_phase", true});
    requireRecord(readoutPrephaser, readoutPrephaser.name,
                  {"readout prephaser", 4, TYPE_DEPHASE, TYPE_REFOCUS, "a dephase-kind lobe",
                   "init_readout_refocus", prephasersWritten});
    requireRecord(
        phasePrephaser, phasePrephaser.name,
        {"phase prephaser", 5, TYPE_PHASE, TYPE_PHASE, phaseKind, "init_phase", prephasersWritten});
    requireRecord(navigator, navigator.name,
                  {"navigator", 6, TYPE_READOUT, TYPE_READOUT, readoutKind, "init_readout", true});
}

void requireWritten(const std::vector<double>& samples, std::int32_t count, double resolution,
                    const std::string& name)
{
    if (writeToDisk(samples, count, 0.0, resolution, 1, name) != 0)
        host::abort_message("Problem writing shape %s (%d points) to disk", name.c_str(), count);
}

}  // namespace

void init_epi(EpiGradient& epi)
{
    epi.npRamp = 0;
    epi.npFlat = 0;
    epi.tblip = host::getval("tblip");
    if (!exceeds(epi.tblip, 80e-6)) epi.tblip = 80e-6;
    if (ky_order.size() == 1) ky_order += 'n';
    epi.skip = 0;
    epi.error = 0;
    epi.ddrsr = host::getval("ddrsr");
    if (epi.ddrsr == 0.0) epi.ddrsr = 2500000.0;
}

void calc_epi(EpiGradient& epi, ReadoutGradient& readout, GenericGradient& blip,
              GenericGradient& readoutPrephaser, GenericGradient& phasePrephaser,
              ReadoutGradient& navigator, std::int32_t writeToDisk)
{
    requireRecords(readout, blip, readoutPrephaser, phasePrephaser, navigator, writeToDisk != 0);
    epi::restoreInputs(readout, blip, readoutPrephaser, phasePrephaser);
    const std::int32_t nv = blip.steps;
    requireBounds(nv);
    checkOrder(nv);
    trainLength(epi, nv);
    const bool centric = charAt(ky_order, 0) == 'c';
    phaseMoments(blip, phasePrephaser, nv, centric);
    calculateBlip(epi, blip);
    calculatePhasePrephaser(phasePrephaser, writeToDisk, nv);

    double skip = 0.0;
    std::vector<double> dwell = readoutLobe(epi, readout, navigator, blip, skip);
    takeLobe(navigator, readout);
    calculateReadoutPrephaser(readoutPrephaser, readout, writeToDisk);
    // groa lowers one polarity by |groa|: at or beyond the lobe's amplitude nothing (or the
    // opposite lobe) would be left to play.
    if (!(std::fabs(groa) < navigator.amp))
        refuse("groa (%s G/cm) must be smaller than the readout lobe's amplitude (%g G/cm)",
               asGiven(groa).c_str(), navigator.amp);
    const Scales scales = lobeScales(navigator.amp);

    const std::int32_t L = readout.numPoints;
    if (blip.numPoints > L)
        refuse("phase-encode blip (%d points) longer than a readout lobe (%d points)",
               blip.numPoints, L);
    const std::int32_t v = std::max(truncToInt32(2.0 * ssepi + epi.etl), 0);
    readoutTrain(readout, v, scales);
    blipTrain(blip, epi, readout, L);

    epi.skip = skip;
    epi.duration = readout.duration;
    epi.dwell = std::move(dwell);
    epi.numPoints = readout.numPoints;
    epi.roAmpPos = scales.positive * navigator.amp;
    epi.roAmpNeg = -(scales.negative * navigator.amp);
    epi.peAmp = blip.amp;

    requireWritten(readout.dataPoints, readout.numPoints, readout.resolution, readout.name);
    requireWritten(navigator.dataPoints, navigator.numPoints, navigator.resolution, navigator.name);
    requireWritten(blip.dataPoints, blip.numPoints, blip.resolution, blip.name);
    epi::writeOrder(epi, nv, centric);
    epi::noteInputsLeft(readout, blip, readoutPrephaser, phasePrephaser);
}

void displayEPI(const EpiGradient& epi)
{
    outputf("\n----------------- EPI GRADIENT --------------------\n");
    outputf("=== Options: ===\n");
    outputf("fract_ky:      %.0f\n", fract_ky);
    outputf("nseg,etl,echo: %.0f, %.0f, %.0f\n", nseg, epi.etl, epi.centerEcho);
    outputf("navigator:     %s\n", navigator.c_str());
    outputf("rampsamp:      '%s'\n", rampsamp.c_str());
    outputf("ky_order:      '%s'\n", ky_order.c_str());
    outputf("tblip:         %.2fus\n", epi.tblip * 1e6);
    outputf("=== Calculated ===\n");
    outputf("np ramp,flat:  %.0f, %.0f\n", epi.npRamp, epi.npFlat);
    outputf("skip:          %.2fus\n", epi.skip * 1e6);
    outputf("RO amps:       %.3f, %.3fG/cm\n", epi.roAmpPos, epi.roAmpNeg);
    outputf("PE amp:        %.3fG/cm\n", epi.peAmp);
    outputf("Total duration %.2fms\n", epi.duration * 1000);
    outputf("Waveform pts   %d\n", epi.numPoints);
    outputf("petable:       '%s'\n", host::petable.c_str());
    outputf("=== Tweakers: ===\n");
    outputf("groa, grora:   %.3f, %.3f\n", groa, grora);
    outputf("tep:           %.3f us\n", tep * 1e6);
    outputf("ssepi:         %.0f\n", ssepi);
    outputf("Errors:        %.0f\n", epi.error);
    outputf("%s\n", std::string(52, '-').c_str());
}

}  // namespace orv
