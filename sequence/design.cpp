// The first stage of a run: the sequence's own parameters, the echo-planar readout, the chirp
// bandwidths, the excitation with its slice gradient and lists, the chirp shape, the segment
// positions and the chirps' lists, the y and z encoding gradients, the z gradient of the
// readout with its rephaser, and the readout frequency offsets.
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "base/error.h"
#include "base/gate.h"
#include "base/params.h"
#include "base/state.h"
#include "base/statements.h"
#include "base/text.h"
#include "engine/primitive.h"
#include "engine/raster.h"
#include "host/host.h"
#include "modules/blocks.h"
#include "modules/epi.h"
#include "modules/globals.h"
#include "rf/power.h"
#include "rf/rffile.h"
#include "sequence/chirp.h"
#include "sequence/frame.h"
#include "sequence/sequence.h"

namespace orv {

namespace {

// Entries of a list the host fills for `count` slices or segments (at least one, so that the
// list always has storage).
std::size_t listSize(double count)
{
    return count >= 1.0 ? static_cast<std::size_t>(std::ceil(count)) : 1u;
}

// The slice-loop mode (seqcon[1]) and the geometry every later step divides by, refused up front
// with the parameter named; a slice or field of view no scanner holds, too (a slice gradient
// too weak to scale into a shape file's DAC values).
void requireGeometry()
{
    if (host::seqcon.size() < 2)
        refuse("seqcon (\"%s\") must have a second character, the slice loop mode ('c' or 's')",
               host::seqcon.c_str());
    if (!(host::thk > 0.0))
        refuse("thk (slice thickness) must be > 0 (%s mm)", asGiven(host::thk).c_str());
    requireAtMost("thk", host::thk, host::maxSliceThickness, " mm");
    if (!(host::lpe > 0.0))
        refuse("lpe (phase-encode field of view) must be > 0 (%s cm)", asGiven(host::lpe).c_str());
    requireAtMost("lpe", host::lpe, host::maxFieldOfView, " cm");
    requireAtMost("lro", host::lro, host::maxFieldOfView, " cm");
    // The slice loop and the lists count whole slices: a fraction would play a loop of 1.5
    // passes and a tr divided by it.
    if (host::ns != std::floor(host::ns))
        refuse("ns (%s) must be a whole number of slices, from 1 to %d", asGiven(host::ns).c_str(),
               host::maxSlices);
    if (!(host::ns > 0.0))
        refuse("ns (number of slices) must be > 0 (%s)", asGiven(host::ns).c_str());
    if (host::ns > host::maxSlices)
        refuse("ns (%s) exceeds the %d slice positions (pss) the host holds",
               asGiven(host::ns).c_str(), host::maxSlices);
}

// A time that the stream plays as a wait: not negative (NaN refused too).
void requireNotNegativeTime(const char* name, double value)
{
    if (!(value >= 0.0)) refuse("%s must be >= 0 (%s s)", name, asGiven(value).c_str());
}

// What the acquisition takes from the host: gates and times that are waits, at most aqtm of
// acquisition in each echo (a longer one would run past its lobe and take the data of the next).
void requireAcquisitionInputs()
{
    requireNotNegativeTime("alfa", host::alfa);
    requireNotNegativeTime("rof1", host::rof1);
    requireNotNegativeTime("rof2", host::rof2);
    if (host::at > host::aqtm)
        refuse("at (%s s) is above aqtm (%s s): each echo would outlast its readout lobe",
               asGiven(host::at).c_str(), asGiven(host::aqtm).c_str());
    if (!(ssc >= 0.0)) refuse("ssc must be >= 0 (%s)", asGiven(ssc).c_str());
}

bool whole(double value)
{
    return value == std::floor(value);
}

constexpr const char* kNpRule = "np counts the real and imaginary points of one echo";
constexpr const char* kNvRule = "fract_ky is nv/2";
[[noreturn]] void refuseNotWholeEven(const char* name, double value, const char* why)
{
    refuse("%s (%s) must be a whole even number: %s", name, asGiven(value).c_str(), why);
}

// The bounds, before the builders: points, lines and shots size the train, its tables and its
// shape files; the echo window, the gradient pieces and the receiver raster its length; tep,
// ticks and the transients are played as they are. Counts are whole numbers, checked before
// their ranges so that each refusal says what is wrong.
void requireBounds()
{
    // np counts the real and imaginary points of an echo; the sequence samples half of k-space
    // and as much again (fract_ky = nv/2): its order tables and echo pairs need nv/2 whole.
    if (!whole(host::np)) refuseNotWholeEven("np", host::np, kNpRule);
    if (!whole(host::nv)) refuseNotWholeEven("nv", host::nv, kNvRule);
    requireAtMost("np", host::np, host::maxPoints, "");
    requireAtMost("nv", host::nv, host::maxLines, "");
    // The lower bounds as the echo-planar builder holds them, here for every element: a later
    // element skips the builder but plays the element's np and nv.
    if (!(host::np >= 2)) refuse("np must be >= 2 (%s)", asGiven(host::np).c_str());
    if (!(host::nv >= 2)) refuse("nv must be >= 2 (%s)", asGiven(host::nv).c_str());
    if (!whole(host::np / 2)) refuseNotWholeEven("np", host::np, kNpRule);
    if (!whole(host::nv / 2)) refuseNotWholeEven("nv", host::nv, kNvRule);
    // A fraction of a transient would scale the experiment time, not add an acquisition.
    if (!whole(host::nt))
        refuse("nt (%s) must be a whole number of transients, at least 1",
               asGiven(host::nt).c_str());
    if (!(host::nt >= 1.0)) refuse("nt must be >= 1 (%s)", asGiven(host::nt).c_str());
    // More shots than lines leave an echo train below 1, which the builder refuses.
    if (!(nseg >= 1)) refuse("nseg (%s shots) must be at least 1", asGiven(nseg).c_str());
    if (ssepi > 0.0)
        refuse(
            "ssepi (%s) adds 2*ssepi readout lobes that the echo-pair loop does not acquire; set "
            "ssepi to 0",
            asGiven(ssepi).c_str());
    requireNotNegativeTime("at", host::at);
    requireAtMost("aqtm", host::aqtm, host::maxEchoWindow, " s");
    const double window = host::np / (2 * host::sw);
    if (!(window <= host::maxEchoWindow))
        refuse("np/(2*sw) (%s points at sw %s Hz: %g s) is above the %g s one echo may acquire",
               asGiven(host::np).c_str(), asGiven(host::sw).c_str(), window, host::maxEchoWindow);
    const double ddrsr = host::getvalnwarn("ddrsr");
    if (!(ddrsr == 0 || ddrsr >= host::minReceiverRate))
        refuse("ddrsr (%s Hz) must be 0 (the default) or at least %g Hz", asGiven(ddrsr).c_str(),
               host::minReceiverRate);
    requireAtMost("trise", host::trise, host::maxGradientPiece, " s");
    requireAtMost("trampfixed", trampfixed, host::maxGradientPiece, " s");
    requireAtMost("skip", host::getvalnwarn("skip"), host::maxGradientPiece, " s");
    requireAtMost("tblip", host::getvalnwarn("tblip"), host::maxGradientPiece, " s");
    if (!(std::fabs(tep) <= host::maxGradientAdvance))
        refuse("tep (%s s) must lie within +-%g s", asGiven(tep).c_str(), host::maxGradientAdvance);
    // ticks counts gate events.
    if (!whole(host::ticks))
        refuse("ticks (%s) must be a whole number of gate events", asGiven(host::ticks).c_str());
    if (!(host::ticks >= 0 && host::ticks <= host::maxGateEvents))
        refuse("ticks (%s) must lie between 0 and %g", asGiven(host::ticks).c_str(),
               host::maxGateEvents);
}

// Gysign is the sign of the y encoding steps and of the segment offset Gysign*ppe, and it
// multiplies the chirp gradients' y step, which is designed against gmax: a sign, no more.
void requireGysign(const SequenceRun& run)
{
    if (!(run.Gysign >= -1 && run.Gysign <= 1))
        refuse("Gysign (%s) is the sign of the y encoding: it must lie within -1 and 1",
               asGiven(run.Gysign).c_str());
}

// The readout, slice and encoding gradients are designed for a positive gyromagnetic ratio: a
// negative one would give negative fields of view and amplitudes.
void requirePositiveGamma()
{
    const double gamma = host::nuc_gamma();
    if (gamma > 0) return;
    if (host::getvalnwarn("nucgamma") != 0)
        refuse(
            "nucgamma (%s Hz/G) is a negative gyromagnetic ratio: this sequence's gradients are "
            "designed for gamma > 0",
            asGiven(gamma).c_str());
    char tn[256] = {};
    host::getstrnwarn("tn", tn, sizeof tn);
    refuse(
        "tn %s has a negative gyromagnetic ratio (%s Hz/G): this sequence's gradients are "
        "designed for gamma > 0",
        host::printable(tn).c_str(), asGiven(gamma).c_str());
}

// seqfil begins the name of the phase-encode table in tablib ("<seqfil>_nv64_f32_lin1") and is
// quoted by the messages: refused before anything is written when it could not begin a file
// name (an empty seqfil begins none).
void requireSequenceName()
{
    if (!host::seqfil.empty() && !host::safeName(host::seqfil))
        refuse(
            "seqfil ('%s') must not contain '/', '..', a blank or a control byte: it names the "
            "phase-encode table",
            host::printable(host::seqfil).c_str());
}

// The sequence's own parameters.
void readOwnParameters(SequenceRun& run)
{
    run.Rvalue = host::getval("Rvalue");
    run.belta = host::getval("belta");
    run.Gysign = host::getval("Gysign");
    run.Tf = host::getval("Tf");
    run.cpcor = host::getval("cpcor");
    char buf[256] = {};
    host::getstr("Resmod", buf, sizeof buf);
    run.Resmod = buf;
    run.nvEntry = host::nv;
}

// The echo-pair loop acquires two echoes a pass and as many passes as half the train has lobes.
void requireWholeEchoPairs()
{
    const double pairs = 0.5 * epi_grad.etl;
    if (pairs != std::floor(pairs))
        refuse(
            "echo train length %g (nv/nseg) must be even: each pass of the echo-pair loop acquires "
            "two echoes",
            epi_grad.etl);
}

// The echo-planar readout train, its prephasers, blips and navigator.
void designReadout()
{
    init_readout(epiro_grad, "jHAXOgro", host::lro, host::np, host::sw);
    init_readout_refocus(ror_grad, "jHAXOgror");
    init_phase(epipe_grad, "jHAXOgpe", host::lpe * 10, host::nv);
    // Both phase records hold 100 * lpe: the block multiplies by 10 once more. Neither is played;
    // the builder takes its blip timing from epipe_grad.
    init_phase(per_grad, "jHAXOper", 10 * host::lpe, host::nv);
    init_readout(nav_grad, "jHAXOgnav", host::lro, host::np, host::sw);
    init_epi(epi_grad);
    // A character, not the literal "l": GCC 12 at -O2 takes a short literal's assignment for an
    // overlapping copy (a false -Wrestrict), as it does "'" + text + "'" (host::quoted).
    ky_order = 'l';
    etl = host::nv;
    fract_ky = host::nv * 0.5;
    calc_epi(epi_grad, epiro_grad, epipe_grad, ror_grad, per_grad, nav_grad, 1);
    requireWholeEchoPairs();
}

// The chirp the generator is to make: a length of whole steps it can hold, and a time-bandwidth
// product above the least a chirp has whose band each step still sweeps in less than a turn.
void requireChirp(const SequenceRun& run)
{
    const double steps = std::round(run.Tp / host::chirpStep);
    if (!(steps >= host::minChirpSteps && steps <= host::maxChirpSteps))
        refuse(
            "the chirp length Tp (%g s = Ta %g s * 0.25 / belta %s) must be %ld to %ld steps of %g "
            "us: shorten the readout train or raise belta",
            run.Tp, run.Ta, asGiven(run.belta).c_str(), host::minChirpSteps, host::maxChirpSteps,
            host::chirpStep * 1e6);
    const double most = steps / kPwbwFactor;
    if (!(run.Rvalue >= host::minChirpBandwidthProduct && run.Rvalue < most))
        refuse(
            "Rvalue (%s, the chirps' time-bandwidth product) must be at least %g and below %g for "
            "a chirp of %g steps",
            asGiven(run.Rvalue).c_str(), host::minChirpBandwidthProduct, most, steps);
}

// The chirp's share between y and z, its time-bandwidth product, length and
// bandwidths.
void designChirpBandwidth(SequenceRun& run)
{
    if (run.belta < 0 || run.belta > 1) run.belta = 0.5;
    if (run.belta == 0 || run.belta == 1)
        refuse(
            "belta must lie strictly between 0 and 1 (%s): the chirp length or its z bandwidth "
            "would divide by zero",
            asGiven(run.belta).c_str());
    if (run.Resmod == "FT") {
        run.Rvalue = host::nv / nseg * 0.25 / run.belta / (1 - run.belta);
        putResult("Rvalue= ", run.Rvalue);
    }
    run.Ta = epiro_grad.duration;
    if (!(run.Ta > 0))
        refuse("the readout train %s has no duration (%g s)", epiro_grad.name.c_str(), run.Ta);
    run.Tp = run.Ta * 0.25 / run.belta;
    requireChirp(run);
    run.BW = run.Rvalue / run.Tp;
    run.gamma = host::nuc_gamma();
    run.BWz = (1 - run.belta) * run.BW;
    if (!(run.BWz > 0))
        refuse("Rvalue must be > 0 (%s): the excitation's bandwidth BWz would not be positive",
               asGiven(run.Rvalue).c_str());
}

// The excitation's width follows from its shape's time-bandwidth product: a shape that cannot
// be read, or one without a product above 0, ends the run before any width is written or
// played, even when orvabort has turned the shape's own error into a warning.
void requireExcitationShape()
{
    if (p1_rf.error == code(Err::RfShapeMissing))
        refuse("p1pat: the excitation shape '%s.RF' cannot be found",
               host::printable(host::p1pat).c_str());
    if (!(p1_rf.header.exciteWidth > 0))
        refuse("p1pat: the excitation shape '%s' has no time-bandwidth product above 0 (%g)",
               host::printable(host::p1pat).c_str(), p1_rf.header.exciteWidth);
}

// The excitation at the z bandwidth, its slice gradient and its lists.
void designExcitation(SequenceRun& run)
{
    // The first read gives the shape's header, from which p1 follows: the set's own p1 is not
    // played, and one the host cannot play (0 in a set that never ran, a width init_rf refuses)
    // is read at 1 ms.
    const bool playable = host::p1 > 0 && std::isfinite(host::p1);
    init_rf(p1_rf, host::p1pat.c_str(), playable ? host::p1 : 1e-3, flip1, host::rof1, host::rof2);
    requireExcitationShape();
    host::p1 = p1_rf.header.exciteWidth / run.BWz;
    putResult("p1= ", host::p1 * 1e6);
    init_rf(p1_rf, host::p1pat.c_str(), host::p1, flip1, host::rof1, host::rof2);
    init_slice(ss_grad, "ss", host::thk);
    calc_rf(p1_rf, "tpwr1", "tpwr1f");
    // The slice gradient, its rephasing moment and the offsets are designed for the bandwidth
    // the excitation is played at, its excite width over the played duration (BWz up to the
    // host's rounding of p1), at every flip angle: the flip rule would take the invert width
    // from 135 to 225 degrees and design them for a gradient other than the one played.
    p1_rf.bandwidth = p1_rf.header.exciteWidth / p1_rf.rfDuration;
    calc_slice(ss_grad, p1_rf, 1, "");

    const int mode = host::seqcon[1];
    run.freq90.assign(listSize(host::ns), 0.0);
    gen_offsetlist(host::pss, ss_grad.ssamp, 0.0, run.freq90.data(), host::ns, mode, host::OBSch);
    // The host plays the list from the pulse's end; the display side takes the centre fraction.
    run.shapelist90 =
        gen_shapelist_init(p1_rf.pulseName.c_str(), ss_grad.rfDuration, run.freq90.data(), host::ns,
                           1 - ss_grad.rfFraction, mode, host::OBSch, ss_grad.rfFraction,
                           {"p1_rf.pulseName", "ss_grad.rfDuration", "freq90", "ns",
                            "ss_grad.rfFraction", "seqcon[1]"});
}

// The segment positions, alternating in sign, spaced lpe/nseg about Gysign*ppe.
void segmentPositions(SequenceRun& run)
{
    run.segpos.assign(listSize(nseg), 0.0);
    if (currentBuild() != Build::Acquisition) return;
    const double lpe = host::lpe;
    for (std::size_t i = 0; static_cast<double>(i) < nseg; ++i) {
        const double s = i % 2 == 0 ? 1.0 : -1.0;
        run.segpos[i] = s * (static_cast<double>(i) * lpe / nseg + (-lpe / 2 + (lpe / nseg) * 0.5) +
                             run.Gysign * host::ppe);
    }
}

// The encoding amplitudes and the chirps' offset and shape lists.
void designChirpLists(SequenceRun& run)
{
    run.BWy = run.BW * run.belta;
    run.Gzenc = (run.BWz / run.gamma) / (host::thk * 0.1);
    run.Gyenc = run.BWy / run.gamma / host::lpe / nseg;
    run.chirpoffset1.assign(listSize(nseg), 0.0);
    run.chirpoffset2.assign(listSize(nseg), 0.0);
    const double g = run.Gyenc * nseg * nseg;
    gen_offsetlist(run.segpos.data(), -g, 0.0, run.chirpoffset1.data(), nseg, 'c', host::OBSch);
    gen_offsetlist(run.segpos.data(), g, 0.0, run.chirpoffset2.data(), nseg, 'c', host::OBSch);
    // The acquisition build starts the chirps' lists at 0.0, the display side at 1.0.
    run.shapechirp1 = gen_shapelist_init(
        run.chirp.name, run.chirp.pw, run.chirpoffset1.data(), nseg, 0.0, 'c', host::OBSch, 1.0,
        {"jHAXOchirp180.name", "jHAXOchirp180.pw", "chirpoffset1", "nseg", "1", "'c'"});
    run.shapechirp2 = gen_shapelist_init(
        run.chirp.name, run.chirp.pw, run.chirpoffset2.data(), nseg, 0.0, 'c', host::OBSch, 1.0,
        {"jHAXOchirp180.name", "jHAXOchirp180.pw", "chirpoffset2", "nseg", "1", "'c'"});
}

// The chirps' y encoding gradient covers one segment's strip of the phase field, 10*lpe/nseg mm,
// at the chirps' y bandwidth BWy = belta * Rvalue / Tp = 4 * Rvalue * belta^2 / Ta: calc_slice
// takes the strip for a slice thickness and refuses a plateau BWy / (gamma * strip) above gmax as
// a slice too thin, naming a thickness nobody set. Said here first, with what sets the plateau,
// by the library's own figure and test, where the library will reach that test (its block
// computes, and the crushers have a duration). Under Resmod "FT" Rvalue is nv/nseg * 0.25 /
// belta / (1 - belta), so BWy is (nv/nseg) * belta / (1 - belta) / Ta: the train Ta is nv/nseg
// echoes long, so the band is belta / (1 - belta) over one echo's time; nv does not move it, and
// nseg lowers the plateau through a wider strip.
void namePhaseStripAboveGmax(const SequenceRun& run)
{
    if (!computedThisElement(Gy_enc.blocks) || !exceeds(Gy_enc.cr1TotalDuration, 0.0)) return;
    const double needs = slicePlateau(p2_rf.bandwidth, Gy_enc);
    if (!exceeds(needs, Gy_enc.maxGrad)) return;
    const bool ft = run.Resmod == "FT";
    const std::string band =
        ft ? sformat(
                 "(nv/nseg) * belta / (1 - belta) / Ta (Resmod \"FT\": Rvalue %s = nv/nseg * "
                 "0.25 / belta / (1 - belta); nv %s, belta %s, the train Ta %g s)",
                 asGiven(run.Rvalue).c_str(), asGiven(run.nvEntry).c_str(),
                 asGiven(run.belta).c_str(), run.Ta)
           : sformat("4 * Rvalue * belta^2 / Ta (Rvalue %s, belta %s, the train Ta %g s)",
                     asGiven(run.Rvalue).c_str(), asGiven(run.belta).c_str(), run.Ta);
    warnRefusal(
        "the chirps' y gradient needs %s G/cm, above gmax (%s G/cm), to encode the phase strip "
        "10*lpe/nseg of %g mm (lpe %s cm, nseg %s): it is the chirps' y bandwidth %s over gamma "
        "and the strip; %s",
        shownAbove(needs, Gy_enc.maxGrad, 1).c_str(), asGiven(Gy_enc.maxGrad).c_str(),
        Gy_enc.thickness, asGiven(host::lpe).c_str(), asGiven(nseg).c_str(), band.c_str(),
        ft ? "raise lpe, or lower belta or nseg (a wider strip)"
           : "raise lpe, lower nseg, Rvalue or belta, or lengthen the train");
}

// One record's crusher section as the butterfly designs it from a crusher amplitude: a ramp
// from 0 up to the amplitude and one from it to the record's plateau, each at the system's slope
// and put on the raster; the section's time must hold both.
struct CrusherRamps {
    const SliceSelectGradient* record = nullptr;
    double plateau = 0;  // G/cm
    double up = 0, on = 0;
    double total() const { return up + on; }
};
CrusherRamps crusherRamps(const SliceSelectGradient& g, double plateau, double amplitude)
{
    const double slope = systemSlewRate();
    return {&g, plateau, granularity(std::fabs(amplitude) / slope, g.resolution),
            granularity(std::fabs(amplitude - plateau) / slope, g.resolution)};
}
// The butterfly's own test: a plateau shorter than 0 beyond the tolerance.
bool holds(const CrusherRamps& c, double tcrush)
{
    return !(tcrush - c.total() < -kTol);
}

// The chirps' crushers are given their amplitude gcrush and their time tcrush, the same on
// Gy_enc and Gz_enc. Where their two ramps at the rise time in force (the oblique rule makes it
// sqrt(3)*trise) outlast tcrush, the butterfly refuses with the engine's slew-rate text, which
// names nothing. Said here first, where the library will reach that test (the block computes,
// the crushers have a time, the plateau is within gmax): the crushers' figures, the ramps of the
// record that needs the most, the rise time and why, and what plays, the least tcrush and the
// most gcrush that both records' ramps fit in.
void nameCrushersBeyondTcrush(const SequenceRun& run, double tcrush)
{
    if (!(tcrush > 0) || !(systemSlewRate() > kTol)) return;
    std::vector<const SliceSelectGradient*> records;
    std::vector<double> plateaus;
    for (const auto& [g, band] : {std::pair{&Gy_enc, run.BWy}, std::pair{&Gz_enc, run.BWz}}) {
        const double plateau = slicePlateau(band, *g);
        if (!computedThisElement(g->blocks) || exceeds(plateau, g->maxGrad)) continue;
        records.push_back(g);
        plateaus.push_back(plateau);
    }
    const double gcrush = host::gcrush;
    const auto fitAt = [&](double amplitude) {
        for (std::size_t i = 0; i < records.size(); ++i)
            if (!holds(crusherRamps(*records[i], plateaus[i], amplitude), tcrush)) return false;
        return true;
    };
    if (fitAt(gcrush)) return;
    CrusherRamps worst;
    for (std::size_t i = 0; i < records.size(); ++i) {
        const CrusherRamps c = crusherRamps(*records[i], plateaus[i], gcrush);
        if (c.total() > worst.total()) worst = c;
    }
    std::string change = sformat("raise tcrush to %s s", asComputed(worst.total()).c_str());
    // The most gcrush (of its sign) whose ramps fit: the ramps grow with it once it passes the
    // plateaus, so the boundary lies between 0 (where they may fit) and gcrush (where not).
    if (fitAt(0.0)) {
        double lo = 0, hi = 1;
        for (int i = 0; i < 60; ++i) {
            const double mid = 0.5 * (lo + hi);
            (fitAt(mid * gcrush) ? lo : hi) = mid;
        }
        double most = lo * std::fabs(gcrush) > 0 ? downToThreeDigits(lo * std::fabs(gcrush)) : 0;
        // Three digits of it, stepped down while the figure as printed does not fit.
        for (int i = 0; i < 10 && most > 0 && !fitAt(std::copysign(most, gcrush)); ++i)
            most = downToThreeDigits(most * (1 - 1e-3));
        if (most > 0 && fitAt(std::copysign(most, gcrush)))
            change += sformat(", or %s gcrush to %s G/cm", gcrush < 0 ? "raise" : "lower",
                              asGiven(std::copysign(most, gcrush)).c_str());
    }
    warnRefusal(
        "the chirps' crushers (gcrush %s G/cm for tcrush %s s) ramp up to gcrush in %s s and on "
        "to %s's plateau (%.3g G/cm) in %s s at %s: %s s, longer than tcrush; %s",
        asGiven(gcrush).c_str(), asGiven(host::tcrush).c_str(), asComputed(worst.up).c_str(),
        worst.record == &Gy_enc ? "Gy_enc" : "Gz_enc", worst.plateau, asComputed(worst.on).c_str(),
        riseTimeInForce().c_str(), asComputed(worst.total()).c_str(), change.c_str());
}

// The chirp pulse and its y and z encoding gradients, each at its share of the chirp
// bandwidth: Gz_enc's plateau is Gzenc, Gy_enc's Gyenc * nseg^2.
void designEncoding(SequenceRun& run)
{
    init_rf(p2_rf, run.chirp.name, run.Tp, 180.0, host::rof1, host::rof2);
    // The crushers' duration put on the gradient raster, as a generic lobe's is (the
    // preparation modules' crushers): the butterfly solver takes only a duration on it.
    const double tcrush = granularity(host::tcrush, kGradRaster);
    init_slice_butterfly(Gy_enc, "Gy", 10 * host::lpe / nseg, host::gcrush, tcrush);
    init_slice_butterfly(Gz_enc, "Gz", host::thk, host::gcrush, tcrush);
    describeEncoding(run);
    p2_rf.bandwidth = run.BWy;
    namePhaseStripAboveGmax(run);
    nameCrushersBeyondTcrush(run, tcrush);
    calc_slice(Gy_enc, p2_rf, 1, "Gyenc");
    p2_rf.bandwidth = run.BWz;
    calc_slice(Gz_enc, p2_rf, 1, "Gzenc");
}

// The z gradient under the whole readout train (its ramps forced to the train's skip),
// its rephaser, and the readout frequency offsets.
void designAcquisition(SequenceRun& run)
{
    trampfixed = epi_grad.skip;
    init_generic(Gz_acq, "Gzacq", run.Gzenc, run.Ta);
    calc_generic(Gz_acq, 1, "Gzacq", "tacq");
    trampfixed = 0;
    init_dephase(Gz_per, "Gzper");
    calc_dephase(Gz_per, 1, 0.5 * Gz_acq.m0 + ss_grad.m0ref, "", "");
    run.rofreq1 = gen_poffset(host::pro, epiro_grad.roamp, host::OBSch, host::resto,
                              "44 poffset  1 0 3 pro %.10f epiro_grad.roamp %.10f  resto %.10f\n");
    run.rofreq2 = gen_poffset(host::pro, -epiro_grad.roamp, host::OBSch, host::resto,
                              "44 poffset  1 0 3 pro %.10f -epiro_grad.roamp %.10f  resto %.10f\n");
}

}  // namespace

void designSequence(SequenceRun& run)
{
    readOwnParameters(run);
    get_parameters();
    euler_test();
    requireGeometry();
    requireAcquisitionInputs();
    requireBounds();
    requireGysign(run);
    requirePositiveGamma();
    requireSequenceName();
    if (tep < 0) {
        host::gpropdelay += tep;
        tep = 0;
    }
    host::setacqmode(18);
    // The readout and blip slew rates stay as the constructors and the builder set them: a
    // reduction for oblique planes would act only on records constructed again.
    designReadout();
    designChirpBandwidth(run);
    designExcitation(run);
    run.chirp =
        generateChirp(run.Rvalue, run.Tp, run.cpcor,
                      {.Ta = run.Ta, .belta = run.belta, .RvalueFromResmod = run.Resmod == "FT"});
    segmentPositions(run);
    designChirpLists(run);
    designEncoding(run);
    designAcquisition(run);
}

}  // namespace orv
