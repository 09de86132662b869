// Mao inversion pulses: a 20-term Fourier series with fixed coefficients per lobe count.
#include "rf/gen_common.h"
#include "rf/gen_shapes.h"
#include "rf/generators.h"
#include "rf/mao_tables.h"

namespace orv {

// Examples: 3 or 6 give 7, 8 gives 9, 14 gives 13. The result is always odd, from 7 to 13, the
// lobe counts handed to maoTables.
int maoLobes(int lobes)
{
    if (lobes <= 6) return 7;
    if (lobes > 13) return 13;
    if (lobes % 2 == 0) return lobes + 1;
    return lobes;
}

void maoRf(RfPulse& rf)
{
    rf.generatorType = RF_MAO;
    if (setshapeRf(rf) != 0 || getparsRf(rf) != 0 || roundparsRf(rf) != 0) return;

    rf.lobes = maoLobes(rf.lobes);
    const double* cosines = nullptr;
    const double* sines = nullptr;
    double invertWidth = 0.0;
    maoTables(rf.lobes, cosines, sines, invertWidth);
    rf.header.exciteWidth = -1.0;
    rf.header.invertWidth = invertWidth;
    rf.header.rfFraction = 0.5;
    rf.bandwidth = invertWidth / rf.rfDuration;
    rf.header.modulation = "amplitude";
    rf.header.type = "selective";
    rf.header.version = 1.3;

    RfSampleScope samples(rf, false);
    maoSamples(rf.amplitude.data(), rf.numPoints, cosines, sines);
    // Unlike the Gaussian and sinc generators, this one scales the amplitudes before taking the
    // integral. The stored integral is then divided by 1023.
    if (scaleampRf(rf) != 0 || calcintRf(rf) != 0) return;
    rf.header.integral /= 1023.0;
    absampRf(rf);
    finishGeneratedRf(rf);
}

}  // namespace orv
