// The single-shot spatiotemporal-encoding diffusion sequence: a slice-selective excitation, two
// chirp 180-degree pulses under y and z encoding gradients, optional diffusion lobes between
// them and an echo-planar readout, repeated over segments and slices.
//
// One run (an array element) has three stages, the same in every build: the design (its own
// parameters, the echo-planar readout, the excitation, the chirp and the encoding gradients),
// the timing (spoiler, diffusion lobes, TE, the preparation modules and TR), and the stream
// (error check, phase tables, write-back and the statements). A stage ends the run when a check
// fails, through orv::refuse (base/error.h), or the host's abort_message where the message is
// fixed word for word (a TE or TR too short, a chirp's power).
#pragma once

#include <string>
#include <vector>

#include "engine/generic.h"
#include "gradients/kinds.h"
#include "host/host.h"

namespace orv {

// The sequence's own gradient records. Like the library's global records they live for the
// process: the gated building blocks compute them on the first array element, on every element
// when orvarray is set, and on every later element whose values differ from those they were
// computed from; a later element of the same values plays them as they were left.
extern SliceSelectGradient Gy_enc;  // y encoding under each chirp ("Gy")
extern SliceSelectGradient Gz_enc;  // z encoding under each chirp ("Gz")
extern GenericGradient Gz_acq;      // z gradient during the readout train ("Gzacq")
extern GenericGradient Gz_per;      // z rephasing lobe between the chirps ("Gzper")
extern GenericGradient Gzdiff1;     // z parts of the two diffusion lobes
extern GenericGradient Gzdiff2;
// The minimum repetition time of the last run (s), ns slices included.
extern double trmin;

// One echo of the echo-pair loop as the stream issues it: the lead before the acquisition,
// startacq(alfa), np/2 points at 1/sw, the rest of the last dwell entry, the sample of aqtm - at
// when positive, and the closing wait. Every echo lasts its lobe (epi_grad.duration /
// epi_grad.etl) with its window centred on it: without ramp samples the lead is
// epi_grad.skip - alfa and the closing wait epi_grad.skip - 1/sw - (aqtm - at), less the last
// dwell entry's excess over 2/sw when 1/sw lies off the receiver raster; with ramp samples the
// lead is (lobe - np/2/sw)/2 - alfa and the closing wait what is left of the lobe.
struct EchoDelays {
    bool rampSampled = false;
    double lead = 0;
    double dwellRest = 0;
    double sample = 0;
    double closing = 0;
    double rasterExcess = 0;  // the last dwell entry beyond 2/sw (0 on the raster)
    double duration = 0;      // the whole echo
};

// What one run computes, in the order the stages compute it.
// A parameter that sets a part of a lobe, as the lobe's design takes it: its name, its value and
// unit (a refusal shows "lpe 3 cm") and whether raising it lowers the part's amplitude.
struct Setting {
    std::string parameter;
    double value = 0;
    const char* unit = "";
    bool raise = false;
};
// What sets each part of a butterfly lobe: the plateau under the pulse and the crushers on
// either side. A refusal of an interval the lobe plays in shows them with the lobe and offers
// those of the part where the interval asks the most.
struct ButterflyDesign {
    std::vector<Setting> plateau;
    std::vector<Setting> crushers;
};

struct SequenceRun {
    // The sequence's own host parameters.
    double Rvalue = 0;  // time-bandwidth product of the chirps
    double belta = 0;   // share of the chirp bandwidth given to y, strictly between 0 and 1
    double Gysign = 0;  // sign of the y encoding steps and of the segment offset
    double Tf = 0;      // s, taken out of te_delay2
    double cpcor = 0;   // factor on the reference pulse width given to the chirp generator
    std::string Resmod;
    double nvEntry = 0;  // the host's nv when the run began

