// Shared set-up of the event-list tests: the gradient-kind fixture's system (gmax 4 G/cm, trise
// 200 us, a temporary shape library), lists that free themselves, records of a given duration,
// lists built by hand (nodes linked directly, start times set) and the text of the abort a call
// ends with.
#pragma once

#include <deque>
#include <memory>
#include <string>

#include "gradients/grad_fixture.h"
#include "host/host.h"
#include "lists/accessors.h"
#include "lists/lists.h"

namespace orv::test {

// A list-head variable that frees its nodes when it goes (the heads belong to their callers).
struct List {
    GradientListNode* head = nullptr;
    List() = default;
    List(const List&) = delete;
    List& operator=(const List&) = delete;
    ~List() { initGradList(&head); }
};

// A generic record (tag 1) of the given duration, and one of any tag.
inline GenericGradient generic(double duration, std::int32_t type = TYPE_GENERIC)
{
    GenericGradient g;
    g.type = type;
    g.duration = duration;
    return g;
}

// A slice-select record placed by hand: its duration and RF delays.
inline SliceSelectGradient sliceRecord(double duration, double rfDelayFront, double rfDelayBack,
                                       double rfCenterBack)
{
    SliceSelectGradient g;
    g.type = TYPE_SLICE_SELECT;
    g.duration = duration;
    g.rfDelayFront = rfDelayFront;
    g.rfDelayBack = rfDelayBack;
    g.rfCenterBack = rfCenterBack;
    return g;
}

// A readout record placed by hand: its duration, acquisition delays and echo time.
inline ReadoutGradient readoutRecord(double duration, double delayBeforeAcq, double delayAfterAcq,
                                     double timeToEcho)
{
    ReadoutGradient g;
    g.type = TYPE_READOUT;
    g.duration = duration;
    g.delayBeforeAcq = delayBeforeAcq;
    g.delayAfterAcq = delayAfterAcq;
    g.timeToEcho = timeToEcho;
    return g;
}

// A list linked by hand, without the placing rules: each node gets its start time directly.
// Owns its nodes (and the records made through it).
class HandList {
public:
    HandList() = default;
    HandList(const HandList&) = delete;
    HandList& operator=(const HandList&) = delete;

    // Pushes a node for `record` as the newest.
    GradientListNode& add(const std::string& label, GradientHead* record, double start,
                          std::int32_t axis = READ_AXIS)
    {
        auto& n = nodes_.emplace_back();
        n.label = label;
        n.grad = record;
        n.startTime = start;
        n.logicalAxis = axis;
        n.action = START_TIME;
        n.actionTime = start;
        n.next = head_;
        head_ = &n;
        return n;
    }
    // A node with a generic record over [from, to] (an instant when they agree).
    GradientListNode& span(const std::string& label, double from, double to,
                           std::int32_t axis = READ_AXIS)
    {
        return add(label, &generics_.emplace_back(generic(to - from)), from, axis);
    }
    GradientListNode* head() const { return head_; }

private:
    std::deque<GradientListNode> nodes_;
    std::deque<GenericGradient> generics_;
    GradientListNode* head_ = nullptr;
};

class ListTest : public GradTest {
protected:
    // Adds with the list duration dropped.
    static double add(List& list, GradientHead* g, const char* label, std::int32_t action,
                      const char* ref = "", double t = 0.0, std::int32_t axis = READ_AXIS)
    {
        double listDuration = 0;
        return addToGradList(&list.head, g, label, axis, action, ref, t, 0, &listDuration);
    }
    static GradientListNode& node(List& list, const char* label)
    {
        GradientListNode* n = getNodeByLabel(list.head, label);
        if (!n) throw std::runtime_error(std::string("no node ") + label);
        return *n;
    }
};

}  // namespace orv::test
