// Timing queries between the events of hand-built lists: the identities of instants, the
// interval arithmetic with its overlap flag, the reserved labels and every refusal's text.
#include <vector>

#include "list_fixture.h"

namespace orv::test {
namespace {

using Timing = ListTest;

// One instant of a node: its label and the start and end actions that name it.
struct Instant {
    const char* label;
    std::int32_t from, to;
};

// A list with a gradient, a slice select, a readout and a marker, on no raster in particular.
struct MixedList {
    SliceSelectGradient ss = sliceRecord(2.4e-3, 1e-4, 2e-4, 1.2e-3);
    ReadoutGradient ro = readoutRecord(3.2e-3, 2e-4, 3e-4, 1.7e-3);
    HandList list;
    MixedList()
    {
        list.span("g", 0.5e-3, 1.5e-3);
        list.add("ss", &ss, 1.1e-3, SLICE_AXIS);
        list.add("ro", &ro, 4.013e-3);
        list.add("m", &marker, 9.1e-3, MARKER_AXIS);
    }
};

const Instant kInstants[] = {
    {"g", FROM_GRADIENT_START, TO_GRADIENT_START},
    {"g", FROM_GRADIENT_END, TO_GRADIENT_END},
    {"ss", FROM_GRADIENT_START, TO_GRADIENT_START},
    {"ss", FROM_GRADIENT_END, TO_GRADIENT_END},
    {"ss", FROM_RF_START, TO_RF_START},
    {"ss", FROM_RF_CENTER, TO_RF_CENTER},
    {"ss", FROM_RF_END, TO_RF_END},
    {"ro", FROM_GRADIENT_START, TO_GRADIENT_START},
    {"ro", FROM_ACQ_START, TO_ACQ_START},
    {"ro", FROM_ECHO_CENTER, TO_ECHO_CENTER},
    {"ro", FROM_ACQ_END, TO_ACQ_END},
    {"m", FROM_GRADIENT_START, TO_GRADIENT_END},
};

// Between instants: t(a, b) = -t(b, a) and t(a, b) + t(b, c) = t(a, c), never overlapping; from
// the list's start they are the getters' instants.
TEST_F(Timing, InstantsFormADifferenceAlgebra)
{
    MixedList mixed;
    const GradientListNode* head = mixed.list.head();
    std::int32_t flag = 1;
    auto t = [&](const Instant& a, const Instant& b) {
        const double v = getTiming(head, a.from, a.label, b.to, b.label, &flag);
        EXPECT_EQ(flag, 0);
        return v;
    };
    for (const Instant& a : kInstants)
        for (const Instant& b : kInstants) {
            EXPECT_NEAR(t(a, b), -t(b, a), kExact) << a.label << a.from << " " << b.label << b.to;
            for (const Instant& c : kInstants) EXPECT_NEAR(t(a, b) + t(b, c), t(a, c), kExact);
        }
    const double listStart = getStartTimeOfList(head);
    EXPECT_DOUBLE_EQ(listStart, 0.5e-3);
    const GradientListNode* ss = getNodeByLabel(mixed.list.head(), "ss");
    const GradientListNode* ro = getNodeByLabel(mixed.list.head(), "ro");
    struct Getter {
        Instant at;
        double value;
    } getters[] = {
        {{"ss", 0, TO_RF_CENTER}, getCenterOfRFPulseOfNode(ss)},
        {{"ss", 0, TO_RF_START}, getStartTimeOfRFPulseOfNode(ss)},
        {{"ro", 0, TO_ECHO_CENTER}, getCenterOfEchoOfNode(ro)},
        {{"ro", 0, TO_ACQ_END}, getEndTimeOfAcqOfNode(ro)},
        {{"m", 0, TO_GRADIENT_END}, 9.1e-3},
    };
    for (const Getter& g : getters)
        EXPECT_NEAR(getTiming(head, 99, "START_OF_LIST", g.at.to, g.at.label, &flag),
                    g.value - listStart, kExact);
    // A node's start to its own end is its duration.
    for (const char* label : {"g", "ss", "ro", "m"})
        EXPECT_NEAR(getTiming(head, FROM_GRADIENT_START, label, TO_GRADIENT_END, label, &flag),
                    getDurationOfNode(getNodeByLabel(mixed.list.head(), label)), kExact);
}

// What a side of a query measures: an instant (a marker), a whole gradient, an RF pulse or an
// acquisition window.
enum class Side { Instant, Gradient, Rf, Acq };

struct Query {
    HandList list;
    std::deque<SliceSelectGradient> slices;
    std::deque<ReadoutGradient> readouts;

