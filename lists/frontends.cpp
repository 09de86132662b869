// The front ends over the working list: a sequence selects one list and adds to it, re-times it
// and asks it for times without handing the list around.
#include "lists/internal.h"
#include "lists/lists.h"

namespace orv {

void start_kernel(GradientListNode** list)
{
    // The selection is stored before the list is emptied; a null pointer leaves nothing selected
    // (initGradList returns at once), so the other front ends then end the run.
    workingList = list;
    initGradList(list);
}

void start_grad_list(GradientListNode** list)
{
    start_kernel(list);
}

void activate_kernel(GradientListNode** list)
{
    // The nodes already on the list are kept, and later additions are pushed on top of the newest
    // one.
    workingList = list;
}

void activate_grad_list(GradientListNode** list)
{
    activate_kernel(list);
}

void add_gradient(GradientHead* grad, const char* label, std::int32_t logicalAxis,
                  std::int32_t action, const char* refLabel, double actionTime, std::int32_t invert)
{
    // addToGradList writes the list's duration here and returns the record's duration; the front
    // end discards both.
    double listDuration = 0;
    addToGradList(lists::selectedWorkingList("add_gradient"), grad, label, logicalAxis, action,
                  refLabel, actionTime, invert, &listDuration);
}

void add_marker(const char* label, std::int32_t action, const char* refLabel, double actionTime)
{
    double listDuration = 0;
    // Every marker node points at the one shared marker record, so all markers have duration 0.
    addToGradList(lists::selectedWorkingList("add_marker"), &marker, label, MARKER_AXIS, action,
                  refLabel, actionTime, 0, &listDuration);
}

void set_timing(const char* label, double time)
{
    double listDuration = 0;
    // The head variable is dereferenced because re-timing takes the head itself; addToGradList
    // takes the variable's address because pushing replaces the head.
    setTimingOfNode(*lists::selectedWorkingList("set_timing"), label, time, &listDuration);
}

void change_timing(const char* label, double difference)
{
    double listDuration = 0;
    changeTimingOfNode(*lists::selectedWorkingList("change_timing"), label, difference,
                       &listDuration);
}

double get_time(const char* label)
{
    // With AT_GRADIENT_START and no end event the query returns the node's absolute start at once;
    // the overlap it reports is stored in gradEventsOverlap.
    return getTiming(*lists::selectedWorkingList("get_time"), AT_GRADIENT_START, label,
                     NO_END_EVENT, "", &gradEventsOverlap);
}

double get_timing(std::int32_t startAction, const char* startLabel, std::int32_t endAction,
                  const char* endLabel)
{
    return getTiming(*lists::selectedWorkingList("get_timing"), startAction, startLabel, endAction,
                     endLabel, &gradEventsOverlap);
}

double grad_list_duration()
{
    return getDurationOfList(*lists::selectedWorkingList("grad_list_duration"));
}

double kernel_duration()
{
    return getDurationOfList(*lists::selectedWorkingList("kernel_duration"));
}

const std::string& lastKernelLabel()
{
    // The reference points into the newest node and stays valid only until that node is freed.
    return getHeadNodeLabel(*lists::selectedWorkingList("lastKernelLabel"));
}

}  // namespace orv
