// The echo-planar readout: the summary record, the builder of the readout train with its blips,
// prephasers, dwell times and phase-encode order, the ramp sampling of the readout lobe, and the
// general phase-encode order tables.
//
// None of these is gated: the sequence calls init_epi and calc_epi on every array element, and
// the blocks that constructed the records gate themselves. Every failure ends the run through
// the host's abort_message, whatever orvabort says. The three builds differ only in the size of
// calc_epi's text buffers (256 characters in the acquisition build, 512 in the others).
//
// Units: times s, amplitudes G/cm, moments G/cm*s, rates Hz, fields of view as the records hold
// them (mm).
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "engine/generic.h"
#include "gradients/kinds.h"

namespace orv {

// The summary of one echo-planar readout train (one global instance, epi_grad). Zero at process
// start.
//
// centerEcho is the k-space-centre echo as the sequence counts it: fract_ky/nseg - 1 in linear
// order, 0 in centric, plus the 2 * ssepi steady-state echoes. Counting the train's lobes from 0
// (the steady-state ones included), ky 0 is lobe centerEcho + 1 in linear order, of shot 0
// (peTable[centerEcho - 2 * ssepi + 1] holds 0; where nseg does not divide fract_ky, the next
// whole lobe, of shot fract_ky mod nseg), and lobe centerEcho in centric order, the first echo
// of shot nseg/2 (peTable[nseg/2 * etl]).
struct EpiGradient {
    double tblip = 0;                    // s: shortest blip duration, at least 80 us
    double etl = 0;                      // echoes per shot
    double npFlat = 0;                   // acquired points of a lobe outside the ramps
    double npRamp = 0;                   // acquired points on each ramp (0 without ramp sampling)
    std::vector<double> dwell;           // s: time from each acquired point of a lobe to the next
    double centerEcho = 0;               // k-space-centre echo as counted, not ky 0's (above)
    double duration = 0;                 // s: the readout train
    double skip = 0;                     // s: time at each lobe edge outside the acquisition window
    double roAmpPos = 0;                 // G/cm: positive readout lobes
    double roAmpNeg = 0;                 // G/cm: negative readout lobes (a negative number)
    double peAmp = 0;                    // G/cm: blip amplitude
    std::int32_t numPoints = 0;          // samples of the readout train (and of the blip train)
    double ddrsr = 0;                    // Hz: receiver sampling rate
    std::vector<std::int32_t> peTable;   // ky line of each echo in acquisition order (<= nv)
    std::vector<std::int32_t> shotSign;  // +1 or -1 per shot
    double error = 0;
};

// Fills the summary's host-given fields: tblip (at least 80 us), ddrsr (2.5 MHz for 0), and
// makes a one-character ky_order two characters long.
void init_epi(EpiGradient& epi);

// Builds the whole train: `readout` (one lobe, constructed by init_readout) becomes the train of
// alternating lobes, `blip` (constructed by init_phase; its steps are nv, its fov the phase field
// of view) the blip train, the two prephasers are solved, `navigator` receives the single lobe,
// the three shape files are written under the records' names, and the phase-encode order is
// written as a table file under tablib and handed back to the host. `writeToDisk` is given to
// both prephasers.
//
// What each record must be built with, before its first calc_epi: the readout and the navigator
// with init_readout (the navigator a record of its own: it takes the single lobe, and its file is
// written under its own name), the blip and the phase prephaser with init_phase (the phase field
// of view and nv steps: a prephaser built otherwise has no field of view), the readout prephaser
// with init_readout_refocus (or init_dephase). A record of another kind, or one without a name
// that a file is written under (the readout, the blip, the navigator; the prephasers when
// `writeToDisk` is set), ends the run naming the argument and what it needs, before any
// calculation.
//
// What comes back: both prephasers as positive magnitudes (amp), to which the caller gives their
// sign as it plays them, negated against the train they prepare (the bundled sequence plays
// -ror_grad.amp); epi.etl, the echoes of a shot; epi.centerEcho, the k-space-centre echo as the
// sequence counts it (fract_ky/nseg - 1 in linear order, 0 in centric) with the 2 * ssepi
// steady-state echoes that open the train counted in: in linear order the lobe that crosses
// ky 0 is the next one, centerEcho + 1 counted from 0 (EpiGradient says where ky 0 lies), so a
// TE timed to lobe centerEcho images one echo spacing late; readout.duration, the whole train;
// epi.roAmpPos and epi.roAmpNeg (a negative number), the lobes' amplitudes as played.
//
// Element after element, each of the four records is first put back to the inputs it had when
// it first reached calc_epi after its construction (ramp time, slew rate, bandwidth, points,
// acquisition time, a lobe's amplitude and duration, calc flag, amplitude limit, name): an
// element computes and writes what the first did, and a prephaser is recalculated under its
// constructed name.
void calc_epi(EpiGradient& epi, ReadoutGradient& readout, GenericGradient& blip,
              GenericGradient& readoutPrephaser, GenericGradient& phasePrephaser,
              ReadoutGradient& navigator, std::int32_t writeToDisk);

// Prints the summary (library output).
void displayEPI(const EpiGradient& epi);

// Reshapes the readout lobe for sampling on its ramps (amplitude from sw and lro, ramp time,
// duration, moments, samples) and fills `dwell` with (int)np/2 entries: entry k the time from
// sample k to sample k+1, each interval covering the same moment, the ramp entries on the
// receiver raster 1/epi_grad.ddrsr; the last entry the plain dwell time. `skip` gives the dead
// time at each ramp foot (0: "aqtm" + dwell - at) and returns the time from the lobe start to
// its first sample; `rampCount` returns the samples on each ramp (left as it was when the lobe
// is too long for ramp sampling).
void calc_readout_rampsamp(ReadoutGradient& readout, std::vector<double>& dwell, double& skip,
                           std::int32_t& rampCount);

// One table of a table file: its number (1 to 60) and its values.
struct TabTable {
    std::int32_t number = 0;
    std::span<const std::int32_t> values;
};

// Writes <userdir>/tablib/<name> with one line "t<number>= v v ... " per table, in order. A
// name that is no safe name (host.h), a table number outside 1 to 60 or a file that cannot be
// written ends the run; the file is replaced whole or not at all.
void write_tab_file(const char* name, std::span<const TabTable> tables);

// The phase-encode order the host parameter "petype" asks for: 1 loads the table named by
// petable, 2 builds centre-to-edge and 3 edge-to-centre orders of nv lines (file, t1, petable;
// nv below 1 ends the run). Returns 1 when an order was set, 0 otherwise.
int set_pe_order();

// Forgets the records' remembered inputs (tests, library reset).
void resetEpiState();
// Whether no record's inputs are remembered, as at process start (tests).
bool epiInputsForgotten();

}  // namespace orv
