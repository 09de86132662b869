// Kernel summaries: what an entry holds, what changes a summary and what does not, keeping the
// newer one, and running out of memory.
#include <new>

#include "base/state.h"
#include "list_fixture.h"
#include "lists/summary.h"

namespace {
// While set, the non-throwing operator new fails (the summary entries are allocated with it).
bool failNothrowNew = false;
}  // namespace

void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    if (failNothrowNew) return nullptr;
    try {
        return ::operator new(size);
    } catch (...) {
        return nullptr;
    }
}

namespace orv::test {
namespace {

// A stored summary that frees itself.
struct Summary {
    KernelSummary* first = nullptr;
    Summary() = default;
    explicit Summary(KernelSummary* s) : first(s) {}
    Summary(const Summary&) = delete;
    Summary& operator=(const Summary&) = delete;
    ~Summary() { initKernelSummary(&first); }
};

class Summaries : public ListTest {
protected:
    void SetUp() override
    {
        ListTest::SetUp();
        makeRecords();
    }
    void makeRecords()
    {
        a = generic(1e-3);
        a.amp = 1.5;
        a.m0 = 1.2e-3;
        s = sliceRecord(2e-3, 0, 0, 0);
        s.amp = 0.8;
        s.m0 = 1.4e-3;
        f = FlowcompGradient{};
        f.type = TYPE_FLOWCOMP;
        f.duration = 4e-4;
        f.amp = 2.0;
        f.m0 = 5e-4;  // not counted
    }
    // A marker, a generic node, an inverted slice-select node behind it, a flow-compensation
    // node on another axis, and another marker.
    void build(List& list)
    {
        addToGradList(&list.head, &marker, "m0", MARKER_AXIS, START_TIME, "", 4e-5, 0, nullptr);
        addToGradList(&list.head, &a, "a", READ_AXIS, START_TIME, "", 0.0, 0, nullptr);
        addToGradList(&list.head, &s, "s", SLICE_AXIS, BEHIND, "a", 8e-6, 1, nullptr);
        addToGradList(&list.head, &f, "f", PHASE2_AXIS, SAME_START, "a", 0.0, 0, nullptr);
        addToGradList(&list.head, &marker, "m1", MARKER_AXIS, START_TIME, "", 5e-3, 0, nullptr);
    }
    GenericGradient a;
    SliceSelectGradient s;
    FlowcompGradient f;
};

TEST_F(Summaries, OneEntryPerWaveformNodeOldestFirst)
{
    List list;
    build(list);
    Summary sum(newKernelSummary(list.head));
    struct Entry {
        double start, end, amp, m0;
    } expected[] = {
        {0.0, 1e-3, 1.5, 1.2e-3},
        {1.008e-3, 3.008e-3, -0.8, 1.4e-3},  // inverted: the amplitude only
        {0.0, 4e-4, 2.0, 0.0},               // a flow-compensation node counts no moment
    };
    const KernelSummary* e = sum.first;
    for (const Entry& x : expected) {
        ASSERT_NE(e, nullptr);
        EXPECT_DOUBLE_EQ(e->startTime, x.start);
        EXPECT_DOUBLE_EQ(e->endTime, x.end);
        EXPECT_EQ(e->amp, x.amp);
        EXPECT_EQ(e->m0, x.m0);
        e = e->next;
    }
    EXPECT_EQ(e, nullptr);
    EXPECT_DOUBLE_EQ(startTimeOfSummary(sum.first), 0.0);
    EXPECT_DOUBLE_EQ(endTimeOfSummary(sum.first), 3.008e-3);  // markers do not count
    EXPECT_EQ(startTimeOfSummary(nullptr), 0.0);
    EXPECT_EQ(endTimeOfSummary(nullptr), 0.0);
}

TEST_F(Summaries, WhatChangesASummary)
{
    GenericGradient extra = generic(4e-4);
    struct Case {
        const char* what;
        std::function<void(List&)> change;
        std::int32_t differ;
    } cases[] = {
        {"nothing", [](List&) {}, 0},
        {"a marker added",
         [](List& l) {
             addToGradList(&l.head, &marker, "m2", MARKER_AXIS, START_TIME, "", 0, 0, nullptr);
         },
         0},
        {"a node 5e-10 s earlier", [](List& l) { getNodeByLabel(l.head, "a")->startTime -= 5e-10; },
         0},
        {"a node 2e-9 s earlier", [](List& l) { getNodeByLabel(l.head, "a")->startTime -= 2e-9; },
         1},
        {"a node one step later", [](List& l) { setTimingOfNode(l.head, "a", 4e-6, nullptr); }, 1},
        {"an amplitude 5e-10 higher", [this](List&) { a.amp += 5e-10; }, 0},
        {"a moment 2e-9 higher", [this](List&) { s.m0 += 2e-9; }, 1},
        {"a node inverted", [](List& l) { setPolarity(l.head, "a", 1); }, 1},
        {"a record lengthened", [this](List&) { f.duration = 8e-4; }, 1},
        {"a gradient node added",
         [&extra](List& l) {
             addToGradList(&l.head, &extra, "x", READ_AXIS, START_TIME, "", 0, 0, nullptr);
         },
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        makeRecords();
        List list;
        build(list);
        Summary before(newKernelSummary(list.head));
        c.change(list);
        Summary after(newKernelSummary(list.head));
        EXPECT_EQ(kernelSummariesDiffer(before.first, after.first), c.differ);
        EXPECT_EQ(kernelSummariesDiffer(after.first, before.first), c.differ);
    }
}

TEST_F(Summaries, EvaluationKeepsTheNewerSummary)
{
    List list;
    build(list);
    Summary stored;
    EXPECT_EQ(evaluateSummary(list.head, &stored.first), 1);
    const KernelSummary* first = stored.first;
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(evaluateSummary(list.head, &stored.first), 0);
    EXPECT_EQ(stored.first, first);  // the stored summary is kept
    setPolarity(list.head, "s", 0);
    EXPECT_EQ(evaluateSummary(list.head, &stored.first), 1);
    EXPECT_EQ(stored.first->next->amp, 0.8);
    EXPECT_EQ(evaluateSummary(list.head, &stored.first), 0);
    initKernelSummary(&stored.first);
    EXPECT_EQ(stored.first, nullptr);

    // A summary of markers only is empty, and an empty stored summary counts as none.
    List markers;
    addToGradList(&markers.head, &marker, "m", MARKER_AXIS, START_TIME, "", 0, 0, nullptr);
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(evaluateSummary(markers.head, &stored.first), 1);
        EXPECT_EQ(stored.first, nullptr);
    }
    EXPECT_EQ(kernelSummariesDiffer(nullptr, nullptr), 0);
}

TEST_F(Summaries, EntriesAndTheirRelease)
{
    KernelSummary* e = allocateKernelSummaryNode();
    EXPECT_EQ(e->startTime, 0.0);
    EXPECT_EQ(e->endTime, 0.0);
    EXPECT_EQ(e->amp, 0.0);
    EXPECT_EQ(e->m0, 0.0);
    freeKernelSummaryNode(&e);
    EXPECT_EQ(e, nullptr);
    freeKernelSummaryNode(&e);  // nothing to free
    freeKernelSummaryNode(nullptr);

    // A node getter that ends the run while the summary is built leaves no entry behind.
    List list;
    build(list);
    getNodeByLabel(list.head, "a")->grad = nullptr;
    EXPECT_EQ(abortMessage([&] { newKernelSummary(list.head); }),
              "getStartTimeOfNode: gradNode->grad is NULL");
}

// Out of memory: error 33 under the event lists' source and the allocating function, then the
// process ends with a status that does not report success.
TEST_F(Summaries, OutOfMemoryEndsTheProcessWithAFailureStatus)
{
    const std::pair<Build, const char*> builds[] = {
        {Build::Acquisition, "Function:  allocateKernelSummaryNode\n"},
        {Build::Timing, "Function:  t_allocateKernelSummaryNode\n"}};
    List list;
    build(list);
    for (const auto& [build, function] : builds) {
        output().clear();
        BuildScope scope(build);
        int status = 0;
        failNothrowNew = true;
        try {
            newKernelSummary(list.head);
        } catch (const host::ProcessExit& e) {
            status = e.status;
        }
        failNothrowNew = false;
        EXPECT_NE(status, 0);
        const std::string text = output().text();
        EXPECT_NE(
            text.find("Memory allocation error.\n\nERROR No.: 33\nFile:      orvGradientLists\n"),
            std::string::npos)
            << text;
        EXPECT_NE(text.find(function), std::string::npos) << text;
    }
}

}  // namespace
}  // namespace orv::test
