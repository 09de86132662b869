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

double endOf(const GradientListNode* n) { return n->startTime + getDuration(n->grad); }

}  // namespace

double getStartTimeOfList(const GradientListNode* head) {
    if (!head) return 0.0;
    double start = head->startTime;
    for (const GradientListNode* n = head->next; n; n = n->next) start = std::min(start, n->startTime);
    return start;
}

double getEndTimeOfList(const GradientListNode* head) {
    if (!head) return 0.0;
    double end = endOf(head);
    for (const GradientListNode* n = head->next; n; n = n->next) end = std::max(end, endOf(n));
    return end;
}

double getDurationOfList(const GradientListNode* head) {
    if (!head) return 0.0;
    return getEndTimeOfList(head) - getStartTimeOfList(head);
}

std::int32_t countListNodes(const GradientListNode* head) {
    std::int32_t count = 0;
    for (const GradientListNode* n = head; n; n = n->next) ++count;
    return count;
}

std::int32_t getNumListElements(const GradientListNode* head) { return countListNodes(head); }

const std::string& getHeadNodeLabel(const GradientListNode* head) {
    if (!head) listAbort("getHeadNodeLabel", "list is empty");
    return head->label;
}

GradientListNode* headOfList(GradientListNode* head) {
    GradientListNode* oldest = head;
    for (GradientListNode* n = head; n; n = n->next) oldest = n;
    return oldest;
}

namespace {

// The node's record; a missing node or record ends the run under the asking getter's name.
const GradientHead* recordOf(const GradientListNode* node, const char* operation) {
    if (!node) listAbort(operation, "gradNode is NULL");
    if (!node->grad) listAbort(operation, "gradNode->grad is NULL");
    return node->grad;
}

const SliceSelectGradient& sliceOf(const GradientListNode* node, const char* operation) {
    const GradientHead* g = recordOf(node, operation);
    if (g->type != TYPE_SLICE_SELECT)
        listAbort(operation, "gradient type must be slice select - type is %d", g->type);
    return *static_cast<const SliceSelectGradient*>(g);
}

const ReadoutGradient& readoutOf(const GradientListNode* node, const char* operation) {
    const GradientHead* g = recordOf(node, operation);
    if (g->type != TYPE_READOUT)
        listAbort(operation, "gradient type must be readout - type is %d", g->type);
    return *static_cast<const ReadoutGradient*>(g);
}

}  // namespace

std::int32_t getGradientTypeOfNode(const GradientListNode* node) {
    return recordOf(node, "getGradientTypeOfNode")->type;
}

double getStartTimeOfNode(const GradientListNode* node) {
    recordOf(node, "getStartTimeOfNode");
    return node->startTime;
}

double getDurationOfNode(const GradientListNode* node) {
    return getDuration(recordOf(node, "getDurationOfNode"));
}

double getEndTimeOfNode(const GradientListNode* node) {
    recordOf(node, "getEndTimeOfNode");
    return endOf(node);
}

double getMomentOfNode(const GradientListNode* node) {
    if (!node) return 0.0;
    return visitRecord(static_cast<const GradientHead*>(node->grad), 0.0, [](const auto& r) {
        // The flow-compensation record's moment is not the node's: its lobes cancel it.
        if constexpr (std::is_same_v<std::remove_cvref_t<decltype(r)>, FlowcompGradient>)
            return 0.0;
        else
            return r.m0;
    });
}

double getStartTimeOfRFPulseOfNode(const GradientListNode* node) {
    const auto& g = sliceOf(node, "getStartTimeOfRFPulseOfNode");
    return node->startTime + g.rfDelayFront;
}

double getCenterOfRFPulseOfNode(const GradientListNode* node) {
    const auto& g = sliceOf(node, "getCenterOfRFPulseOfNode");
    return endOf(node) - g.rfCenterBack;
}

double getEndTimeOfRFPulseOfNode(const GradientListNode* node) {
    const auto& g = sliceOf(node, "getEndTimeOfRFPulseOfNode");
    return endOf(node) - g.rfDelayBack;
}

double getStartTimeOfAcqOfNode(const GradientListNode* node) {
    const auto& g = readoutOf(node, "getStartTimeOfAcqOfNode");
    return node->startTime + g.delayBeforeAcq;
}

double getEndTimeOfAcqOfNode(const GradientListNode* node) {
    const auto& g = readoutOf(node, "getEndTimeOfAcqOfNode");
    return endOf(node) - g.delayAfterAcq;
}

double getCenterOfEchoOfNode(const GradientListNode* node) {
    const auto& g = readoutOf(node, "getCenterOfEchoOfNode");
    return node->startTime + g.timeToEcho;
}

void displayNodeInfo(const GradientListNode* node) {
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
    outputf("%s start %g, end %g", node->label.c_str(), start, end);
    switch (getGradientTypeOfNode(node)) {
    case TYPE_SLICE_SELECT: {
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
    default: outputf("\n"); break;
    }
}

void printListLabels(const GradientListNode* head) {
    for (const GradientListNode* n = head; n; n = n->next) outputf("%s\n", n->label.c_str());
}

}  // namespace orv
