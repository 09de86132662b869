// Writing whole event lists: every written file is the superposition of the placed records on
// its axis, at the starts the list's timing gives and with their moments, the windows and their
// checks, the registry names of the outputs, and the refusals (the length of one waveform, the
// slew rate of a sum).
#include "lists/writers.h"
#include "engine/primitive.h"
#include "engine/shape_registry.h"
#include "lists/output.h"
#include "output_fixture.h"

namespace orv::test {

namespace {

class Writers : public OutputTest {
protected:
    static void place(List& list, GenericGradient& g, const char* label, std::int32_t axis,
                      std::int32_t action, const char* ref, double t, std::int32_t invert = 0)
    {
        double listDuration = 0;
        addToGradList(&list.head, &g, label, axis, action, ref, t, invert, &listDuration);
    }
    static long offsetOf(const List& list, const char* label)
    {
        const double t =
            getNodeByLabel(list.head, label)->startTime - getStartTimeOfList(list.head);
        return std::lround(t / kRes);
    }
    static Placed at(const List& list, const GenericGradient& g, const char* label)
    {
        const GradientListNode* n = getNodeByLabel(list.head, label);
        return {&g, offsetOf(list, label), n->invert == 1 ? -1.0 : 1.0};
    }
    static CompoundGradientInfo info(const char* name)
    {
        CompoundGradientInfo i;
        set_comp_info(&i, name);
        return i;
    }
};

// Engine lobes on all six axes, some inverted, one placed before the first node: each file holds
// the sum of its axis' records at their start times, its sample sum is the sum of their signed
// moments, and its peak is that of the sum.
TEST_F(Writers, EveryOutputIsTheSumOfItsPlacedRecords)
{
    GenericGradient a = engineLobe("a", 1.0, 1e-3), b = engineLobe("b", 0.6, 0.6e-3);
    GenericGradient c = engineLobe("c", 0.8, 0.8e-3), d = engineLobe("d", 0.5, 0.4e-3);
    GenericGradient r2 = engineLobe("r2", 0.7, 0.32e-3), p2 = engineLobe("p2", 0.3, 0.2e-3);
    GenericGradient s2 = engineLobe("s2", 0.9, 0.5e-3);
    for (const GenericGradient* g : {&a, &b, &c, &d, &r2, &p2, &s2}) {
        ASSERT_EQ(g->error, 0) << output().text();
        ASSERT_EQ(g->dataPoints.back(), 0.0);  // each lobe ends at zero
    }
    List list;
    place(list, a, "a", READ_AXIS, START_TIME, "", 0.0);
    place(list, b, "b", READ_AXIS, SAME_START, "a", 0.2e-3, 1);
    place(list, c, "c", PHASE_AXIS, BEFORE, "a", 0.1e-3);
    place(list, d, "d", SLICE_AXIS, BEHIND, "a", 0.0);
    place(list, d, "d", SLICE_AXIS, BEHIND, "d", 0.04e-3, 1);  // a repeat: "d1"
    place(list, r2, "r2", READ2_AXIS, SAME_END, "a", 0.0);
    place(list, p2, "p2", PHASE2_AXIS, START_TIME, "", -0.5e-3, 1);
    place(list, s2, "s2", SLICE2_AXIS, BEFORE, "d", 0.0);
    addToGradList(&list.head, &marker, "m", MARKER_AXIS, START_TIME, "", 0.3e-3, 0, nullptr);
    const long count = std::lround(getDurationOfList(list.head) / kRes);
    ASSERT_DOUBLE_EQ(getStartTimeOfList(list.head), -0.9e-3);

    struct Axis {
        const char* base;
        std::vector<Placed> placed;
    } axes[] = {
        {"R", {at(list, a, "a"), at(list, b, "b")}},
        {"P", {at(list, c, "c")}},
        {"S", {at(list, d, "d"), at(list, d, "d1")}},
        {"R2", {at(list, r2, "r2")}},
        {"P2", {at(list, p2, "p2")}},
        {"S2", {at(list, s2, "s2")}},
    };
    CompoundGradientInfo infos[6];
    for (int k = 0; k < 6; ++k) infos[k] = info(axes[k].base);
    activate_kernel(&list.head);
    EXPECT_DOUBLE_EQ(
        write_comp_grads2(&infos[0], &infos[3], &infos[1], &infos[4], &infos[2], &infos[5]),
        getDurationOfList(list.head));
    for (int k = 0; k < 6; ++k) {
        SCOPED_TRACE(axes[k].base);
        const std::vector<double> expected = placedSum(count, axes[k].placed);
        EXPECT_EQ(infos[k].name, std::string(axes[k].base) + "1");
        expectShape(infos[k].name, expected);
        EXPECT_NEAR(infos[k].maxAmp, peakOf(expected), kRounding);
        EXPECT_DOUBLE_EQ(infos[k].duration, getDurationOfList(list.head));
        double moments = 0.0, sum = 0.0;
        for (const Placed& p : axes[k].placed) moments += p.sign * p.record->m0;
        const ShapeFile f = shape(infos[k].name);
        for (double v : f.samples) sum += v * kRes;
        EXPECT_NEAR(sum, moments, count * f.tolerance() * kRes);
    }
    // The three-slot front end leaves the second axes out: READ holds the read nodes only.
    CompoundGradientInfo read = info("X"), phase = info("Y"), slice = info("Z");
    write_comp_grads(&read, &phase, &slice);
    expectShape(read.name, placedSum(count, axes[0].placed));
    expectShape(slice.name, placedSum(count, axes[2].placed));
}

// Two 1 ms gradients on the read axis, the second 0.5 ms after the first: 375 samples whose
// middle 0.5 ms is their sum, or their difference when the second is inverted.
TEST_F(Writers, TwoOverlappingNodesAddOrSubtract)
{
    const GenericGradient lobe = trapezoid("g", 0.5, 10, 230);
    ASSERT_EQ(lobe.numPoints, 250);
    for (std::int32_t invert : {0, 1}) {
        SCOPED_TRACE(invert);
        GenericGradient first = lobe, second = lobe;
        second.amp = 0.3;
        List list;
        start_grad_list(&list.head);
        add_gradient(&first, "first", READ_AXIS, START_TIME, "", 0.0, 0);
        add_gradient(&second, "second", READ_AXIS, START_TIME, "", 0.5e-3, invert);
        std::string names[3] = {"read", "phase", "slice"};
        double peaks[3] = {-1, -1, -1};
        EXPECT_DOUBLE_EQ(
            write_comp_gradients(&names[0], &names[1], &names[2], &peaks[0], &peaks[1], &peaks[2]),
            1.5e-3);
        const double sign = invert ? -1.0 : 1.0;
        std::vector<double> expected(375, 0.0);
        for (int i = 0; i < 250; ++i) {
            expected[static_cast<std::size_t>(i)] += lobe.dataPoints[static_cast<std::size_t>(i)];
            expected[static_cast<std::size_t>(i + 125)] +=
                sign * lobe.dataPoints[static_cast<std::size_t>(i)];
        }
        for (int i = 125; i < 250; ++i)
            EXPECT_DOUBLE_EQ(expected[static_cast<std::size_t>(i)],
                             lobe.dataPoints[static_cast<std::size_t>(i)] +
                                 sign * lobe.dataPoints[static_cast<std::size_t>(i - 125)]);
        expectShape(names[0], expected);
        EXPECT_DOUBLE_EQ(peaks[0], peakOf(expected));
        for (int k : {1, 2}) {
            expectShape(names[k], std::vector<double>(375, 0.0));
            EXPECT_EQ(peaks[k], 0.0);
        }
    }
}

// A refocus lobe of the readout's moment up to the echo, inverted and ending where the readout
// starts: the read axis integrates to 0 at the echo centre.
TEST_F(Writers, TheRefocusedReadoutIntegratesToZeroAtTheEcho)
{
    ReadoutGradient ro = readoutRequest();
    ro.echoFraction = 0.8;
    calcReadout(ro);
    ASSERT_EQ(ro.error, 0) << output().text();
    GenericGradient refocus;
    initRefocus(refocus);
    refocus.balancingM0 = ro.m0def;
    refocus.writeToDiskFlag = 0;
    calcRefocus(refocus);
    ASSERT_EQ(refocus.error, 0) << output().text();
    ASSERT_GT(refocus.m0, 0.0);

    List list;
    start_kernel(&list.head);
    add_gradient(&refocus, "refocus", READ_AXIS, START_TIME, "", 0.0, 1);
    add_gradient(&ro, "ro", READ_AXIS, BEHIND, "refocus", 0.0, 0);
    CompoundGradientInfo read = info("echo");
    write_comp_grads(&read, nullptr, nullptr);
    const ShapeFile f = shape(read.name);
    const double echo = getCenterOfEchoOfNode(getNodeByLabel(list.head, "ro"));  // list from 0
    const Waveform w{f.samples, kRes};
    EXPECT_NEAR(w.integral(0.0, echo), 0.0, ro.roamp * kRes);
    // Away from the echo it is not: the readout's moment after the echo remains at the end.
    EXPECT_NEAR(w.integral(0.0, w.end()), ro.m0ref, ro.roamp * kRes);
}

// A window lies within the list's duration, 1e-9 either way, measured from the list's start.
TEST_F(Writers, WindowsMustLieWithinTheList)
{
    GenericGradient g = trapezoid("g", 0.5, 10, 480);  // 2 ms
    List list;
    start_kernel(&list.head);
    add_gradient(&g, "g", READ_AXIS, START_TIME, "", 8e-6, 0);
    struct Case {
        double start, duration;
        const char* text;
    } cases[] = {
        {0.0, 2e-3 + 5e-10, "(no abort)"},
        {0.0, 2e-3 + 2e-9, "writeGradList: bad duration 0.002000002000 0.002000000000"},
        {-5e-10, 1e-3, "(no abort)"},
        {-2e-9, 1e-3, "writeGradList: bad start time!"},
        {std::nan(""), 1e-3, "writeGradList: bad start time!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start);
        std::string name = "win";
        double peak = 0;
        EXPECT_EQ(abortMessage([&] {
                      write_comp_gradients_snippet(&name, nullptr, nullptr, c.start, c.duration,
                                                   &peak, nullptr, nullptr);
                  }),
                  c.text);
        CompoundGradientInfo read = info("win");
        EXPECT_EQ(abortMessage([&] {
                      writeGradListKI(list.head, &read, nullptr, nullptr, nullptr, nullptr, nullptr,
                                      c.start, c.duration);
                  }),
                  c.text);
    }
}

// A list that starts before 0: its outputs begin at its earliest node, and a window between two
// labels runs from the start of the first label's gradient to the end of the second's.
TEST_F(Writers, LabelWindowsInTheListFrame)
{
    GenericGradient a = trapezoid("a", 0.5, 10, 230), e = trapezoid("e", 0.4, 10, 30);
    GenericGradient p = trapezoid("p", 0.2, 5, 40);
    List list;
    start_kernel(&list.head);
    add_gradient(&a, "a", READ_AXIS, START_TIME, "", 0.0, 0);
    add_gradient(&e, "e", READ_AXIS, BEFORE, "a", 0.0, 0);
    add_gradient(&p, "p", PHASE_AXIS, SAME_START, "a", 0.2e-3, 0);
    CompoundGradientInfo read = info("L"), phase = info("M");
    write_comp_grads(&read, &phase, nullptr);
    const std::vector<double> sum = placedSum(300, {{&e, 0}, {&a, 50}});
    expectShape(read.name, sum);

    CompoundGradientInfo r = info("L"), ph = info("M");
    write_comp_grads_snippet(&r, &ph, nullptr, "p", "a");
    EXPECT_DOUBLE_EQ(r.duration, 0.8e-3);
    expectShape(r.name, std::vector<double>(sum.begin() + 100, sum.begin() + 300));
    EXPECT_EQ(abortMessage([&] { write_comp_grads_snippet(&r, nullptr, nullptr, "p", "nowhere"); }),
              "getTiming: end label is not known = nowhere");
    // The end label's gradient ends before the start label's gradient starts.
    CompoundGradientInfo q = info("Q");
    EXPECT_EQ(abortMessage([&] { write_comp_grads_snippet(&q, nullptr, nullptr, "p", "e"); }),
              "writeOutputGradientDBStr: window of Q ends before it starts (start 0.0004 s, "
              "duration -0.0002 s)");
}

TEST_F(Writers, OutputsAreNamedInAxisOrderAndRenamedOnEveryWrite)
{
    GenericGradient a = trapezoid("a", 0.5, 10, 20), b = trapezoid("b", 0.25, 10, 20);
    List list;
    start_kernel(&list.head);
    add_gradient(&a, "a", READ_AXIS, START_TIME, "", 0.0, 0);
    add_gradient(&b, "b", READ2_AXIS, START_TIME, "", 0.0, 0);
    // Slots 1 and 4 under one base name: slot 1 is written first and takes the lower number.
    CompoundGradientInfo read = info("G"), read2 = info("G");
    write_comp_grads2(&read, &read2, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(read.name, "G1");
    EXPECT_EQ(read2.name, "G2");
    expectShape("G1", a.dataPoints);
    expectShape("G2", b.dataPoints);
    // The same list under fresh base names reuses the files; under the names handed back it is
    // filed afresh.
    CompoundGradientInfo again = info("G"), again2 = info("G");
    std::filesystem::remove(shapelib() / "G1.GRD");
    write_comp_grads2(&again, &again2, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(again.name, "G1");
    EXPECT_FALSE(shapeExists("G1"));
    write_comp_grads2(&read, &read2, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(read.name, "G11");
    EXPECT_EQ(read2.name, "G21");
    std::string name = "H", name4 = "H";
    double peak = 0, peak4 = 0;
    for (const char* expected : {"H1", "H11"}) {
        writeGradList(list.head, &name, nullptr, nullptr, &name4, nullptr, nullptr, 0.0, 8e-5,
                      &peak, nullptr, nullptr, &peak4, nullptr, nullptr);
        EXPECT_EQ(name, expected);
    }
    EXPECT_EQ(name4, "H21");
    EXPECT_EQ(peak, 0.5);
    EXPECT_EQ(peak4, 0.25);
}

TEST_F(Writers, RefusesListsItCannotSum)
{
    GenericGradient uncalculated = generic(40e-6, TYPE_PHASE);
    uncalculated.numPoints = 10;
    GenericGradient coarse = sampled("coarse", std::vector<double>(4, 0.1));
    coarse.resolution = 1e-5;
    GenericGradient negative = generic(-4e-4);
    GenericGradient tooLong = sampled("long", std::vector<double>(20, 0.1));
    tooLong.duration = 40e-6;
    struct Case {
        const char* what;
        GenericGradient* record;
        std::int32_t axis;
        const char* text;
    } cases[] = {
        {"not calculated", &uncalculated, READ_AXIS,
         "writeGradList: gradient u is not calculated (0 samples for 10 points)"},
        {"samples of another step", &coarse, PHASE_AXIS,
         "writeGradList: gradient u has samples of 1e-05 s, not of 4e-06 s"},
        {"a list of negative duration", &negative, SLICE_AXIS,
         "initOutputGradient: duration -0.0004 s gives -100 samples of 4e-06 s (0 to "
         "2147483647)"},
        {"more samples than its duration", &tooLong, READ_AXIS,
         "copy_to_gradient: copy will overrun!"},
        {"not calculated, on an empty slot's axis", &uncalculated, READ2_AXIS, "(no abort)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        List list;
        start_kernel(&list.head);
        add_gradient(c.record, "u", c.axis, START_TIME, "", 0.0, 0);
        CompoundGradientInfo x = info("x"), y = info("y"), z = info("z");
        EXPECT_EQ(abortMessage([&] { write_comp_grads(&x, &y, &z); }), c.text);
    }
    List list;
    start_kernel(&list.head);
    add_gradient(&coarse, "c", READ_AXIS, START_TIME, "", 0.0, 0);
    CompoundGradientInfo unnamed;
    std::string empty;
    EXPECT_EQ(abortMessage([&] { write_comp_grads(nullptr, &unnamed, nullptr); }),
              "writeGradList: output 2 has no name");
    EXPECT_EQ(abortMessage([&] {
                  write_gradient_list(&empty, nullptr, nullptr, nullptr, nullptr, nullptr);
              }),
              "writeGradList: output 1 has no name");
}

// Records of 12 us: `a` at 0 and `b` placed against the start of `a`. A start off the raster is
// refused on either side of `a`; one on it is summed where the list's timing puts it.
TEST_F(Writers, StartsAroundTheFirstNodeSumWhereTheTimingPutsThem)
{
    GenericGradient a = sampled("a", {0.04, 0.04, 0.0}), b = sampled("b", {0.01, 0.02, 0.0});
    struct Case {
        double t;
        const char* text;
    } cases[] = {
        // clang-format off
        {.t = -3e-6,
         .text = "processNodeAction: \"b\" gradient startTime -0.000003 is incorrectly granulated"},
        {.t = 3e-6,
         .text = "processNodeAction: \"b\" gradient startTime 0.000003 is incorrectly granulated"},
        {.t = -1e-6,
         .text = "processNodeAction: \"b\" gradient startTime -0.000001 is incorrectly granulated"},
        {.t = -4e-6, .text = "(no abort)"},
        {.t = 4e-6, .text = "(no abort)"},
        {.t = -12e-6, .text = "(no abort)"},
        {.t = 8e-6, .text = "(no abort)"},
        // clang-format on
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.t);
        List list;
        place(list, a, "a", READ_AXIS, START_TIME, "", 0.0);
        EXPECT_EQ(abortMessage([&] { place(list, b, "b", READ_AXIS, SAME_START, "a", c.t); }),
                  c.text);
        if (std::string(c.text) != "(no abort)") {
            EXPECT_EQ(countListNodes(list.head), 1);
            continue;
        }
        // The timing query from b to a, in whole raster steps, is where the sum puts them.
        std::int32_t overlap = 0;
        const double bToA =
            getTiming(list.head, FROM_GRADIENT_START, "b", TO_GRADIENT_START, "a", &overlap);
        EXPECT_NEAR(bToA, -c.t, kExact);
        const long steps = std::lround(bToA / kRes);
        EXPECT_NEAR(bToA / kRes, static_cast<double>(steps), kIdentity);
        const long count = std::lround(getDurationOfList(list.head) / kRes);
        const std::vector<double> expected =
            placedSum(count, {{&a, std::max(steps, 0L)}, {&b, std::max(-steps, 0L)}});
        std::string name = "R";
        double peak = 0;
        writeGradList(list.head, &name, nullptr, nullptr, nullptr, nullptr, nullptr, 0.0,
                      getDurationOfList(list.head), &peak, nullptr, nullptr, nullptr, nullptr,
                      nullptr);
        expectShape(name, expected);
    }
}

// The outputs hold the list's whole duration: a list longer than one waveform is refused,
// naming the nodes that open and close it, before any output is made or written.
TEST_F(Writers, ListsLongerThanOneWaveformAreRefused)
{
    GenericGradient a = trapezoid("a", 0.5, 10, 10);  // 120 us
    struct Case {
        const char* label;
        double marker;
        const char* text;
    } cases[] = {
        // clang-format off
        {.label = "far", .marker = 1000.0,
         .text = "writeGradList: the list from \"a\" to \"far\" lasts 1000 s (250000000 samples of "
                 "4e-06 s), above the 1000000 samples of one waveform"},
        {.label = "early", .marker = -1000.0,
         .text = "writeGradList: the list from \"early\" to \"a\" lasts 1000.00012 s (250000030 "
                 "samples of 4e-06 s), above the 1000000 samples of one waveform"},
        {.label = "far", .marker = 4.000004,
         .text = "writeGradList: the list from \"a\" to \"far\" lasts 4.000004 s (1000001 samples "
                 "of 4e-06 s), above the 1000000 samples of one waveform"},
        // clang-format on
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        List list;
        start_kernel(&list.head);
        add_gradient(&a, "a", READ_AXIS, START_TIME, "", 0.0, 0);
        add_marker(c.label, START_TIME, "", c.marker);
        CompoundGradientInfo read = info("R");
        EXPECT_EQ(abortMessage([&] { write_comp_grads(&read, nullptr, nullptr); }), c.text);
        EXPECT_EQ(read.name, "R");
        EXPECT_EQ(gradWListP, nullptr);
        EXPECT_FALSE(shapeExists("R1"));
    }
}

// The first moment of a summed output about any origin is that of its placed nodes, each moved
// to its start: the sum of m1 + m0 (start - origin), signed, against the decoded file.
TEST_F(Writers, TheFirstMomentOfASumIsThatOfItsPlacedNodes)
{
    GenericGradient a = engineLobe("a", 1.0, 1e-3), b = engineLobe("b", 0.6, 0.6e-3);
    GenericGradient c = engineLobe("c", 0.8, 0.8e-3), d = engineLobe("d", 1.2, 0.4e-3);
    for (const GenericGradient* g : {&a, &b, &c, &d}) {
        ASSERT_EQ(g->error, 0) << output().text();
        ASSERT_GT(std::fabs(g->m1), 0.0);
    }
    List list;
    place(list, a, "a", READ_AXIS, START_TIME, "", 0.0);
    place(list, b, "b", READ_AXIS, SAME_START, "a", 0.2e-3, 1);
    place(list, c, "c", READ_AXIS, BEFORE, "a", 0.1e-3);  // the list starts before 0
    place(list, d, "d", READ_AXIS, BEHIND, "a", 0.04e-3);
    place(list, d, "d", READ_AXIS, SAME_END, "a", 0.0, 1);  // "d1", inside a
    addToGradList(&list.head, &marker, "m", MARKER_AXIS, BEHIND, "d", 0.2e-3, 0, nullptr);
    const double listStart = getStartTimeOfList(list.head);
    ASSERT_DOUBLE_EQ(listStart, -0.9e-3);
    std::string name = "M";
    double peak = 0;
    writeGradList(list.head, &name, nullptr, nullptr, nullptr, nullptr, nullptr, 0.0,
                  getDurationOfList(list.head), &peak, nullptr, nullptr, nullptr, nullptr, nullptr);
    const ShapeFile f = shape(name);
    const Waveform w{f.samples, kRes};
    ASSERT_NEAR(w.end(), getDurationOfList(list.head), kRounding);
    // Origins on the list's time line: its own 0, its first sample, a's end and beyond its end.
    for (double origin : {0.0, listStart, 1e-3, 5e-3}) {
        SCOPED_TRACE(origin);
        double m0 = 0.0, m1 = 0.0;
        for (const GradientListNode* n = list.head; n; n = n->next) {
            if (n->logicalAxis != READ_AXIS) continue;
            const auto& g = *static_cast<const GenericGradient*>(n->grad);
            const double sign = n->invert == 1 ? -1.0 : 1.0;
            m0 += sign * g.m0;
            m1 += sign * (g.m1 + g.m0 * (n->startTime - origin));
        }
        // The file's time 0 is the list's start.
        const double from = origin - listStart;
        const double reach = std::max(std::fabs(from), std::fabs(w.end() - from));
        EXPECT_NEAR(w.integral(0.0, w.end(), 0), m0, f.tolerance() * w.end());
        EXPECT_NEAR(w.integral(0.0, w.end(), 1, from), m1, f.tolerance() * w.end() * reach);
    }
}

// Each lobe keeps the slew rate; two on one axis whose ramps rise together exceed it, and the
// list's output is refused (error 13) and not written. Where the sum keeps it, it is written.
TEST_F(Writers, OverlappingLobesBeyondTheSlewRateAreRefused)
{
    // 0.05 G/cm a step, the limit 4 G/cm / 200 us being 0.08.
    const GenericGradient lobe = trapezoid("g", 2.0, 40, 20);
    ASSERT_EQ(lobe.numPoints, 100);
    struct Case {
        const char* what;
        double t;
        std::int32_t invert;
        const char* name;
        const char* text;
    } cases[] = {
        // clang-format off
        {.what = "ramps together", .t = 0.0, .invert = 0, .name = "A",
         .text = "writeOutputGradientDBStr: problem writing shape A1 (100 points) to disk"},
        {.what = "ramps half overlapping", .t = 80e-6, .invert = 0, .name = "B",
         .text = "writeOutputGradientDBStr: problem writing shape B1 (120 points) to disk"},
        {.what = "the second ramp on the first's plateau", .t = 160e-6, .invert = 0, .name = "C",
         .text = "(no abort)"},
        {.what = "ramps together, the second inverted", .t = 0.0, .invert = 1, .name = "D",
         .text = "(no abort)"},
        // clang-format on
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        output().clear();
        GenericGradient first = lobe, second = lobe;
        List list;
        place(list, first, "first", READ_AXIS, START_TIME, "", 0.0);
        place(list, second, "second", READ_AXIS, SAME_START, "first", c.t, c.invert);
        ASSERT_EQ(checkSlewRate(first.dataPoints, first.numPoints, 0.0, kRes), 0);
        CompoundGradientInfo read = info(c.name);
        EXPECT_EQ(abortMessage([&] {
                      writeGradListKI(list.head, &read, nullptr, nullptr, nullptr, nullptr, nullptr,
                                      0.0, getDurationOfList(list.head));
                  }),
                  c.text);
        const std::string file = std::string(c.name) + "1";
        if (std::string(c.text) == "(no abort)") {
            const long count = std::lround(getDurationOfList(list.head) / kRes);
            EXPECT_EQ(read.name, file);
            expectShape(file,
                        placedSum(count, {at(list, first, "first"), at(list, second, "second")}));
            EXPECT_TRUE(reportedCodes(output().text()).empty());
        } else {
            EXPECT_EQ(reportedCodes(output().text()), std::vector<int>{13});
            EXPECT_FALSE(shapeExists(file));
        }
    }
}

TEST_F(Writers, FrontEndsNeedAWorkingList)
{
    CompoundGradientInfo i = info("i");
    std::string n = "n";
    double p = 0;
    struct Case {
        const char* name;
        std::function<void()> call;
    } cases[] = {
        {"write_comp_gradients", [&] { write_comp_gradients(&n, nullptr, nullptr, &p, 0, 0); }},
        {"write_gradient_list", [&] { write_gradient_list(&n, nullptr, nullptr, &p, 0, 0); }},
        {"write_comp_gradients_snippet",
         [&] { write_comp_gradients_snippet(&n, nullptr, nullptr, 0, 0, &p, 0, 0); }},
        {"write_comp_grads", [&] { write_comp_grads(&i, nullptr, nullptr); }},
        {"write_comp_grads2", [&] { write_comp_grads2(&i, 0, 0, 0, 0, 0); }},
        {"write_comp_grads_snippet", [&] { write_comp_grads_snippet(&i, 0, 0, "a", "b"); }},
        {"write_comp_grads2_snippet",
         [&] { write_comp_grads2_snippet(&i, 0, 0, 0, 0, 0, "a", "b"); }},
    };
    for (const Case& c : cases)
        EXPECT_EQ(abortMessage(c.call), std::string(c.name) + ": no working list selected");
}

// The file of a small list, byte for byte.
TEST_F(Writers, WrittenFileGolden)
{
    GenericGradient a = trapezoid("a", 0.3, 4, 6), b = trapezoid("b", 0.2, 3, 2);
    List list;
    start_kernel(&list.head);
    add_gradient(&a, "a", SLICE_AXIS, START_TIME, "", 0.0, 0);
    add_gradient(&b, "b", SLICE_AXIS, SAME_END, "a", 0.0, 1);
    CompoundGradientInfo slice = info("lobes");
    write_comp_grads(nullptr, nullptr, &slice);
    EXPECT_EQ(slice.name, "lobes1");
    expectGolden(std::filesystem::path(ORV_GOLDEN_DIR) / "lobes1.GRD",
                 readFile(shapelib() / "lobes1.GRD"));
}

}  // namespace
}  // namespace orv::test
