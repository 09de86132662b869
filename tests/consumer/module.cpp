// A sequence built as a loadable module: a shared object of its own that links the installed
// libraries (position-independent code, so they can go into one), loaded by load_module.
#include "engine/calc_generic.h"
#include "engine/generic.h"
#include "host/host.h"
#include "host/standin.h"

// The amplitude (G/cm) of a trapezoid of moment m0 (G/cm*s) in `duration` (s) on a system of
// 4 G/cm and 200 us rise time; returns the record's error.
extern "C" int consumer_module_trapezoid(double m0, double duration, double* amp)
{
    host::loadParameterSet(host::ParameterSet::parseText("gmax 4\ntrise 0.0002\nrollout 0\n"));
    orv::GenericGradient g;
    orv::initGeneric(g);
    g.calcFlag = orv::AMPLITUDE_FROM_MOMENT_DURATION;
    g.m0 = m0;
    g.duration = duration;
    g.writeToDiskFlag = 0;
    orv::calcGeneric(g);
    *amp = g.amp;
    return g.error;
}
