// The sequence body: its own records and the three stages of a run.
#include <cmath>
#include <string>

#include "base/constinit.h"
#include "base/error.h"
#include "base/state.h"
#include "host/host.h"
#include "sequence/chirp.h"
#include "sequence/sequence.h"

namespace orv {

ORV_CONSTINIT SliceSelectGradient Gy_enc;
ORV_CONSTINIT SliceSelectGradient Gz_enc;
ORV_CONSTINIT GenericGradient Gz_acq;
ORV_CONSTINIT GenericGradient Gz_per;
ORV_CONSTINIT GenericGradient Gzdiff1;
ORV_CONSTINIT GenericGradient Gzdiff2;
constinit double trmin = 0;

namespace {
ORV_CONSTINIT SequenceRun g_run;
}  // namespace

void putResult(const char* label, double value)
{
    if (!std::isfinite(value)) {
        const std::string text(label);
        refuse("%s is not a finite number (%g)", text.substr(0, text.find('=')).c_str(), value);
    }
    host::putCmd("%s%f", label, value);
}

void runSequence()
{
    // The echo and repetition times and the transients are this sequence's own timing: none of
    // its gated blocks reads them, so an element that changes only these keeps the records.
    declareUnreadByBlocks({"te", "tr", "nt"});
    g_run = {};
    checkChirpPaths();
    designSequence(g_run);
    timeSequence(g_run);
    playSequence(g_run);
}

const SequenceRun& lastSequenceRun()
{
    return g_run;
}

void resetSequenceRecords()
{
    Gy_enc = {};
    Gz_enc = {};
    Gz_acq = {};
    Gz_per = {};
    Gzdiff1 = {};
    Gzdiff2 = {};
    trmin = 0;
    g_run = {};
}

}  // namespace orv
