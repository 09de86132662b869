/*
 * Chains each folder's reset into one call, sequence state first and base state last, so that a
 * later run starts from the process-start state; resetSequenceState empties the parsed array, then
 * the sequence's records.
 */
#include "sequence/reset.h"

#include "base/gate.h"
#include "base/output.h"
#include "base/params.h"
#include "base/state.h"
#include "engine/shapefile.h"
#include "lists/lists.h"
#include "modules/dutycycle.h"
#include "modules/epi.h"
#include "modules/globals.h"
#include "modules/preparation.h"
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
    // A preparation module with no reset set is skipped rather than called.
    for (const PreparationModule& m : preparationModules())
        if (m.reset) m.reset();
    resetRfState();
    resetEngineState();
    forgetFormedShapes();
    resetParameterGlobals();
    resetLibraryState();
    resetGate();
    setOutputSink({});
}

}  // namespace orv
