// The list-level duty cycle.
#include "lists/duty.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>

#include "engine/raster.h"
#include "host/host.h"
#include "lists/internal.h"
#include "lists/output.h"
#include "lists/summing.h"
#include "modules/dutycycle.h"

namespace orv {

using lists::listAbort;

namespace {

constexpr const char* kOperation = "dutyCycleOfGradListWithEulerMatrix";

// The whole steps from the list's start to an instant: cut, not rounded, but a quotient within
// 1e-9 of a step below a whole number counts as that number (1.972e-3 / kGradRaster gives
// 492.99999999999994). Cut toward zero, so an instant just before the start gives 0; kept within
// the samples.
std::size_t stepsTo(double t, double listStart, std::size_t samples)
{
    const double steps = std::trunc((t - listStart) / kGradRaster + kTol);
    if (!(steps > 0)) return 0;
    return steps >= static_cast<double>(samples) ? samples : static_cast<std::size_t>(steps);
}

// The window after its sentinels are filled in, checked against the list. Written so that a
// window that is not a number is refused too.
struct Span {
    double start;
    double duration;
};
Span completedWindow(double listStart, double listEnd, double start, double duration)
{
    if (start == 0.0) start = listStart;
    if (duration == 0.0) duration = listEnd - start;
    if (!(start >= listStart - kTol)) listAbort(kOperation, "bad start time!");
    if (!(duration <= 0.0) && !(start + duration <= listEnd + kTol))
        listAbort(kOperation, "bad end time!");
    return {start, duration};
}

}  // namespace

void dutyCycleOfGradListWithEulerMatrix(const GradientListNode* list, double start, double duration,
                                        const double* matrix, double gmax, double* ms)
{
    const double listStart = getStartTimeOfList(list), listEnd = getEndTimeOfList(list);
    const Span w = completedWindow(listStart, listEnd, start, duration);
    // gmax divides every current.
    if (!(gmax > 0)) listAbort(kOperation, "gmax (%g G/cm) must be above 0", gmax);

    lists::requireWaveformLength(list, kOperation);
    std::array<GenericGradient, 3> logical;
    const char* const names[3] = {"READ", "PHASE", "SLICE"};
    for (int k = 0; k < 3; ++k)
        initOutputGradient(logical[k], names[k], listEnd - listStart, kGradRaster);
    lists::AxisOutputs byAxis{};
    byAxis[READ_AXIS] = &logical[0];
    byAxis[PHASE_AXIS] = &logical[1];
    byAxis[SLICE_AXIS] = &logical[2];
    lists::addListToOutputs(list, listStart, byAxis, kOperation);

    const std::size_t samples = logical[0].dataPoints.size();
    const std::size_t i0 = stepsTo(w.start, listStart, samples);
    const std::size_t i1 = stepsTo(w.start + w.duration, listStart, samples);
    const double current = host::coilLimits[3];
    for (std::size_t k = i0; k < i1; ++k) {
        double p[3];
        eulerRotate(logical[0].dataPoints[k], logical[1].dataPoints[k], logical[2].dataPoints[k],
                    matrix, p[0], p[1], p[2]);
        for (int r = 0; r < 3; ++r) ms[r] += meanSquareCurrent(p[r], gmax, current, kGradRaster);
    }
}

void dutyCycleOfGradListWithEulerAngles(const GradientListNode* list, double theta, double psi,
                                        double phi, double gmax, double* ms)
{
    double matrix[9];
    eulerMatrix(theta, psi, phi, matrix);
    dutyCycleOfGradListWithEulerMatrix(list, 0.0, 0.0, matrix, gmax, ms);
}

void dutyCycleOfGradListSnippet(const GradientListNode* list, double start, double duration,
                                double gmax, double* ms)
{
    dutyCycleOfGradListWithEulerMatrix(list, start, duration, mainRotationMatrix, gmax, ms);
}

void dutyCycleOfGradList(const GradientListNode* list, double gmax, double* ms)
{
    dutyCycleOfGradListWithEulerMatrix(list, 0.0, 0.0, mainRotationMatrix, gmax, ms);
}

void duty_cycle_of_list_snippet(double start, double duration)
{
    dutyCycleOfGradListSnippet(*lists::selectedWorkingList("duty_cycle_of_list_snippet"), start,
                               duration, host::gmax, msCurrents);
}

void duty_cycle_of_list()
{
    dutyCycleOfGradList(*lists::selectedWorkingList("duty_cycle_of_list"), host::gmax, msCurrents);
}

}  // namespace orv
