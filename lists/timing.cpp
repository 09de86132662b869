// Timing queries between two events of one event list.
#include <cstring>

#include "engine/raster.h"
#include "lists/internal.h"
#include "lists/lists.h"

namespace orv {

using lists::listAbort;

namespace {

// An instant (from == to) or an interval of a node, or of the whole list.
struct Event {
    double from = 0;
    double to = 0;
    bool interval = false;
};

// What a timing action measures on a node.
enum class Kind {
    None,
    GradStart,
    GradEnd,
    Grad,
    Rf,
    RfCenter,
    RfStart,
    RfEnd,
    Acq,
    Echo,
    AcqStart,
    AcqEnd
};

Kind startKind(std::int32_t action)
{
    switch (action) {
    case FROM_GRADIENT: return Kind::Grad;
    case FROM_GRADIENT_START: return Kind::GradStart;
    case FROM_GRADIENT_END: return Kind::GradEnd;
    case FROM_RF: return Kind::Rf;
    case FROM_RF_CENTER: return Kind::RfCenter;
    case FROM_RF_START: return Kind::RfStart;
    case FROM_RF_END: return Kind::RfEnd;
    case FROM_ACQ: return Kind::Acq;
    case FROM_ECHO_CENTER: return Kind::Echo;
    case FROM_ACQ_START: return Kind::AcqStart;
    case FROM_ACQ_END: return Kind::AcqEnd;
    default: return Kind::None;
    }
}

Kind endKind(std::int32_t action)
{
    switch (action) {
    case TO_GRADIENT_START: return Kind::GradStart;
    case TO_GRADIENT_END: return Kind::GradEnd;
    case TO_GRADIENT: return Kind::Grad;
    case TO_RF: return Kind::Rf;
    case TO_RF_CENTER: return Kind::RfCenter;
    case TO_RF_START: return Kind::RfStart;
    case TO_RF_END: return Kind::RfEnd;
    case TO_ACQ: return Kind::Acq;
    case TO_ECHO_CENTER: return Kind::Echo;
    case TO_ACQ_START: return Kind::AcqStart;
    case TO_ACQ_END: return Kind::AcqEnd;
    default: return Kind::None;
    }
}

Event instant(double t)
{
    return {t, t, false};
}

// The interval between two getters, the start asked first (its refusal is the one reported).
Event span(const GradientListNode* n, double (*from)(const GradientListNode*),
           double (*to)(const GradientListNode*))
{
    const double a = from(n);
    return {a, to(n), true};
}

// The event from the node getters; a getter that refuses the node ends the run.
Event eventOf(const GradientListNode* n, Kind kind)
{
    switch (kind) {
    case Kind::GradStart: return instant(getStartTimeOfNode(n));
    case Kind::GradEnd: return instant(getEndTimeOfNode(n));
    case Kind::Grad: return span(n, getStartTimeOfNode, getEndTimeOfNode);
    case Kind::Rf: return span(n, getStartTimeOfRFPulseOfNode, getEndTimeOfRFPulseOfNode);
    case Kind::RfCenter: return instant(getCenterOfRFPulseOfNode(n));
    case Kind::RfStart: return instant(getStartTimeOfRFPulseOfNode(n));
    case Kind::RfEnd: return instant(getEndTimeOfRFPulseOfNode(n));
    case Kind::Acq: return span(n, getStartTimeOfAcqOfNode, getEndTimeOfAcqOfNode);
    case Kind::Echo: return instant(getCenterOfEchoOfNode(n));
    case Kind::AcqStart: return instant(getStartTimeOfAcqOfNode(n));
    case Kind::AcqEnd: return instant(getEndTimeOfAcqOfNode(n));
    case Kind::None: break;
    }
    return {};
}

bool is(const char* label, const char* reserved)
{
    return std::strcmp(label, reserved) == 0;
}

// The end event: the list's end for a reserved end label, else the end action on its node.
Event endEvent(const GradientListNode* head, std::int32_t endAction, const char* endLabel)
{
    if (is(endLabel, kEndOfKernel) || is(endLabel, kEndOfList))
        return instant(getEndTimeOfList(head));
    const GradientListNode* node = getNodeByLabel(head, endLabel);
    if (!node) listAbort("getTiming", "end label is not known = %s", endLabel);
    const Kind kind = endKind(endAction);
    if (kind == Kind::None) listAbort("getTiming", "illegal timing action for end action!");
    return eventOf(node, kind);
}

// Separate events give the distance between their near edges, two instants the signed
// difference; overlapping ones (touching within 1e-9) set the flag and give the end event's
// beginning relative to the start event's (the instant relative to the interval's beginning).
double combine(const Event& s, const Event& e, std::int32_t* overlap)
{
    if (!s.interval && !e.interval) return e.from - s.from;
    if (exceeds(e.from, s.to)) return e.from - s.to;
    if (exceeds(s.from, e.to)) return s.from - e.to;
    if (overlap) *overlap = 1;
    return s.interval ? e.from - s.from : s.from - e.from;
}

}  // namespace

double getTiming(const GradientListNode* head, std::int32_t startAction, const char* startLabel,
                 std::int32_t endAction, const char* endLabel, std::int32_t* overlap)
{
    if (overlap) *overlap = 0;
    startLabel = lists::text(startLabel);
    endLabel = lists::text(endLabel);
    Event start;
    if (is(startLabel, kStartOfKernel) || is(startLabel, kStartOfList)) {
        start = instant(getStartTimeOfList(head));
        if (endAction == NO_END_EVENT) return start.from;
    } else {
        const GradientListNode* node = getNodeByLabel(head, startLabel);
        if (!node) listAbort("getTiming", "start label is not known");
        if (startAction < AT_GRADIENT_START || startAction > FROM_ACQ_END)
            listAbort("getTiming", "illegal timing action for start action!");
        // Absolute instants: the end side is not looked at.
        if (startAction == AT_GRADIENT_START) return getStartTimeOfNode(node);
        if (startAction == AT_GRADIENT_END) return getEndTimeOfNode(node);
        start = eventOf(node, startKind(startAction));
    }
    return combine(start, endEvent(head, endAction, endLabel), overlap);
}

}  // namespace orv
