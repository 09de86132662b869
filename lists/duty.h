// The list-level duty cycle: the heating load an event list puts on the three physical gradient
// coils. The list's read, phase and slice axes (READ_AXIS, PHASE_AXIS, SLICE_AXIS; the second axes
// and markers add nothing) are summed into three working waveforms on the gradient raster
// (kGradRaster); a list longer than one waveform (host::maxWaveformSamples samples) is refused
// before they are allocated. Every sample triple is rotated into X, Y and Z by a row-major matrix
// (element 3r + c: physical axis r from logical input c: read, phase, slice), turned into coil
// currents g * coilLimits[3] / gmax and added as current squared times kGradRaster to the caller's
// accumulator (never reset here). modules/dutycycle.h evaluates the sums.
//
// Windows (start, duration; s) lie on the list's own time line, that of the nodes' start times:
// a start of exactly 0 stands for the list's start and then a duration of exactly 0 for the time
// up to the list's end. The samples from the start up to the window's end are summed, cut to
// whole steps (within 1e-9 of a step). Failures end the run through host::abort_message with
// "dutyCycleOfGradListWithEulerMatrix: ...", also from the front ends.
#pragma once

#include "lists/lists.h"

namespace orv {

// The accumulation over the window with the given matrix (nine doubles) and gmax (G/cm, above
// 0) into ms (three doubles). A window that starts before the list's start or, with a positive
// duration, ends after its end (either by more than 1e-9) ends the run; a negative duration adds
// nothing.
void dutyCycleOfGradListWithEulerMatrix(const GradientListNode* list, double start, double duration,
                                        const double* matrix, double gmax, double* ms);
// The whole list with the matrix of the orientation angles (degrees, eulerMatrix).
void dutyCycleOfGradListWithEulerAngles(const GradientListNode* list, double theta, double psi,
                                        double phi, double gmax, double* ms);
// The window / the whole list with mainRotationMatrix (all zeros, adding 0, until
// init_duty_cycle has built it).
void dutyCycleOfGradListSnippet(const GradientListNode* list, double start, double duration,
                                double gmax, double* ms);
void dutyCycleOfGradList(const GradientListNode* list, double gmax, double* ms);
// The same on the working list with the host's gmax into msCurrents; the run ends while no list
// is selected.
void duty_cycle_of_list_snippet(double start, double duration);
void duty_cycle_of_list();

}  // namespace orv
