// The RF pulse record, the keyword header of its shape file, and their dumps.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/files.h"
#include "base/gate.h"

namespace orv {

// How a pulse's shape came about; the shape name that selects each generator is in synth.h.
enum RfGeneratorType : std::int32_t {
    RF_FROM_FILE = 0,
    RF_GAUSS = 1,
    RF_HS = 2,
    RF_HS_AFP = 3,
    RF_HT_AHP = 4,
    RF_HT_BIR4 = 5,
    RF_MAO = 6,
    RF_SINC = 7,
};

// Keyword header of an RF shape file.
struct RfHeader {
    double exciteWidth = 0;  // excitation time-bandwidth product (EXCITEWIDTH)
    double integral = 0;     // relative to a hard pulse of the same peak (INTEGRAL)
    double invertWidth = 0;  // inversion time-bandwidth product (INVERTWIDTH)
    std::string modulation;  // MODULATION, e.g. "amplitude", "adiabatic"
    double rfFraction = 0;   // part of the pulse after its refocusing point (RF_FRACTION)
    std::string type;        // TYPE, e.g. "selective"
    double version = 0;      // VERSION

    bool operator==(const RfHeader&) const = default;
};

struct RfPulse {
    std::int32_t generatorType = 0;  // RfGeneratorType
    RfHeader header;
    double rfDuration = 0;  // s
    double resolution = 0;  // s (µs between reading the settings and rounding them)
    double flip = 0;        // degrees
    double flipMult = 0;    // multiplier on the flip angle used by the calibration
    double bandwidth = 0;   // Hz
    std::string stem;       // names the settings array "<stem>pars" of a synthesis
    std::string pulseName;  // shape name without ".RF"
    std::string shapeFile;  // generated shape: pulseName "_" stem
    std::string rfcoil;
    double powerCoarse = 0;         // dB
    double powerFine = 0;           // 0..4095
    std::string coarseParamName;    // host parameter holding/receiving the coarse power
    std::string fineParamName;      // host parameter holding/receiving the fine power
    double rof1 = 0;                // s, "Blank time"
    double rof2 = 0;                // s, "Unblank time"
    double sar = 0;                 // W/kg, shown only
    std::int32_t numPoints = 0;     // samples of a synthesised shape
    std::vector<double> amplitude;  // numPoints while a generator runs, empty otherwise
    std::vector<double> frequency;  // rad/s
    std::vector<double> phase;      // degrees
    std::int32_t numPars = 0;       // values the settings array delivered (at most 20)
    double pars[20] = {};           // raw settings values
    std::int32_t lobes = 0;
    double cutoff = 0;  // % of the peak
    double hsMu = 0;
    double hsBeta = 0;         // rad/s
    std::int32_t display = 0;  // 3: reading the shape file prints the record
    std::int32_t error = 0;    // last code stored by an RF operation
    BlockMemo blocks;          // what init_rf and shape_rf left in the record (base/gate.h)
};

// Header defaults: widths, integral and version 0, rfFraction 0.5, texts emptied.
void initRfHeader(RfHeader& header);
// The constructor: stores bandwidth, display, flip 90, error, flipMult 1, the header, powers,
// pulseName "sinc", rfDuration, rof1/rof2 from the host and sar; every other field is kept.
void initRf(RfPulse& rf);
// Labelled dumps through the library output sink.
void displayRf(const RfPulse& rf);
void displayRfHeader(const RfHeader& header);

// Flip rule: an inversion lies in 135..225 degrees, each end widened by 1e-9.
bool rfFlipIsInversion(double flip);
// The bandwidth the pulse's header gives it at its width: its time-bandwidth product, of an
// inversion or an excitation by the flip rule, over its duration.
double headerBandwidth(const RfPulse& rf);

// Reset what the RF layer keeps between runs (it keeps nothing; present for test resets).
void resetRfState();

}  // namespace orv
