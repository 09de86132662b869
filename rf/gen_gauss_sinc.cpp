// Gaussian and sinc pulses: amplitude-modulated, slice-selective shapes.
#include <cmath>

#include "rf/gen_common.h"
#include "rf/gen_shapes.h"
#include "rf/generators.h"
#include "rf/writerf.h"

namespace orv {

// Each generator here calls this last, only after its scaling steps returned 0, so a generator
// that stops early writes no shape file and keeps its previous pulse name.
void finishGeneratedRf(RfPulse& rf)
{
    writeRf(rf);
    putparsRf(rf);
    rf.pulseName = rf.shapeFile;
}

namespace {

// One row of the cutoff table: a setting below `below` is replaced by the row's fixed cutoff, and
// the row supplies the excite and invert widths.
struct GaussLevel {
    double below;  // the level applies to settings below this value
    double cutoff, exciteWidth, invertWidth;
};
// Tested in order; the last row takes every larger setting.
constexpr GaussLevel kGaussLevels[] = {
    {0.001, 1.0, 2.705, 1.528}, {0.25, 0.1, 3.308, 1.863}, {0.75, 0.5, 2.896, 1.635},
    {2.5, 1.0, 2.705, 1.528},   {7.5, 5.0, 2.216, 1.263},  {INFINITY, 10.0, 1.997, 1.1455},
};

struct SincWidths {
    double exciteWidth, invertWidth;
};
// Indexed by (lobes - 1) / 2.
constexpr SincWidths kSincWidths[] = {
    {1.998, 1.252}, {4.018, 2.598}, {5.944, 4.702},   {7.884, 6.298},
    {9.856, 8.398}, {11.79, 9.985}, {13.783, 11.918},
};

// Header and bandwidth common to both amplitude-modulated kinds.
void setSelectiveHeader(RfPulse& rf, double exciteWidth, double invertWidth)
{
    rf.header.exciteWidth = exciteWidth;
    rf.header.invertWidth = invertWidth;
    rf.header.rfFraction = 0.5;
    rf.header.modulation = "amplitude";
    rf.header.type = "selective";
    // Bandwidth is the width over the duration: an excite width of 2.705 over 0.002 s gives 1352.5
    // Hz.
    rf.bandwidth = (rfFlipIsInversion(rf.flip) ? invertWidth : exciteWidth) / rf.rfDuration;
    rf.header.version = 1.3;
}

}  // namespace

// Examples: -3 gives 1, 0 gives 5, 4 gives 5 and 15 gives 13. The result is always odd, from 1 to
// 13, so (lobes - 1) / 2 below indexes rows 0 to 6 of kSincWidths.
int sincLobes(int lobes)
{
    if (lobes < 0) return 1;
    if (lobes == 0) return 5;
    if (lobes > 13) return 13;
    if (lobes % 2 == 0) return lobes + 1;
    return lobes;
}

void gaussRf(RfPulse& rf)
{
    rf.generatorType = RF_GAUSS;
    if (setshapeRf(rf) != 0 || getparsRf(rf) != 0 || roundparsRf(rf, 2) != 0) return;

    // Example: a cutoff of 0.5 passes the 0.001 and 0.25 rows and stops at the 0.75 row, giving
    // cutoff 0.5 and widths 2.896 and 1.635. A value such as 100 stops at the last row, and so
    // does a NaN, since level is set before each test.
    const GaussLevel* level = &kGaussLevels[0];
    for (const GaussLevel& l : kGaussLevels) {
        level = &l;
        if (rf.cutoff < l.below) break;
    }
    rf.cutoff = level->cutoff;
    setSelectiveHeader(rf, level->exciteWidth, level->invertWidth);

    RfSampleScope samples(rf, false);
    gaussSamples(rf.amplitude.data(), rf.numPoints, rf.resolution, rf.rfDuration, rf.cutoff);
    if (calcintRf(rf) != 0 || scaleampRf(rf) != 0) return;
    finishGeneratedRf(rf);
}

void sincRf(RfPulse& rf)
{
    rf.generatorType = RF_SINC;
    if (setshapeRf(rf) != 0 || getparsRf(rf) != 0 || roundparsRf(rf, 2) != 0) return;

    rf.lobes = sincLobes(rf.lobes);
    // Example: 5 lobes give row 2, widths 5.944 and 4.702.
    const SincWidths& widths = kSincWidths[(rf.lobes - 1) / 2];
    setSelectiveHeader(rf, widths.exciteWidth, widths.invertWidth);

    RfSampleScope samples(rf, false);
    sincSamples(rf.amplitude.data(), rf.numPoints, rf.resolution, rf.rfDuration, rf.lobes);
    if (calcintRf(rf) != 0 || scaleampRf(rf) != 0) return;
    absampRf(rf);
    finishGeneratedRf(rf);
}

}  // namespace orv
