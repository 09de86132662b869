// Writing whole event lists: the waveforms of all nodes on one logical axis are summed, each at
// its own start time, into one output waveform per axis, and a time window of each output is
// written as a gradient shape file through the written-shape registry. The caller names the
// outputs and gets back the file names the registry gave and the peak magnitude of each window.
//
// Six output slots, given in the order 1 to 6, each tied to one axis, and created and written in
// axis order: slot 1 READ_AXIS, 4 READ2_AXIS, 2 PHASE_AXIS, 5 PHASE2_AXIS, 3 SLICE_AXIS, 6
// SLICE2_AXIS. A slot is filled when its name (or descriptor) is given; nodes on an axis whose slot
// is empty, and markers, add nothing. Windows (start, duration; s) are measured from the list's
// start (its earliest node) and must lie within 0 and the list's duration (1e-9 either way); the
// outputs hold the list's duration on the gradient raster (kGradRaster), and a list longer than one
// waveform (host::maxWaveformSamples samples) is refused before any is allocated. Every failure
// ends the run through host::abort_message.
#pragma once

#include <string>

#include "lists/lists.h"

namespace orv {

// One output of writeGradListKI, owned by the caller.
struct CompoundGradientInfo {
    std::string name;   // before a write the output's base name, after it the file's name
    double duration{};  // s: the written window's duration, as passed
    double maxAmp{};    // G/cm: the written window's peak magnitude
};

// The names (null for an empty slot) are base names on entry and file names afterwards, so a
// second write under the same names is filed afresh (B becomes B1, then B11). The peak of each
// filled slot goes to its peak pointer (when given). An empty name ends the run. Returns
// `duration`.
double writeGradList(const GradientListNode* list, std::string* name1, std::string* name2,
                     std::string* name3, std::string* name4, std::string* name5, std::string* name6,
                     double start, double duration, double* peak1, double* peak2, double* peak3,
                     double* peak4, double* peak5, double* peak6);
// The same with one descriptor per filled slot (null for an empty one): its name is the base
// name and becomes the file name; duration and maxAmp are set by the write.
double writeGradListKI(const GradientListNode* list, CompoundGradientInfo* info1,
                       CompoundGradientInfo* info2, CompoundGradientInfo* info3,
                       CompoundGradientInfo* info4, CompoundGradientInfo* info5,
                       CompoundGradientInfo* info6, double start, double duration);
// Gives the descriptor its base name (none gives an empty name).
void set_comp_info(CompoundGradientInfo* info, const char* name);

// ---- front ends on the working list (each ends the run while no list is selected) ----------
// The whole list, slots 1 to 3.
double write_comp_gradients(std::string* name1, std::string* name2, std::string* name3,
                            double* peak1, double* peak2, double* peak3);
double write_gradient_list(std::string* name1, std::string* name2, std::string* name3,
                           double* peak1, double* peak2, double* peak3);
// A window of the list, slots 1 to 3.
double write_comp_gradients_snippet(std::string* name1, std::string* name2, std::string* name3,
                                    double start, double duration, double* peak1, double* peak2,
                                    double* peak3);
// The whole list, slots 1 to 3 / all six slots (descriptors in axis order 2 to 7).
double write_comp_grads(CompoundGradientInfo* info1, CompoundGradientInfo* info2,
                        CompoundGradientInfo* info3);
double write_comp_grads2(CompoundGradientInfo* infoRead, CompoundGradientInfo* infoRead2,
                         CompoundGradientInfo* infoPhase, CompoundGradientInfo* infoPhase2,
                         CompoundGradientInfo* infoSlice, CompoundGradientInfo* infoSlice2);
// The window from the start of the start label's gradient to the end of the end label's
// gradient (a window that ends before it starts ends the run).
double write_comp_grads_snippet(CompoundGradientInfo* info1, CompoundGradientInfo* info2,
                                CompoundGradientInfo* info3, const char* startLabel,
                                const char* endLabel);
double write_comp_grads2_snippet(CompoundGradientInfo* infoRead, CompoundGradientInfo* infoRead2,
                                 CompoundGradientInfo* infoPhase, CompoundGradientInfo* infoPhase2,
                                 CompoundGradientInfo* infoSlice, CompoundGradientInfo* infoSlice2,
                                 const char* startLabel, const char* endLabel);

}  // namespace orv
