// The front ends over the working list: selecting, continuing and emptying lists, and what
// they forward.
#include "list_fixture.h"
#include "sequence/reset.h"

namespace orv::test {
namespace {

using FrontEnds = ListTest;

// Each front end is called with no list selected and must abort with its own name ahead of the
// same text. The table keeps each name next to its call, so a wrong prefix shows which entry
// failed.
TEST_F(FrontEnds, NothingToWorkOnWithoutAWorkingList)
{
    // g exists only so that add_gradient has a record to take.
    GenericGradient g = generic(1e-3);
    struct Case {
        const char* name;
        std::function<void()> call;
    } cases[] = {
        {"add_gradient", [&] { add_gradient(&g, "g", READ_AXIS, START_TIME, "", 0, 0); }},
        {"add_marker", [] { add_marker("m", START_TIME, "", 0); }},
        {"set_timing", [] { set_timing("g", 0); }},
        {"change_timing", [] { change_timing("g", 0); }},
        {"get_time", [] { get_time("g"); }},
        {"get_timing", [] { get_timing(FROM_GRADIENT_START, "g", TO_GRADIENT_END, "g"); }},
        {"grad_list_duration", [] { grad_list_duration(); }},
        {"kernel_duration", [] { kernel_duration(); }},
        {"lastKernelLabel", [] { lastKernelLabel(); }},
    };
    for (const Case& c : cases)
        EXPECT_EQ(abortMessage(c.call), std::string(c.name) + ": no working list selected");
}

// Two lists continued in turn keep their own time lines; starting a list empties it and leaves
// its records as they were.
TEST_F(FrontEnds, WorkingListsContinueAndRestart)
{
    GenericGradient a = generic(1e-3), b = generic(4e-4);
    a.amp = 2.0;
    List first, second;
    // start_kernel makes first's head the working list, and the front ends below act on first
    // through workingList.
    start_kernel(&first.head);
    EXPECT_EQ(workingList, &first.head);
    // a starts 8e-6 in with invert 1, which getPolarity reads back as 1.
    add_gradient(&a, "a", READ_AXIS, START_TIME, "", 8e-6, 1);
    EXPECT_EQ(getPolarity(first.head, "a"), 1);
    // start_grad_list moves the working list to second, where b goes at time 0.
    start_grad_list(&second.head);
    add_gradient(&b, "b", PHASE_AXIS, START_TIME, "", 0, 0);
    // activate_grad_list returns to first without emptying it, so b can be placed behind a at 8e-6
    // + 1e-3 + 4e-6 = 1.012e-3.
    activate_grad_list(&first.head);
    add_gradient(&b, "b", SLICE_AXIS, BEHIND, "a", 4e-6, 0);
    EXPECT_DOUBLE_EQ(get_time("b"), 1.012e-3);
    // The list duration is 1.404e-3, the span from a's start at 8e-6 to b's end at 1.012e-3 + 4e-4
    // = 1.412e-3.
    EXPECT_DOUBLE_EQ(grad_list_duration(), 1.404e-3);
    // activate_kernel selects second as it stands, holding only its b, so the kernel lasts 4e-4.
    activate_kernel(&second.head);
    EXPECT_EQ(countListNodes(second.head), 1);
    EXPECT_DOUBLE_EQ(kernel_duration(), 4e-4);
    EXPECT_EQ(countListNodes(first.head), 2);

    // Starting first again frees its two nodes and nulls its head. The record a was only referred
    // to, so its fields keep their values.
    start_kernel(&first.head);
    EXPECT_EQ(first.head, nullptr);
    EXPECT_EQ(grad_list_duration(), 0.0);
    EXPECT_EQ(kernel_duration(), 0.0);
    EXPECT_EQ(a.amp, 2.0);
    EXPECT_EQ(a.duration, 1e-3);
    EXPECT_EQ(abortMessage([] { lastKernelLabel(); }), "getHeadNodeLabel: list is empty");
}

// A marker is a node of duration 0 on the marker axis that other nodes can refer to.
TEST_F(FrontEnds, MarkersAndTimes)
{
    GenericGradient g = generic(1e-3);
    List list;
    start_kernel(&list.head);
    add_marker("t0", START_TIME, "", 2e-4);
    const GradientListNode& m = *list.head;
    EXPECT_EQ(m.grad, &marker);
    EXPECT_EQ(m.logicalAxis, MARKER_AXIS);
    EXPECT_EQ(m.invert, 0);
    EXPECT_EQ(getDurationOfNode(&m), 0.0);
    // g lies 4e-5 behind t0, at 2.4e-4, and early lies 1.2e-4 before it, at 8e-5. early is
    // therefore the first node, and both START_OF_LIST and START_OF_KERNEL fall on it.
    add_gradient(&g, "g", READ_AXIS, BEHIND, "t0", 4e-5, 0);
    add_marker("early", BEFORE, "t0", 1.2e-4);
    EXPECT_DOUBLE_EQ(get_time("g"), 2.4e-4);
    EXPECT_DOUBLE_EQ(get_time("START_OF_LIST"), 8e-5);
    EXPECT_DOUBLE_EQ(get_time("START_OF_KERNEL"), 8e-5);
    EXPECT_DOUBLE_EQ(kernel_duration(), getDurationOfList(list.head));

    // The flag is set by hand so the test can see get_time clear it. get_timing sets it only for
    // the zero interval between g and itself, not for the 4e-5 between t0 and g.
    gradEventsOverlap = 1;
    EXPECT_DOUBLE_EQ(get_time("early"), 8e-5);
    EXPECT_EQ(gradEventsOverlap, 0);
    EXPECT_DOUBLE_EQ(get_timing(FROM_GRADIENT, "g", TO_GRADIENT_START, "t0"), 4e-5);
    EXPECT_EQ(gradEventsOverlap, 0);
    EXPECT_DOUBLE_EQ(get_timing(FROM_GRADIENT, "g", TO_GRADIENT_START, "g"), 0.0);
    EXPECT_EQ(gradEventsOverlap, 1);

    // Moving t0 to 4e-4 carries g to 4.4e-4. Changing g's timing by -4e-5 then brings it to 4e-4,
    // and early follows t0 to 4e-4 - 1.2e-4 = 2.8e-4.
    set_timing("t0", 4e-4);
    EXPECT_DOUBLE_EQ(get_time("g"), 4.4e-4);
    change_timing("g", -4e-5);
    EXPECT_DOUBLE_EQ(get_time("g"), 4e-4);
    EXPECT_DOUBLE_EQ(get_time("early"), 2.8e-4);
    EXPECT_EQ(abortMessage([] { set_timing("zz", 0); }), "setTimingOfNode: label is not known");
}

// A second node added under the label ro is stored as ro1, and lastKernelLabel gives the newest
// node's label.
TEST_F(FrontEnds, LastKernelLabelOfARepeatedRecord)
{
    GenericGradient ro = generic(1e-3);
    List list;
    start_kernel(&list.head);
    add_gradient(&ro, "ro", READ_AXIS, START_TIME, "", 0, 0);
    EXPECT_EQ(lastKernelLabel(), "ro");
    add_gradient(&ro, "ro", READ_AXIS, BEHIND_LAST, "", 0, 0);
    EXPECT_EQ(lastKernelLabel(), "ro1");
}

// The library reset lets go of the working list and the overlap flag.
TEST_F(FrontEnds, ResetForgetsTheWorkingList)
{
    List list;
    start_kernel(&list.head);
    add_marker("m", START_TIME, "", 0);
    gradEventsOverlap = 1;
    // resetLibrary only drops the pointer: the node stays in list, and List's destructor frees it.
    resetLibrary();
    EXPECT_EQ(workingList, nullptr);
    EXPECT_EQ(gradEventsOverlap, 0);
    EXPECT_EQ(abortMessage([] { kernel_duration(); }), "kernel_duration: no working list selected");
    EXPECT_EQ(countListNodes(list.head), 1);
}

}  // namespace
}  // namespace orv::test
