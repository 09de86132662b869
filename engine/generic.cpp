/*
 * Stores the construction defaults of the generic-record kinds and of the null kind. Both paths
 * first clear the shared fields and then fill in the kind's own fields. They finish by
 * initialising the three segments and applying the ramp-time and calc-flag rules. calcFlag and
 * tramp must be stored before that finishing step, because it reads them.
 */
#include "engine/generic.h"

#include "base/state.h"

namespace orv {

namespace {

// Fields that both kinds store alike (peAmp, offsetAmp, balancingFactor and rampShape are
// left as they were).
void storeCommonDefaults(GenericGradient& g)
{
    g.amp = 0.0;
    g.userAmpOffset = 0.0;
    g.userAreaOffset = 0.0;
    g.balancingM0 = 0.0;
    g.dataPoints.clear();
    g.duration = 0.0;
    g.fov = 0.0;
    g.increment = 0.0;
    g.m0 = 0.0;
    g.m1 = 0.0;
    g.noPlateau = 0;
    g.numPoints = 0;
    g.ampParamName.clear();
    g.durationParamName.clear();
    g.polarity = 0;
    g.startAmp = 0.0;
    g.steps = 0;
    g.tramp = 0.0;
    g.error = 0;
    g.shape = SHAPE_TRAPEZOID;
}

void finishConstruction(GenericGradient& g)
{
    initPrimitive(g.rampUp);
    initPrimitive(g.plateau);
    initPrimitive(g.rampDown);
    forceRampTime(g.tramp);
    adjustCalcFlag(g.calcFlag);
}

}  // namespace

void initGenericKind(GenericGradient& g, std::int32_t type, const char* name, std::int32_t calcFlag)
{
    g.type = type;
    storeCommonDefaults(g);
    g.calcFlag = calcFlag;
    g.display = orvdisplay;
    g.name = name;
    storeSystemDefaults(g);
    finishConstruction(g);
}

void initGeneric(GenericGradient& g)
{
    initGenericKind(g, TYPE_GENERIC, "generic_", MOMENT_FROM_DURATION_AMPLITUDE);
}

void initNull(GenericGradient& g)
{
    g.type = TYPE_NULL;
    storeCommonDefaults(g);
    g.calcFlag = MOMENT_FROM_DURATION_AMPLITUDE;
    // The null kind stores its own values instead of the system defaults: slew rate and gamma come
    // from the system, while the limits and output flags are zero.
    g.slewRate = systemSlewRate();
    g.display = 0;
    g.maxGrad = 0.0;
    g.name = "null";
    g.resolution = 0.0;
    g.rollOut = 0;
    g.gamma = systemGamma();
    g.writeToDiskFlag = 0;
    finishConstruction(g);
}

}  // namespace orv