    // The design.
    double Ta = 0;                     // s: the whole readout train
    double Tp = 0;                     // s: chirp length
    double BW = 0;                     // Hz: chirp bandwidth
    double BWz = 0;                    // Hz: its z share, also the excitation's bandwidth
    double BWy = 0;                    // Hz: its y share
    double gamma = 0;                  // Hz/G
    double Gzenc = 0;                  // G/cm
    double Gyenc = 0;                  // G/cm
    std::vector<double> segpos;        // cm, one per segment (acquisition build only)
    std::vector<double> freq90;        // Hz, one per slice (filled by the host)
    std::vector<double> chirpoffset1;  // Hz, one per segment (filled by the host)
    std::vector<double> chirpoffset2;
    int shapelist90 = 0;
    int shapechirp1 = 0;
    int shapechirp2 = 0;
    double rofreq1 = 0;  // Hz: positive readout lobes
    double rofreq2 = 0;  // Hz: negative readout lobes
    host::GeneratedShape chirp{};
    ButterflyDesign yEncoding;  // what sets Gy_enc (describeEncoding)
    ButterflyDesign zEncoding;  // what sets Gz_enc

    // The timing.
    bool diffusion = false;
    double TEmin = 0;
    double te_delay1 = 0;
    double te_delay2 = 0;
    double Gzd1 = 0;  // G/cm, signed
    double Gzd2 = 0;
    EchoDelays echo;
    // What a slice plays beyond te + rfCenterFront + Ta/2: the Tf rule's second branch when it
    // lengthens te_delay1 by more than it takes from te_delay2, and the echo loop's excess over
    // the train (a guard: every echo lasts its lobe).
    double tfLonger = 0;
    double loopExcess = 0;
    // What the slice's time in trmin counts and the slice does not play, which its filler plays
    // on top of (tr - trmin)/ns: what the Tf rule takes out of the fillers, and the spoiler's
    // reserve of 2 tspoil (no statement plays the spoiler).
    double unplayed = 0;
    // What the preparation modules play once per transient, before the segment loop (s).
    double preparation = 0;
};

// The sequence body of the three entry points: design, timing, stream.
void runSequence();
// The stages, in order.
void designSequence(SequenceRun& run);
void timeSequence(SequenceRun& run);
void playSequence(const SequenceRun& run);
// The Tf rule on the two TE fillers: a positive Tf below te_delay2 is taken out of it; a Tf at
// or above it moves Tf - te_delay2 into te_delay1 and sets te_delay2 to 0; otherwise (a negative
// Tf) both stay. Returns how much the fillers then play in all beyond what they played before:
// -Tf in the first branch, Tf - 2 te_delay2 in the second, 0 otherwise. A longer slice is counted
// in trmin; a shorter one keeps its period through the slice's filler.
double applyTfRule(double Tf, double& te_delay1, double& te_delay2);
// The delays the stream derives from the timing and the readout: a negative one ends the run
// naming it. Neither TE filler can be negative any more (the TE minimum covers the rephaser and a
// negative Tf does nothing); the check stays as a guard.
void requireDelays(const SequenceRun& run);
// What sets each part of the chirps' encoding lobes, Gy_enc and Gz_enc, as designEncoding
// designs them (yEncoding, zEncoding).
void describeEncoding(SequenceRun& run);
// The intervals that play gradients on several logical axes at once (the chirps, the diffusion
// lobes, the echo train), rotated by the orientation: a physical axis beyond gmax or gmax/trise
// ends the run before the stream, naming the parameters of the interval and the orientation,
// every interval beyond in one refusal, the worst first.
void requireWithinPhysicalAxes(const SequenceRun& run);
// The values of the last run that reached the end of its timing (tests, diagnostics).
const SequenceRun& lastSequenceRun();

// One of the sequence's own lines to the host, "<label><value>" with the value printed by "%f"
// ("te= 0.050000"). A value that is not finite ends the run naming the label.
void putResult(const char* label, double value);

// Back to the process-start state: the sequence's own records, trmin and the last run.
void resetSequenceRecords();

}  // namespace orv
