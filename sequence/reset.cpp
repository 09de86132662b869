#include "sequence/reset.h"

#include "base/output.h"
#include "base/params.h"
#include "base/state.h"
#include "engine/shapefile.h"
#include "lists/lists.h"
#include "modules/asl.h"
#include "modules/dutycycle.h"
#include "modules/epi.h"
#include "modules/globals.h"
#include "modules/invrec.h"
#include "modules/ovs.h"
#include "modules/satbands.h"
#include "modules/tagging.h"
#include "modules/watersup.h"
#include "rf/rfpulse.h"
#include "sequence/array.h"
#include "sequence/sequence.h"

namespace orv {

void resetSequenceState()
{
    arraypars = {};
    resetSequenceRecords();
}

void resetLibrary()
{
    resetSequenceState();
    resetListsState();
    resetGlobalRecords();
    resetEpiState();
    resetDutyCycleState();
    resetOvsState();
    resetWaterSuppressionState();
    resetSatBandsState();
    resetInversionRecoveryState();
    resetTaggingState();
    resetAslState();
    resetRfState();
    resetEngineState();
    forgetFormedShapes();
    resetParameterGlobals();
    resetLibraryState();
    setOutputSink({});
}

}  // namespace orv
