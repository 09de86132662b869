// Placing nodes on an event list: the actions against their closed forms, re-resolution and
// re-timing, repeated labels, the raster check and every refusal's text.
#include <vector>

#include "list_fixture.h"

namespace orv::test {
namespace {

using Placement = ListTest;

// Each action places a node against a reference that starts at 2 ms and lasts 1.2 ms.
TEST_F(Placement, ActionsMeetTheirClosedForms)
{
    struct Case {
        const char* what;
        std::int32_t action;
        double own, t, start;
    } cases[] = {
        // clang-format off
        {.what = "before: ends t before the reference starts", .action = BEFORE, .own = 1e-3,
         .t = 1e-4, .start = 0.9e-3},
        {.what = "before, ahead of time zero", .action = BEFORE, .own = 4e-6, .t = 2e-3,
         .start = -4e-6},
        {.what = "behind: starts t after the reference ends", .action = BEHIND, .own = 5e-4,
         .t = 8e-6, .start = 3.208e-3},
        {.what = "same start", .action = SAME_START, .own = 5e-4, .t = -4e-5, .start = 1.96e-3},
        {.what = "same end", .action = SAME_END, .own = 5e-4, .t = 0.0, .start = 2.7e-3},
        {.what = "same end, later", .action = SAME_END, .own = 5e-4, .t = 1.2e-5,
         .start = 2.712e-3},
        {.what = "start time, reference stored and ignored", .action = START_TIME, .own = 5e-4,
         .t = 4e-4, .start = 4e-4},
        // clang-format on
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        List list;
        GenericGradient ref = generic(1.2e-3), g = generic(c.own);
        add(list, &ref, "ref", START_TIME, "", 2e-3);
        EXPECT_DOUBLE_EQ(add(list, &g, "g", c.action, "ref", c.t), c.own);
        const GradientListNode& n = node(list, "g");
        EXPECT_NEAR(n.startTime, c.start, kExact);
        EXPECT_EQ(n.refLabel, "ref");
        EXPECT_EQ(n.action, c.action);
        const double refStart = getStartTimeOfNode(list.head->next);
        const double refEnd = getEndTimeOfNode(list.head->next);
        // The instant each action fixes: the node's end or start against the reference's.
        const double start = getStartTimeOfNode(&n), end = getEndTimeOfNode(&n);
        switch (c.action) {
        case BEFORE: EXPECT_NEAR(end, refStart - c.t, kExact); break;
        case BEHIND: EXPECT_NEAR(start, refEnd + c.t, kExact); break;
        case SAME_START: EXPECT_NEAR(start, refStart + c.t, kExact); break;
        case SAME_END: EXPECT_NEAR(end, refEnd + c.t, kExact); break;
        default: EXPECT_EQ(start, c.t); break;
        }
        // The list's instants span both nodes.
        EXPECT_DOUBLE_EQ(getStartTimeOfList(list.head), std::min(refStart, n.startTime));
        EXPECT_DOUBLE_EQ(getEndTimeOfList(list.head), std::max(refEnd, getEndTimeOfNode(&n)));
        EXPECT_DOUBLE_EQ(getDurationOfList(list.head),
                         getEndTimeOfList(list.head) - getStartTimeOfList(list.head));
    }
}

// A chain of BEHIND nodes ends at the first start + the durations + the times; moving the first
// START_TIME by k raster steps moves every node by as much.
TEST_F(Placement, BehindChainAndShiftedStart)
{
    const double durations[] = {1e-3, 4e-6, 2.4e-4, 0.0, 3.2e-3, 8e-6};
    const double times[] = {0.0, 1.2e-5, 0.0, 4e-6, -8e-6, 2e-4};
    std::vector<GenericGradient> records;
    for (double d : durations) records.push_back(generic(d));
    List list;
    const std::vector<std::string> labels = {"g0", "g1", "g2", "g3", "g4", "g5"};
    double sum = 0, listDuration = 0;
    for (std::size_t i = 0; i < records.size(); ++i) {
        const std::int32_t action = i == 0 ? START_TIME : BEHIND;
        const char* ref = i == 0 ? "" : labels[i - 1].c_str();
        addToGradList(&list.head, &records[i], labels[i].c_str(), READ_AXIS, action, ref,
                      i == 0 ? 4e-5 : times[i], 0, &listDuration);
        sum += durations[i] + (i == 0 ? 0.0 : times[i]);
        EXPECT_NEAR(listDuration, getDurationOfList(list.head), kExact);
    }
    EXPECT_NEAR(getEndTimeOfList(list.head), 4e-5 + sum, kExact);
    EXPECT_EQ(countListNodes(list.head), 6);
    EXPECT_EQ(getNumListElements(list.head), 6);

    std::vector<double> before;
    for (const auto& l : labels) before.push_back(node(list, l.c_str()).startTime);
    for (int k : {3, -25, 250}) {
        setTimingOfNode(list.head, "g0", 4e-5 + k * 4e-6, &listDuration);
        for (std::size_t i = 0; i < labels.size(); ++i)
            EXPECT_NEAR(node(list, labels[i].c_str()).startTime, before[i] + k * 4e-6, kExact)
                << labels[i] << " k " << k;
        EXPECT_NEAR(listDuration, sum, kExact);
    }
}

// Re-resolving a list whose labels are unique and whose records did not change moves nothing.
TEST_F(Placement, ReResolvingAnUnchangedListChangesNothing)
{
    GenericGradient a = generic(1e-3), b = generic(4e-4), c = generic(2e-4);
    SliceSelectGradient s = sliceRecord(2.4e-3, 1e-4, 1e-4, 1.2e-3);
    ReadoutGradient r = readoutRecord(3.2e-3, 2e-4, 2e-4, 1.6e-3);
    List list;
    add(list, &s, "ss", START_TIME, "", 1e-4);
    add(list, &a, "a", BEFORE, "ss", 8e-6);
    add(list, &marker, "m", BEHIND_LAST);
    add(list, &r, "ro", BEHIND, "ss", 4e-5);
    add(list, &b, "b", SAME_END, "ro", -4e-6);
    add(list, &c, "c", SAME_START, "a", 0.0);
    std::vector<double> starts;
    for (const GradientListNode* n = list.head; n; n = n->next) starts.push_back(n->startTime);
    for (int pass = 0; pass < 3; ++pass) {
        processListActions(list.head);
        std::size_t i = 0;
        for (const GradientListNode* n = list.head; n; n = n->next)
            EXPECT_EQ(n->startTime, starts[i++]) << n->label;
    }
}

// Durations and start times pass the raster check when the raster rule leaves them.
TEST_F(Placement, RasterCheckOfDurationsAndStarts)
{
    struct Case {
        double value;
        bool passes;
    } durations[] = {
        {4e-6, true},   {1e-3, true},         {1e-9, true},          {-5e-6, true},
        {-1e-3, true},  {8e-6 - 5e-10, true}, {0.0, true},           {2e-6, false},
        {10e-6, false}, {2e-9, false},        {8e-6 + 5e-10, false},
    };
    for (const Case& c : durations) {
        SCOPED_TRACE(c.value);
        List list;
        GenericGradient first = generic(4e-6), g = generic(c.value);
        add(list, &first, "first", START_TIME);
        const std::string text = abortMessage([&] { add(list, &g, "g", BEHIND, "first"); });
        if (c.passes)
            EXPECT_EQ(text, "(no abort)");
        else
            EXPECT_EQ(text, sformat("addToGradList: gradient duration is incorrectly granulated "
                                    "2 %g",
                                    c.value));
        EXPECT_EQ(countListNodes(list.head), c.passes ? 2 : 1);
    }
    // Markers and unknown tags have no duration to check.
    List list;
    GenericGradient nullKind = generic(2e-6, TYPE_NULL), tag9 = generic(2e-6, 9);
    EXPECT_DOUBLE_EQ(add(list, &nullKind, "null", START_TIME), 0.0);
    EXPECT_DOUBLE_EQ(add(list, &tag9, "tag9", START_TIME), 0.0);

    // A start is held to the raster on both sides of 0.
    struct Start {
        double value;
        const char* text;
    } starts[] = {
        // clang-format off
        {.value = 8e-6 - 5e-10, .text = "(no abort)"},
        {.value = -8e-6 + 5e-10, .text = "(no abort)"},
        {.value = -4e-6, .text = "(no abort)"},
        {.value = -1e-3, .text = "(no abort)"},
        {.value = -5e-10, .text = "(no abort)"},
        {.value = 2e-6,
         .text = "processNodeAction: \"s\" gradient startTime 0.000002 is incorrectly granulated"},
        {.value = -2e-6,
         .text = "processNodeAction: \"s\" gradient startTime -0.000002 is incorrectly granulated"},
        {.value = -3e-6,
         .text = "processNodeAction: \"s\" gradient startTime -0.000003 is incorrectly granulated"},
        {.value = 8e-6 + 5e-10,
         .text = "processNodeAction: \"s\" gradient startTime 0.000008 is incorrectly granulated"},
        {.value = -8e-6 - 5e-10,
         .text = "processNodeAction: \"s\" gradient startTime -0.000008 is incorrectly granulated"},
        {.value = -1.002e-3,
         .text = "processNodeAction: \"s\" gradient startTime -0.001002 is incorrectly granulated"},
        // clang-format on
    };
    for (const Start& c : starts) {
        SCOPED_TRACE(c.value);
        List l;
        GenericGradient g = generic(4e-6);
        EXPECT_EQ(abortMessage([&] { add(l, &g, "s", START_TIME, "", c.value); }), c.text);
    }
}

// Every refusal of addToGradList, in the order of its checks; a refused node is never pushed.
TEST_F(Placement, RefusalsOfAdding)
{
    GenericGradient g = generic(1e-3), off = generic(2e-6);
    struct Case {
        const char* what;
        bool empty;  // on an empty list, else behind one node "a"
        GradientHead* grad;
        const char* label;
        std::int32_t axis, action;
        const char* ref;
        double t;
        const char* text;
    } cases[] = {
        {"null label", false, &g, nullptr, READ_AXIS, BEHIND, "a", 0,
         "addToGradList: label is undefined or empty"},
        {"empty label", false, &g, "", READ_AXIS, BEHIND, "a", 0,
         "addToGradList: label is undefined or empty"},
        {"START_OF_LIST", false, &g, "START_OF_LIST", READ_AXIS, 0, "a", 0,
         "addToGradList: START_OF_LIST is a reserved label"},
        {"END_OF_LIST", false, &g, "END_OF_LIST", READ_AXIS, BEHIND, "a", 0,
         "addToGradList: END_OF_LIST is a reserved label"},
        {"START_OF_KERNEL", false, &g, "START_OF_KERNEL", 0, BEHIND, "a", 0,
         "addToGradList: START_OF_KERNEL is a reserved label"},
        {"END_OF_KERNEL", false, &g, "END_OF_KERNEL", READ_AXIS, BEHIND, "a", 0,
         "addToGradList: END_OF_KERNEL is a reserved label"},
        {"action 0", false, &g, "b", 0, 0, "a", 0, "addToGradList: action is not known"},
        {"action 7", true, &g, "b", READ_AXIS, 7, "a", 0, "addToGradList: action is not known"},
        {"axis 0", true, &g, "b", 0, BEHIND, "a", 0,
         "addToGradList: logical axis badly defined: 0"},
        {"axis 8", false, &g, "b", 8, BEHIND, "a", 0,
         "addToGradList: logical axis badly defined: 8"},
        {"first not START_TIME", true, &g, "b", READ_AXIS, BEHIND, "a", 0,
         "addToGradList: first gradient action must be START_TIME"},
        {"BEHIND_LAST first", true, nullptr, "b", READ_AXIS, BEHIND_LAST, "", 0,
         "addToGradList: first gradient action must be START_TIME"},
        {"no record", false, nullptr, "b", READ_AXIS, BEHIND, "x", 0,
         "addToGradList: gradient record is undefined"},
        {"duration off the raster", false, &off, "b", READ_AXIS, BEHIND, "x", 0,
         "addToGradList: gradient duration is incorrectly granulated 2 2e-06"},
        {"unknown reference", false, &g, "b", READ_AXIS, SAME_START, "x", 0,
         "addToGradList: reference label x is does not exist in kernel"},
        {"unknown reference of START_TIME", false, &g, "b", READ_AXIS, START_TIME, "x", 0,
         "addToGradList: reference label x is does not exist in kernel"},
        {"no reference", false, &g, "b", READ_AXIS, SAME_END, "", 0,
         "addToGradList: action requires a reference label"},
        {"null reference", false, &g, "b", READ_AXIS, BEFORE, nullptr, 0,
         "addToGradList: action requires a reference label"},
        {"start off the raster", false, &g, "b", READ_AXIS, BEHIND, "a", 2e-6,
         "processNodeAction: \"b\" gradient startTime 0.001002 is incorrectly granulated"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        List list;
        if (!c.empty) add(list, &g, "a", START_TIME);
        const GradientListNode* before = list.head;
        double listDuration = -1;
        EXPECT_EQ(abortMessage([&] {
                      addToGradList(&list.head, c.grad, c.label, c.axis, c.action, c.ref, c.t, 0,
                                    &listDuration);
                  }),
                  c.text);
        EXPECT_EQ(list.head, before);
        EXPECT_EQ(countListNodes(list.head), c.empty ? 0 : 1);
        EXPECT_EQ(listDuration, -1);
    }
    // Only the whole text is reserved.
    List list;
    add(list, &g, "START_OF_LIST1", START_TIME);
    EXPECT_EQ(getHeadNodeLabel(list.head), "START_OF_LIST1");
}

// The same record added again under a label gets label + repeat count; BEHIND_LAST follows the
// newest repeat, or else the newest node.
TEST_F(Placement, RepeatedRecordsAndBehindLast)
{
    GenericGradient ro = generic(1e-3), other = generic(2e-4);
    List list;
    add(list, &ro, "ro", START_TIME);
    add(list, &ro, "ro", BEHIND, "ro");
    add(list, &ro, "ro", BEHIND, "ro1");
    EXPECT_EQ(getHeadNodeLabel(list.head), "ro2");
    EXPECT_EQ(headOfList(list.head)->label, "ro");
    EXPECT_EQ(headOfList(list.head)->count, 2);
    EXPECT_EQ(node(list, "ro1").count, 0);
    add(list, &other, "x", BEHIND_LAST, "ro");
    EXPECT_EQ(node(list, "x").refLabel, "ro2");
    EXPECT_EQ(node(list, "x").action, BEHIND);
    EXPECT_DOUBLE_EQ(node(list, "x").startTime, 3e-3);

    // No repeats, or no reference: behind the newest node, whatever its label.
    GenericGradient y = generic(4e-4);
    add(list, &y, "y", BEHIND_LAST, "ro1");
    EXPECT_EQ(node(list, "y").refLabel, "x");
    add(list, &marker, "m", BEHIND_LAST, nullptr, 8e-6);
    EXPECT_EQ(node(list, "m").refLabel, "y");
    EXPECT_DOUBLE_EQ(node(list, "m").startTime, 3.608e-3);
    add(list, &marker, "m2", BEHIND_LAST, "missing");
    EXPECT_EQ(node(list, "m2").refLabel, "m");

    // Another record under an existing label keeps it; the label then finds the newer node.
    add(list, &other, "ro", START_TIME, "", 1e-2);
    EXPECT_EQ(getHeadNodeLabel(list.head), "ro");
    EXPECT_EQ(getNodeByLabel(list.head, "ro"), list.head);
    EXPECT_EQ(list.head->count, 0);
    EXPECT_EQ(headOfList(list.head)->count, 2);
    EXPECT_EQ(countListNodes(list.head), 8);
}

// A repeat refused by a later check leaves the repeat count as it was.
TEST_F(Placement, RefusedRepeatKeepsTheCount)
{
    GenericGradient ro = generic(1e-3);
    List list;
    add(list, &ro, "ro", START_TIME);
    EXPECT_EQ(abortMessage([&] { add(list, &ro, "ro", START_TIME, "", 2e-6); }),
              "processNodeAction: \"ro1\" gradient startTime 0.000002 is incorrectly granulated");
    EXPECT_EQ(list.head->count, 0);
    add(list, &ro, "ro", BEHIND, "ro");
    EXPECT_EQ(getHeadNodeLabel(list.head), "ro1");
    EXPECT_EQ(headOfList(list.head)->count, 1);
}

// ro repeated eleven times and ro1 repeated once would both be ro11.
TEST_F(Placement, GeneratedLabelThatExistsIsRefused)
{
    GenericGradient b = generic(8e-6);
    List list;
    add(list, &b, "ro", START_TIME);
    for (int i = 1; i <= 10; ++i) add(list, &b, "ro", BEHIND_LAST);
    EXPECT_EQ(getHeadNodeLabel(list.head), "ro10");
    add(list, &b, "ro1", BEHIND_LAST);
    EXPECT_EQ(getHeadNodeLabel(list.head), "ro11");
    EXPECT_EQ(abortMessage([&] { add(list, &b, "ro", BEHIND_LAST); }),
              "addToGradList: label ro11 already exists");
    EXPECT_EQ(node(list, "ro").count, 10);
    EXPECT_EQ(countListNodes(list.head), 12);
    // Under a label of its own the record is welcome.
    add(list, &b, "ro11x", BEHIND_LAST);
    EXPECT_EQ(getHeadNodeLabel(list.head), "ro11x");
}

// A second record under an existing label that refers to that label stays where it was placed,
// however often the list is re-timed.
TEST_F(Placement, NodeNeverResolvesAgainstItself)
{
    GenericGradient first = generic(1e-3), second = generic(5e-4);
    List list;
    add(list, &first, "a", START_TIME);
    add(list, &second, "a", BEHIND, "a", 4e-5);
    add(list, &marker, "m", START_TIME);
    EXPECT_DOUBLE_EQ(list.head->next->startTime, 1.04e-3);
    double listDuration = 0;
    for (int i = 0; i < 4; ++i) setTimingOfNode(list.head, "m", 0.0, &listDuration);
    EXPECT_DOUBLE_EQ(list.head->next->startTime, 1.04e-3);
    EXPECT_DOUBLE_EQ(listDuration, 1.54e-3);
}

// A node whose reference label a newer node took over is placed from that node's new start at
// once, not one re-timing later.
TEST_F(Placement, NodeResolvesAfterANewerReference)
{
    GenericGradient a = generic(1e-3), b = generic(4e-4), newer = generic(2e-4);
    List list;
    add(list, &a, "a", START_TIME);
    add(list, &b, "b", BEHIND, "a");
    add(list, &newer, "a", START_TIME, "", 5e-3);
    double listDuration = 0;
    setTimingOfNode(list.head, "b", 0.0, &listDuration);
    EXPECT_DOUBLE_EQ(node(list, "b").startTime, 5.2e-3);
    setTimingOfNode(list.head, "a", 8e-3, &listDuration);
    EXPECT_DOUBLE_EQ(node(list, "b").startTime, 8.2e-3);
    EXPECT_DOUBLE_EQ(listDuration, 8.6e-3);
}

// Two newer nodes under one label that both refer to it refer to each other: the run ends.
TEST_F(Placement, ReferenceCycleEndsTheRun)
{
    GenericGradient a = generic(1e-3), b = generic(4e-4), c = generic(2e-4);
    List list;
    add(list, &a, "a", START_TIME);
    add(list, &b, "a", BEHIND, "a");
    add(list, &c, "a", BEHIND, "a");
    EXPECT_DOUBLE_EQ(list.head->startTime, 1.4e-3);
    double listDuration = 0;
    EXPECT_EQ(abortMessage([&] { changeTimingOfNode(list.head, "a", 4e-6, &listDuration); }),
              "processListActions: reference cycle at label a");
}

// Resolving a node that the placing rules did not make: its reference must be another node and
// its action one of the four that use one.
TEST_F(Placement, ResolvingHandBuiltNodes)
{
    HandList list;
    list.span("a", 0.0, 1e-3);
    GradientListNode& n = list.span("b", 0.0, 4e-4);
    n.action = BEHIND;
    n.refLabel = "zz";
    EXPECT_EQ(abortMessage([&] { processNodeAction(list.head(), &n); }),
              "processNodeAction: no gradient found with referencelabel zz");
    n.refLabel = "b";  // only the node itself bears it
    EXPECT_EQ(abortMessage([&] { processNodeAction(list.head(), &n); }),
              "processNodeAction: no gradient found with referencelabel b");
    n.refLabel = "a";
    for (std::int32_t action : {0, 4, 7}) {
        n.action = action;
        EXPECT_EQ(abortMessage([&] { processNodeAction(list.head(), &n); }),
                  "processNodeAction: bad action");
    }
    n.action = SAME_END;
    processListActions(list.head());
    EXPECT_DOUBLE_EQ(n.startTime, 6e-4);
}

// Records are read live; start times follow only when the list is re-timed, and an off-raster
// result ends the run at the first node affected, oldest first.
TEST_F(Placement, ChangedRecordMovesItsFollowersAtTheNextReTiming)
{
    GenericGradient a = generic(1e-3), b = generic(4e-4), c = generic(2e-4);
    List list;
    add(list, &a, "a", START_TIME);
    add(list, &b, "b", BEHIND, "a");
    add(list, &c, "c", BEHIND, "b");
    a.duration = 1.2e-3;
    EXPECT_DOUBLE_EQ(node(list, "b").startTime, 1e-3);
    EXPECT_DOUBLE_EQ(getEndTimeOfNode(&node(list, "a")), 1.2e-3);  // read live
    double listDuration = 0;
    changeTimingOfNode(list.head, "c", 0.0, &listDuration);
    EXPECT_DOUBLE_EQ(node(list, "b").startTime, 1.2e-3);
    EXPECT_DOUBLE_EQ(node(list, "c").startTime, 1.6e-3);
    EXPECT_DOUBLE_EQ(listDuration, 1.8e-3);

    a.duration = 1.202e-3;
    EXPECT_EQ(abortMessage([&] { setTimingOfNode(list.head, "a", 0.0, &listDuration); }),
              "processNodeAction: \"b\" gradient startTime 0.001202 is incorrectly granulated");
    // The start is stored before it is checked.
    EXPECT_DOUBLE_EQ(node(list, "b").startTime, 1.202e-3);

    // Before 0 as after it.
    GenericGradient e = generic(4e-4), early = generic(1e-3);
    List before;
    add(before, &e, "e", START_TIME);
    add(before, &early, "early", BEFORE, "e");
    early.duration = 1.002e-3;
    EXPECT_EQ(abortMessage([&] { changeTimingOfNode(before.head, "e", 0.0, &listDuration); }),
              "processNodeAction: \"early\" gradient startTime -0.001002 is incorrectly "
              "granulated");
}

// Re-timing, polarity and look-ups act on the newest node bearing the label.
TEST_F(Placement, ReTimingAndPolarityOfTheNewestNode)
{
    GenericGradient a = generic(1e-3), b = generic(4e-4);
    List list;
    add(list, &a, "a", START_TIME);
    add(list, &b, "a", START_TIME, "", 2e-3);
    double listDuration = 0;
    changeTimingOfNode(list.head, "a", 4e-4, &listDuration);
    EXPECT_DOUBLE_EQ(list.head->actionTime, 2.4e-3);
    EXPECT_DOUBLE_EQ(list.head->startTime, 2.4e-3);
    EXPECT_DOUBLE_EQ(listDuration, 2.8e-3);
    setTimingOfNode(list.head, "a", 1.2e-3, &listDuration);
    EXPECT_DOUBLE_EQ(list.head->startTime, 1.2e-3);
    EXPECT_DOUBLE_EQ(list.head->next->startTime, 0.0);

    setPolarity(list.head, "a", 1);
    EXPECT_EQ(list.head->invert, 1);
    EXPECT_EQ(list.head->next->invert, 0);
    EXPECT_EQ(getPolarity(list.head, "a"), 1);
    setPolarity(list.head, "a", 7);  // no range test
    EXPECT_EQ(getPolarity(list.head, "a"), 7);

    struct Case {
        std::function<void()> call;
        const char* text;
    } unknown[] = {
        {[&] { setTimingOfNode(list.head, "z", 0, &listDuration); },
         "setTimingOfNode: label is not known"},
        {[&] { changeTimingOfNode(list.head, "z", 0, &listDuration); },
         "changeTimingOfNode: label is not known"},
        {[&] { getPolarity(list.head, "z"); }, "getPolarity: label is not known"},
        {[&] { setPolarity(list.head, "z", 1); }, "setPolarity: label is not known"},
        {[&] { getPolarity(list.head, nullptr); }, "getPolarity: label is not known"},
    };
    for (const Case& c : unknown) EXPECT_EQ(abortMessage(c.call), c.text);
}

TEST_F(Placement, EmptyList)
{
    List list;
    EXPECT_EQ(getStartTimeOfList(list.head), 0.0);
    EXPECT_EQ(getEndTimeOfList(list.head), 0.0);
    EXPECT_EQ(getDurationOfList(list.head), 0.0);
    EXPECT_EQ(countListNodes(list.head), 0);
    EXPECT_EQ(headOfList(list.head), nullptr);
    EXPECT_EQ(getNodeByLabel(list.head, "a"), nullptr);
    EXPECT_EQ(abortMessage([&] { getHeadNodeLabel(list.head); }),
              "getHeadNodeLabel: list is empty");
    processListActions(list.head);
    initGradList(&list.head);
    EXPECT_EQ(list.head, nullptr);
}

// Markers count for the list's instants; freeing a list leaves the records as they were.
TEST_F(Placement, MarkersAndFreeing)
{
    GenericGradient a = generic(1e-3), b = generic(4e-4);
    a.amp = 1.5;
    List list;
    add(list, &a, "a", START_TIME, "", 2e-4);
    add(list, &b, "b", BEHIND, "a");
    const double end = getEndTimeOfList(list.head), duration = getDurationOfList(list.head);
    EXPECT_DOUBLE_EQ(add(list, &marker, "m", BEHIND, "b", 1e-3), 0.0);
    EXPECT_DOUBLE_EQ(getEndTimeOfList(list.head), end + 1e-3);
    EXPECT_DOUBLE_EQ(getDurationOfList(list.head), duration + 1e-3);
    add(list, &marker, "early", BEFORE, "a", 4e-5);
    EXPECT_DOUBLE_EQ(getStartTimeOfList(list.head), 1.6e-4);

    initGradList(&list.head);
    EXPECT_EQ(list.head, nullptr);
    EXPECT_EQ(a.type, TYPE_GENERIC);
    EXPECT_EQ(a.duration, 1e-3);
    EXPECT_EQ(a.amp, 1.5);
    EXPECT_EQ(marker.type, TYPE_NULL);
}

// The node getters refuse a node without a record, and the RF and acquisition getters any node
// of another kind.
TEST_F(Placement, NodeGetterRefusals)
{
    GradientListNode bare;
    bare.label = "bare";
    GenericGradient g = generic(1e-3);
    GradientListNode plain;
    plain.grad = &g;
    ReadoutGradient ro = readoutRecord(1e-3, 0, 0, 0);
    GradientListNode readout;
    readout.grad = &ro;
    SliceSelectGradient ss = sliceRecord(1e-3, 0, 0, 0);
    GradientListNode slice;
    slice.grad = &ss;
    using Getter = double (*)(const GradientListNode*);
    struct Case {
        const char* name;
        Getter get;
        const GradientListNode* wrongKind;  // null: any kind will do
        const char* kindText;
    } cases[] = {
        {"getStartTimeOfNode", getStartTimeOfNode, nullptr, nullptr},
        {"getDurationOfNode", getDurationOfNode, nullptr, nullptr},
        {"getEndTimeOfNode", getEndTimeOfNode, nullptr, nullptr},
        {"getStartTimeOfRFPulseOfNode", getStartTimeOfRFPulseOfNode, &readout,
         "gradient type must be slice select - type is 6"},
        {"getCenterOfRFPulseOfNode", getCenterOfRFPulseOfNode, &plain,
         "gradient type must be slice select - type is 1"},
        {"getEndTimeOfRFPulseOfNode", getEndTimeOfRFPulseOfNode, &readout,
         "gradient type must be slice select - type is 6"},
        {"getStartTimeOfAcqOfNode", getStartTimeOfAcqOfNode, &slice,
         "gradient type must be readout - type is 5"},
        {"getEndTimeOfAcqOfNode", getEndTimeOfAcqOfNode, &plain,
         "gradient type must be readout - type is 1"},
        {"getCenterOfEchoOfNode", getCenterOfEchoOfNode, &slice,
         "gradient type must be readout - type is 5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(abortMessage([&] { c.get(&bare); }),
                  std::string(c.name) + ": gradNode->grad is NULL");
        EXPECT_EQ(abortMessage([&] { c.get(nullptr); }),
                  std::string(c.name) + ": gradNode is NULL");
        if (c.wrongKind) {
            EXPECT_EQ(abortMessage([&] { c.get(c.wrongKind); }),
                      std::string(c.name) + ": " + c.kindText);
        }
    }
    EXPECT_EQ(abortMessage([&] { getGradientTypeOfNode(&bare); }),
              "getGradientTypeOfNode: gradNode->grad is NULL");
    EXPECT_EQ(getMomentOfNode(&bare), 0.0);
    EXPECT_EQ(getMomentOfNode(nullptr), 0.0);
}

// Moments by tag: 1 to 6 the record's m0; the flow-compensation record, tag 0 and others none.
TEST_F(Placement, MomentOfNodeByTag)
{
    GenericGradient generics[] = {generic(0, TYPE_NULL),    generic(0, TYPE_GENERIC),
                                  generic(0, TYPE_REFOCUS), generic(0, TYPE_DEPHASE),
                                  generic(0, TYPE_PHASE),   generic(0, 8)};
    SliceSelectGradient ss = sliceRecord(0, 0, 0, 0);
    ReadoutGradient ro = readoutRecord(0, 0, 0, 0);
    FlowcompGradient fc;
    fc.type = TYPE_FLOWCOMP;
    std::vector<std::pair<GradientHead*, double*>> rows;
    for (GenericGradient& g : generics) rows.emplace_back(&g, &g.m0);
    rows.emplace_back(&ss, &ss.m0);
    rows.emplace_back(&ro, &ro.m0);
    rows.emplace_back(&fc, &fc.m0);
    double m = 0.25;
    for (auto& [record, m0] : rows) {
        *m0 = (m += 0.5);
        GradientListNode n;
        n.grad = record;
        const bool has = record->type >= TYPE_GENERIC && record->type <= TYPE_READOUT;
        EXPECT_EQ(getMomentOfNode(&n), has ? m : 0.0) << "tag " << record->type;
    }
}

}  // namespace
}  // namespace orv::test
