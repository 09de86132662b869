// A 1 ms gradient of a given moment, worked out by the installed library; its samples sum back to
// that moment.
#include <cstdio>

#include "engine/calc_generic.h"
#include "engine/generic.h"
#include "host/host.h"

int main()
{
    host::gmax = 4.0;      // G/cm
    host::trise = 200e-6;  // s
    orv::GenericGradient g;
    orv::initGeneric(g);
    g.calcFlag = orv::AMPLITUDE_FROM_MOMENT_DURATION;
    g.duration = 1e-3;
    g.m0 = 1e-4;
    g.writeToDiskFlag = 0;
    orv::calcGeneric(g);
    double area = 0;
    for (double sample : g.dataPoints) area += sample * g.resolution;
    std::printf("%d samples, %.4f G/cm, moment %.6e G/cm*s\n", g.numPoints, g.amp, area);
    return g.error;
}
