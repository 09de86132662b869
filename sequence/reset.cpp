#include "sequence/reset.h"

#include "base/output.h"
#include "base/params.h"
#include "base/state.h"
#include "engine/shapefile.h"
#include "modules/epi.h"
#include "modules/globals.h"
#include "rf/rfpulse.h"
#include "sequence/array.h"

namespace orv {

void resetSequenceState() { arraypars = {}; }

void resetLibrary() {
    resetSequenceState();
    resetGlobalRecords();
    resetEpiState();
    resetRfState();
    resetEngineState();
    resetParameterGlobals();
    resetLibraryState();
    setOutputSink({});
}

}  // namespace orv
