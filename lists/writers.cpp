// Writing whole event lists, and the front ends that write the working list.
#include "lists/writers.h"

#include <array>

#include "engine/raster.h"
#include "lists/internal.h"
#include "lists/output.h"
#include "lists/summing.h"

namespace orv {

using lists::listAbort;

namespace {

// Six slots, one for each logical axis from READ_AXIS to SLICE2_AXIS; every writer below fills at
// most these six, leaving the rest empty.
constexpr int kSlots = 6;
// Each slot's axis, by slot (1 to 6 at 0 to 5), and the slots in the order of their axes.
constexpr std::int32_t kSlotAxis[kSlots] = {READ_AXIS,  PHASE_AXIS,  SLICE_AXIS,
                                            READ2_AXIS, PHASE2_AXIS, SLICE2_AXIS};
// The slot indices of slots 1, 4, 2, 5, 3, 6. Both loops in writeSlots walk this order, so READ
// and READ2 are created and written before PHASE, and so on.
constexpr int kAxisOrder[kSlots] = {0, 3, 1, 4, 2, 5};

// Where a slot's name comes from and where its results go: the name that goes in and comes back
// as the file name, the peak's destination and, for descriptors, the window's duration.
struct Slot {
    std::string* name = nullptr;  // null: the slot is empty
    double* peak = nullptr;
    // Only descriptor slots set this; the slots writeGradList builds leave it null, so no duration
    // is reported to them.
    double* duration = nullptr;
};
using Slots = std::array<Slot, kSlots>;

// Measures the window in the list frame. It must start at 0 or later and end by the list's
// duration, each within kTol. Example: a list of 0.010 s accepts start 0.004 with duration 0.006,
// but refuses duration 0.0061.
void checkWindow(const GradientListNode* list, double start, double duration)
{
    const double listDuration = getDurationOfList(list);
    // Written so that a window that is not a number is refused too.
    if (!(start >= -kTol)) listAbort("writeGradList", "bad start time!");
    if (!(start + duration <= listDuration + kTol))
        listAbort("writeGradList", "bad duration %.12f %.12f", start + duration, listDuration);
}

// The steps both writers share, on slots already filled in.
double writeSlots(const GradientListNode* list, const Slots& slots, double start, double duration)
{
    // Node start times are absolute, and addListToOutputs subtracts this value so that each node
    // lands at its offset from the list's earliest node.
    const double listStart = getStartTimeOfList(list);
    checkWindow(list, start, duration);
    for (int s = 0; s < kSlots; ++s)
        if (slots[s].name && slots[s].name->empty())
            listAbort("writeGradList", "output %d has no name", s + 1);
    // Every check comes before the first initOutputGradient, so a refused list allocates no
    // output.
    lists::requireWaveformLength(list, "writeGradList");
    std::array<GenericGradient, kSlots> outputs;
    // Value-initialised to null, so an axis whose slot is empty has no output and its nodes add
    // nothing.
    lists::AxisOutputs byAxis{};
    for (int s : kAxisOrder) {
        if (!slots[s].name) continue;
        // Each output spans the whole list, whatever the window; the window is cut out only when
        // the output is written.
        initOutputGradient(outputs[s], slots[s].name->c_str(), getDurationOfList(list),
                           kGradRaster);
        // The output is indexed by the slot's axis value, which is the index addListToOutputs
        // looks up for each node's logicalAxis.
        byAxis[static_cast<std::size_t>(kSlotAxis[s])] = &outputs[s];
    }
    lists::addListToOutputs(list, listStart, byAxis, "writeGradList");
    for (int s : kAxisOrder) {
        if (!slots[s].name) continue;
        // Writes only the window [start, start + duration] of the summed waveform and hands the
        // slot's peak pointer on, as it is, for the window's peak.
        writeCompoundGradient(outputs[s], start, duration, slots[s].peak);
        *slots[s].name = outputs[s].name;
        if (slots[s].duration) *slots[s].duration = duration;
        // The slot's samples are emptied once it is written.
        outputs[s].dataPoints = {};
    }
    // The requested duration comes back unchanged, whatever was written.
    return duration;
}

// A null descriptor gives an empty slot. Otherwise all three results are written into the
// descriptor's own fields.
Slot descriptorSlot(CompoundGradientInfo* info)
{
    if (!info) return {};
    return {&info->name, &info->maxAmp, &info->duration};
}

// The window between two labels, in the list frame: from the start of the start label's
// gradient to the end of the end label's gradient.
struct LabelWindow {
    double start;
    double duration;
};
// The start is get_time of the start label, minus the working list's start. The duration is the
// timing from the start label's gradient start to the end label's gradient end.
LabelWindow labelWindow(const char* startLabel, const char* endLabel)
{
    const double start = get_time(startLabel) - getStartTimeOfList(*workingList);
    return {start, get_timing(FROM_GRADIENT_START, startLabel, TO_GRADIENT_END, endLabel)};
}

}  // namespace

double writeGradList(const GradientListNode* list, std::string* name1, std::string* name2,
                     std::string* name3, std::string* name4, std::string* name5, std::string* name6,
                     double start, double duration, double* peak1, double* peak2, double* peak3,
                     double* peak4, double* peak5, double* peak6)
{
    // Two-member slots leave duration null, so only the peak and file name come back.
    const Slots slots = {Slot{name1, peak1}, Slot{name2, peak2}, Slot{name3, peak3},
                         Slot{name4, peak4}, Slot{name5, peak5}, Slot{name6, peak6}};
    return writeSlots(list, slots, start, duration);
}

double writeGradListKI(const GradientListNode* list, CompoundGradientInfo* info1,
                       CompoundGradientInfo* info2, CompoundGradientInfo* info3,
                       CompoundGradientInfo* info4, CompoundGradientInfo* info5,
                       CompoundGradientInfo* info6, double start, double duration)
{
    const Slots slots = {descriptorSlot(info1), descriptorSlot(info2), descriptorSlot(info3),
                         descriptorSlot(info4), descriptorSlot(info5), descriptorSlot(info6)};
    return writeSlots(list, slots, start, duration);
}

void set_comp_info(CompoundGradientInfo* info, const char* name)
{
    // A null name stores an empty name, and a later write refuses a filled slot with an empty
    // name.
    if (info) info->name = name ? name : "";
}

double write_comp_gradients(std::string* name1, std::string* name2, std::string* name3,
                            double* peak1, double* peak2, double* peak3)
{
    // The window is the whole list, from 0 to its duration.
    const GradientListNode* list = *lists::selectedWorkingList("write_comp_gradients");
    return writeGradList(list, name1, name2, name3, nullptr, nullptr, nullptr, 0.0,
                         getDurationOfList(list), peak1, peak2, peak3, nullptr, nullptr, nullptr);
}

double write_gradient_list(std::string* name1, std::string* name2, std::string* name3,
                           double* peak1, double* peak2, double* peak3)
{
    // Checks for a selected list under its own name first, so a missing list is reported as
    // write_gradient_list and not as the function it forwards to.
    lists::selectedWorkingList("write_gradient_list");
    return write_comp_gradients(name1, name2, name3, peak1, peak2, peak3);
}

double write_comp_gradients_snippet(std::string* name1, std::string* name2, std::string* name3,
                                    double start, double duration, double* peak1, double* peak2,
                                    double* peak3)
{
    const GradientListNode* list = *lists::selectedWorkingList("write_comp_gradients_snippet");
    return writeGradList(list, name1, name2, name3, nullptr, nullptr, nullptr, start, duration,
                         peak1, peak2, peak3, nullptr, nullptr, nullptr);
}

double write_comp_grads(CompoundGradientInfo* info1, CompoundGradientInfo* info2,
                        CompoundGradientInfo* info3)
{
    const GradientListNode* list = *lists::selectedWorkingList("write_comp_grads");
    return writeGradListKI(list, info1, info2, info3, nullptr, nullptr, nullptr, 0.0,
                           getDurationOfList(list));
}

double write_comp_grads2(CompoundGradientInfo* infoRead, CompoundGradientInfo* infoRead2,
                         CompoundGradientInfo* infoPhase, CompoundGradientInfo* infoPhase2,
                         CompoundGradientInfo* infoSlice, CompoundGradientInfo* infoSlice2)
{
    const GradientListNode* list = *lists::selectedWorkingList("write_comp_grads2");
    // The arguments arrive in axis pairs (read, read2, phase, ...) but slots run 1 to 6 as read,
    // phase, slice, read2, phase2, slice2, so they are reordered here.
    return writeGradListKI(list, infoRead, infoPhase, infoSlice, infoRead2, infoPhase2, infoSlice2,
                           0.0, getDurationOfList(list));
}

double write_comp_grads_snippet(CompoundGradientInfo* info1, CompoundGradientInfo* info2,
                                CompoundGradientInfo* info3, const char* startLabel,
                                const char* endLabel)
{
    const GradientListNode* list = *lists::selectedWorkingList("write_comp_grads_snippet");
    // The window comes from the two labels; its start and duration go through the same checkWindow
    // as any other window.
    const LabelWindow w = labelWindow(startLabel, endLabel);
    return writeGradListKI(list, info1, info2, info3, nullptr, nullptr, nullptr, w.start,
                           w.duration);
}

double write_comp_grads2_snippet(CompoundGradientInfo* infoRead, CompoundGradientInfo* infoRead2,
                                 CompoundGradientInfo* infoPhase, CompoundGradientInfo* infoPhase2,
                                 CompoundGradientInfo* infoSlice, CompoundGradientInfo* infoSlice2,
                                 const char* startLabel, const char* endLabel)
{
    const GradientListNode* list = *lists::selectedWorkingList("write_comp_grads2_snippet");
    const LabelWindow w = labelWindow(startLabel, endLabel);
    return writeGradListKI(list, infoRead, infoPhase, infoSlice, infoRead2, infoPhase2, infoSlice2,
                           w.start, w.duration);
}

}  // namespace orv
