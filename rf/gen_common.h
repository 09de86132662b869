// Helpers shared by the RF shape generators.
#pragma once

#include "rf/rfpulse.h"
#include "rf/synth.h"

namespace orv {

// Releases the pulse's sample arrays when the generator leaves, on every path (an abort of the
// run included), so that outside a generator the record holds no samples.
class RfSampleScope {
public:
    RfSampleScope(RfPulse& rf, bool withFrequency) : rf_(rf)
    {
        allocateRfSamples(rf, withFrequency);
    }
    ~RfSampleScope() { releaseRfSamples(rf_); }
    RfSampleScope(const RfSampleScope&) = delete;
    RfSampleScope& operator=(const RfSampleScope&) = delete;

private:
    RfPulse& rf_;
};

// Sweep bandwidth of the frequency-swept kinds: none (below 0.001 Hz) gives 5000 Hz, then
// 100 .. 50000 Hz.
inline double clampSweepBandwidth(double bw)
{
    if (bw < 0.001) return 5000.0;
    if (bw < 100.0) return 100.0;
    if (bw > 50000.0) return 50000.0;
    return bw;
}

// Lobe counts as the sinc (odd, 1 .. 13) and Mao (7, 9, 11, 13) generators adjust them.
int sincLobes(int lobes);
int maoLobes(int lobes);

// The last steps of every generator: the shape file, the settings array, the generated name.
void finishGeneratedRf(RfPulse& rf);

}  // namespace orv