    // A node named `label` whose event of this kind runs from `a` to `b` (ms).
    void place(const char* label, Side side, double a, double b)
    {
        a *= 1e-3;
        b *= 1e-3;
        switch (side) {
        case Side::Instant: list.add(label, &marker, a, MARKER_AXIS); break;
        case Side::Gradient: list.span(label, a, b); break;
        case Side::Rf:
            list.add(label, &slices.emplace_back(sliceRecord(b - a + 3e-4, 1e-4, 2e-4, 0)),
                     a - 1e-4, SLICE_AXIS);
            break;
        case Side::Acq:
            list.add(label, &readouts.emplace_back(readoutRecord(b - a + 5e-4, 2e-4, 3e-4, 0)),
                     a - 2e-4);
            break;
        }
    }
    static std::int32_t from(Side s)
    {
        const std::int32_t actions[] = {FROM_GRADIENT_START, FROM_GRADIENT, FROM_RF, FROM_ACQ};
        return actions[static_cast<int>(s)];
    }
    static std::int32_t to(Side s)
    {
        const std::int32_t actions[] = {TO_GRADIENT_START, TO_GRADIENT, TO_RF, TO_ACQ};
        return actions[static_cast<int>(s)];
    }
};

// The combinations of instants and intervals in milliseconds; each also asked the other way
// round, where the overlap flag is the same, non-overlapping distances are the same, and the
// signed values of two instants or of two overlapping intervals change sign.
TEST_F(Timing, IntervalsAndInstants)
{
    struct Case {
        const char* what;
        Side s;
        double s0, s1;
        Side e;
        double e0, e1;
        double value;
        int flag;
    } cases[] = {
        {"RF, instant after", Side::Rf, 1.0, 1.5, Side::Instant, 2.0, 2.0, 0.5, 0},
        {"RF, instant inside", Side::Rf, 1.0, 1.5, Side::Instant, 1.2, 1.2, 0.2, 1},
        {"RF, instant before", Side::Rf, 1.0, 1.5, Side::Instant, 0.4, 0.4, 0.6, 0},
        {"instant, gradient after", Side::Instant, 1.0, 1.0, Side::Gradient, 2.0, 3.0, 1.0, 0},
        {"instant inside acquisition", Side::Instant, 1.0, 1.0, Side::Acq, 0.5, 3.0, 0.5, 1},
        {"instant, gradient before", Side::Instant, 1.0, 1.0, Side::Gradient, 0.2, 0.6, 0.4, 0},
        {"gradient, gradient after", Side::Gradient, 1.0, 2.0, Side::Gradient, 3.0, 4.0, 1.0, 0},
        {"overlapping, later", Side::Gradient, 1.0, 3.0, Side::Gradient, 2.0, 4.0, 1.0, 1},
        {"overlapping, earlier", Side::Gradient, 2.0, 4.0, Side::Gradient, 1.0, 3.0, -1.0, 1},
        {"acquisition wholly after RF", Side::Acq, 3.0, 4.0, Side::Rf, 1.0, 2.0, 1.0, 0},
        {"touching intervals", Side::Gradient, 1.0, 2.0, Side::Acq, 2.0, 3.0, 1.0, 1},
        {"instant touching within 1e-9", Side::Gradient, 1.0, 2.0, Side::Instant, 2.0000005,
         2.0000005, 1.0000005, 1},
        {"instant just apart", Side::Gradient, 1.0, 2.0, Side::Instant, 2.000002, 2.000002,
         0.000002, 0},
        {"two instants", Side::Instant, 2.0, 2.0, Side::Instant, 1.0, 1.0, -1.0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Query q;
        q.place("s", c.s, c.s0, c.s1);
        q.place("e", c.e, c.e0, c.e1);
        std::int32_t flag = 7;
        const GradientListNode* head = q.list.head();
        const double v = getTiming(head, Query::from(c.s), "s", Query::to(c.e), "e", &flag);
        EXPECT_NEAR(v, c.value * 1e-3, kExact);
        EXPECT_EQ(flag, c.flag);

        std::int32_t back = 7;
        const double r = getTiming(head, Query::from(c.e), "e", Query::to(c.s), "s", &back);
        EXPECT_EQ(back, flag);
        const bool instants = c.s == Side::Instant && c.e == Side::Instant;
        const bool intervals = c.s != Side::Instant && c.e != Side::Instant;
        EXPECT_NEAR(r, (instants || (intervals && flag)) ? -v : v, kExact);
    }
}

// The reserved labels stand for the list's start and end, their side's action unexamined;
// AT_GRADIENT_START and AT_GRADIENT_END answer before the end side is looked at.
TEST_F(Timing, ReservedLabelsAndAbsoluteInstants)
{
    std::int32_t flag = 1;
    EXPECT_EQ(getTiming(nullptr, AT_GRADIENT_START, "START_OF_LIST", NO_END_EVENT, nullptr, &flag),
              0.0);
    EXPECT_EQ(getTiming(nullptr, 1, "START_OF_KERNEL", 99, "END_OF_LIST", &flag), 0.0);
    MixedList mixed;
    const GradientListNode* head = mixed.list.head();
    const double start = getStartTimeOfList(head), end = getEndTimeOfList(head);
    EXPECT_DOUBLE_EQ(getTiming(head, 0, "START_OF_LIST", NO_END_EVENT, "", &flag), start);
    for (const char* s : {"START_OF_LIST", "START_OF_KERNEL"})
        for (const char* e : {"END_OF_LIST", "END_OF_KERNEL"})
            EXPECT_DOUBLE_EQ(getTiming(head, 99, s, -3, e, &flag), getDurationOfList(head));
    EXPECT_DOUBLE_EQ(
        getTiming(head, FROM_GRADIENT_START, "ss", NO_END_EVENT, "END_OF_KERNEL", &flag),
        end - 1.1e-3);
    EXPECT_DOUBLE_EQ(getTiming(head, 3, "START_OF_LIST", TO_RF_END, "ss", &flag), 3.3e-3 - start);

    flag = 1;
    EXPECT_DOUBLE_EQ(getTiming(head, AT_GRADIENT_START, "ro", TO_RF, "no such node", &flag),
                     4.013e-3);
    EXPECT_EQ(flag, 0);
    EXPECT_DOUBLE_EQ(getTiming(head, AT_GRADIENT_END, "ro", -1, nullptr, &flag), 7.213e-3);
}

TEST_F(Timing, Refusals)
{
    MixedList mixed;
    const GradientListNode* head = mixed.list.head();
    struct Case {
        std::int32_t startAction;
        const char* startLabel;
        std::int32_t endAction;
        const char* endLabel;
        const char* text;
    } cases[] = {
        {99, "zz", TO_GRADIENT_START, "g", "getTiming: start label is not known"},
        {AT_GRADIENT_START, "END_OF_LIST", NO_END_EVENT, "", "getTiming: start label is not known"},
        {AT_GRADIENT_START, nullptr, NO_END_EVENT, "", "getTiming: start label is not known"},
        {0, "g", TO_GRADIENT_START, "g", "getTiming: illegal timing action for start action!"},
        {TO_GRADIENT_START, "g", TO_GRADIENT_START, "g",
         "getTiming: illegal timing action for start action!"},
        {FROM_GRADIENT_START, "g", 99, "zz", "getTiming: end label is not known = zz"},
        {FROM_GRADIENT_START, "g", NO_END_EVENT, "START_OF_LIST",
         "getTiming: end label is not known = START_OF_LIST"},
        {FROM_GRADIENT_START, "g", NO_END_EVENT, "g",
         "getTiming: illegal timing action for end action!"},
        {FROM_GRADIENT_START, "g", FROM_ACQ_END, "g",
         "getTiming: illegal timing action for end action!"},
        {FROM_GRADIENT_START, "g", 25, "g", "getTiming: illegal timing action for end action!"},
        {FROM_RF, "ro", TO_GRADIENT_START, "zz",
         "getStartTimeOfRFPulseOfNode: gradient type must be slice select - type is 6"},
        {FROM_ECHO_CENTER, "g", TO_GRADIENT_START, "zz",
         "getCenterOfEchoOfNode: gradient type must be readout - type is 1"},
        {FROM_GRADIENT_START, "g", TO_ACQ, "ss",
         "getStartTimeOfAcqOfNode: gradient type must be readout - type is 5"},
        {FROM_GRADIENT_START, "g", TO_RF_CENTER, "m",
         "getCenterOfRFPulseOfNode: gradient type must be slice select - type is 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::int32_t flag = 1;
        EXPECT_EQ(abortMessage([&] {
                      getTiming(head, c.startAction, c.startLabel, c.endAction, c.endLabel, &flag);
                  }),
                  c.text);
        EXPECT_EQ(flag, 0);
    }
}

}  // namespace
}  // namespace orv::test
