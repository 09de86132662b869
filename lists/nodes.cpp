// What a list and its nodes answer: the list's instants and counts, the node getters with their
// RF and acquisition instants, and the prints.
#include <algorithm>

#include "base/output.h"
#include "gradients/kinds.h"
#include "lists/accessors.h"
#include "lists/internal.h"
#include "lists/lists.h"

namespace orv {

using lists::listAbort;

namespace {

// The end is the node's start plus its record's duration: start 0.002 s and duration 0.003 s give
// 0.005 s. The record is read here without a check.
double endOf(const GradientListNode* n)
{
    return n->startTime + getDuration(n->grad);
}

}  // namespace

// This is the minimum over every node rather than the head's or the tail's start. An empty list
// gives 0.0.
double getStartTimeOfList(const GradientListNode* head)
{
    if (!head) return 0.0;
    double start = head->startTime;
    for (const GradientListNode* n = head->next; n; n = n->next)
        start = std::min(start, n->startTime);
    return start;
}

double getEndTimeOfList(const GradientListNode* head)
{
    if (!head) return 0.0;
    double end = endOf(head);
    for (const GradientListNode* n = head->next; n; n = n->next) end = std::max(end, endOf(n));
    return end;
}

// The span runs from the earliest start to the latest end, gaps included. Nodes at 0.2 s lasting
// 0.3 s and at 1.0 s lasting 0.5 s give 1.5 - 0.2 = 1.3 s.
double getDurationOfList(const GradientListNode* head)
{
    if (!head) return 0.0;
    return getEndTimeOfList(head) - getStartTimeOfList(head);
}

std::int32_t countListNodes(const GradientListNode* head)
{
    std::int32_t count = 0;
    for (const GradientListNode* n = head; n; n = n->next) ++count;
    return count;
}

std::int32_t getNumListElements(const GradientListNode* head)
{
    return countListNodes(head);
}

// Unlike the list-time getters, an empty list is refused here rather than answered with a default.
const std::string& getHeadNodeLabel(const GradientListNode* head)
{
    if (!head) listAbort(__func__, "list is empty");
    return head->label;
}

// This returns the last node reached along next. A null head gives null, and a single node returns
// itself.
GradientListNode* headOfList(GradientListNode* head)
{
    GradientListNode* oldest = head;
    for (GradientListNode* n = head; n; n = n->next) oldest = n;
    return oldest;
}

namespace {

// The node's record; a missing node or record ends the run under the asking getter's name.
const GradientHead* recordOf(const GradientListNode* node, const char* operation)
{
    if (!node) listAbort(operation, "gradNode is NULL");
    if (!node->grad) listAbort(operation, "gradNode->grad is NULL");
    return node->grad;
}

const SliceSelectGradient& sliceOf(const GradientListNode* node, const char* operation)
{
    const GradientHead* g = recordOf(node, operation);
    if (g->type != TYPE_SLICE_SELECT)
        listAbort(operation, "gradient type must be slice select - type is %d", g->type);
    // The downcast holds only because the type tag was checked just above.
    return *static_cast<const SliceSelectGradient*>(g);
}

const ReadoutGradient& readoutOf(const GradientListNode* node, const char* operation)
{
    const GradientHead* g = recordOf(node, operation);
    if (g->type != TYPE_READOUT)
        listAbort(operation, "gradient type must be readout - type is %d", g->type);
    return *static_cast<const ReadoutGradient*>(g);
}

// The node's start plus, or its end minus, a delay of its record (asked of the record first, so
// that a refused node is never read).
double startPlus(const GradientListNode* node, double delay)
{
    return node->startTime + delay;
}
double endMinus(const GradientListNode* node, double delay)
{
    // A node at 0.001 s lasting 0.004 s with a delay of 0.0015 s gives 0.005 - 0.0015 = 0.0035 s.
    return endOf(node) - delay;
}

}  // namespace

std::int32_t getGradientTypeOfNode(const GradientListNode* node)
{
    return recordOf(node, __func__)->type;
}

double getStartTimeOfNode(const GradientListNode* node)
{
    // Only the checks are wanted: a null node or record ends the run before startTime is read.
    recordOf(node, __func__);
    return node->startTime;
}

double getDurationOfNode(const GradientListNode* node)
{
    return getDuration(recordOf(node, __func__));
}

double getEndTimeOfNode(const GradientListNode* node)
{
    // The check comes first because endOf reads the record unchecked.
    recordOf(node, __func__);
    return endOf(node);
}

double getMomentOfNode(const GradientListNode* node)
{
    // A null node gives 0.0 here instead of ending the run, unlike the other node getters.
    if (!node) return 0.0;
    return visitRecord(static_cast<const GradientHead*>(node->grad), 0.0, [](const auto& r) {
        // A flow-compensation node counts no moment, whatever its record holds.
        if constexpr (std::is_same_v<std::remove_cvref_t<decltype(r)>, FlowcompGradient>)
            return 0.0;
        else
            return r.m0;
    });
}

double getStartTimeOfRFPulseOfNode(const GradientListNode* node)
{
    return startPlus(node, sliceOf(node, __func__).rfDelayFront);
}

double getCenterOfRFPulseOfNode(const GradientListNode* node)
{
    // The centre is measured back from the node's end: start 0.001 s, duration 0.004 s and
    // rfCenterBack 0.0012 s put it at 0.0038 s.
    return endMinus(node, sliceOf(node, __func__).rfCenterBack);
}

double getEndTimeOfRFPulseOfNode(const GradientListNode* node)
{
    return endMinus(node, sliceOf(node, __func__).rfDelayBack);
}

double getStartTimeOfAcqOfNode(const GradientListNode* node)
{
    return startPlus(node, readoutOf(node, __func__).delayBeforeAcq);
}

double getEndTimeOfAcqOfNode(const GradientListNode* node)
{
    return endMinus(node, readoutOf(node, __func__).delayAfterAcq);
}

double getCenterOfEchoOfNode(const GradientListNode* node)
{
    // The echo centre counts forward from the start, while the acquisition end counts back from
    // the end.
    return startPlus(node, readoutOf(node, __func__).timeToEcho);
}

void displayNodeInfo(const GradientListNode* node)
{
    outputf("label = %s\n", node->label.c_str());
    outputf("count = %d\n", node->count);
    outputf("logicalAxis = %d\n", node->logicalAxis);
    outputf("startTime = %.9f\n", node->startTime);
    outputf("action = %d\n", node->action);
    outputf("refLabel = %s\n", node->refLabel.c_str());
    outputf("actionTime = %.9f\n", node->actionTime);
    outputf("invert = %d\n", node->invert);
    // Each getter in the order printed, so that a refusal is that of the first.
    const double start = getStartTimeOfNode(node), end = getEndTimeOfNode(node);
    // No newline is printed here; each case below completes the line.
    outputf("%s start %g, end %g", node->label.c_str(), start, end);
    switch (getGradientTypeOfNode(node)) {
    case TYPE_SLICE_SELECT: {
        // The locals fix the call order of the first two getters, because C++ leaves argument
        // evaluation order unspecified. The third getter runs after them either way.
        const double rfStart = getStartTimeOfRFPulseOfNode(node);
        const double rfCentre = getCenterOfRFPulseOfNode(node);
        outputf(", rf start %g, rf center %g, rf end %g\n", rfStart, rfCentre,
                getEndTimeOfRFPulseOfNode(node));
        break;
    }
    case TYPE_READOUT: {
        const double acqStart = getStartTimeOfAcqOfNode(node);
        const double acqEnd = getEndTimeOfAcqOfNode(node);
        outputf(", acq start %g, acq end %g, acq center %g\n", acqStart, acqEnd,
                getCenterOfEchoOfNode(node));
        break;
    }
    // Any other kind adds no instants, only the line end.
    default: outputf("\n"); break;
    }
}

void printListLabels(const GradientListNode* head)
{
    // Labels are printed in next order from the given node; a null head prints nothing.
    for (const GradientListNode* n = head; n; n = n->next) outputf("%s\n", n->label.c_str());
}

}  // namespace orv
