// The list-level duty cycle: the module's duty cycle of the same waveforms placed by hand, the
// sum over the axes whatever the orientation, a constant gradient, windows that add up, the
// sentinels and checks of a window, and the refusals.
#include <random>

#include "lists/duty.h"
#include "modules/dutycycle.h"
#include "output_fixture.h"

namespace orv::test {
namespace {

constexpr double kCurrent = 300.0;  // coil current at full gradient strength
constexpr double kGmax = 4.0;

class ListDuty : public OutputTest {
protected:
    void SetUp() override
    {
        OutputTest::SetUp();
        const double limits[4] = {40, 50, 60, kCurrent};
        std::copy(limits, limits + 4, host::coilLimits);
    }
    // A list on the three summed axes, placed by the list's rules, some nodes inverted and one
    // before the first, with nodes on the second axes and a marker that add nothing.
    void build(List& list)
    {
        place(list, read, "read", READ_AXIS, START_TIME, "", 0.0, 0);
        place(list, read2, "read2", READ_AXIS, SAME_START, "read", 0.3e-3, 1);
        place(list, phase, "phase", PHASE_AXIS, BEFORE, "read", 0.1e-3, 0);
        place(list, slice, "slice", SLICE_AXIS, SAME_END, "read", 0.2e-3, 1);
        place(list, other, "other", READ2_AXIS, START_TIME, "", 0.0, 0);
        place(list, other, "other", SLICE2_AXIS, START_TIME, "", 0.0, 0);
        addToGradList(&list.head, &marker, "m", MARKER_AXIS, START_TIME, "", 0.5e-3, 0, nullptr);
    }
    static void place(List& list, GenericGradient& g, const char* label, std::int32_t axis,
                      std::int32_t action, const char* ref, double t, std::int32_t invert)
    {
        addToGradList(&list.head, &g, label, axis, action, ref, t, invert, nullptr);
    }
    // The read, phase and slice waveforms of the list built, placed by hand on its time line.
    std::array<GenericGradient, 3> byHand(const List& list) const
    {
        const double start = getStartTimeOfList(list.head);
        const long count = std::lround(getDurationOfList(list.head) / kRes);
        auto at = [&](const GenericGradient& g, const char* label) {
            const GradientListNode* n = getNodeByLabel(list.head, label);
            return Placed{&g, std::lround((n->startTime - start) / kRes),
                          n->invert == 1 ? -1.0 : 1.0};
        };
        return {sampled("R", placedSum(count, {at(read, "read"), at(read2, "read2")})),
                sampled("P", placedSum(count, {at(phase, "phase")})),
                sampled("S", placedSum(count, {at(slice, "slice")}))};
    }
    GenericGradient read = trapezoid("read", 1.0, 20, 200), read2 = trapezoid("r2", 0.6, 10, 60);
    GenericGradient phase = trapezoid("phase", 0.7, 15, 40),
                    slice = trapezoid("slice", 2.0, 30, 70);
    GenericGradient other = trapezoid("other", 3.0, 50, 50);
};

// What one sample of logical value g adds on an axis that carries it whole.
double perSample(double g)
{
    return std::pow(g * kCurrent / kGmax, 2) * kRes;
}

TEST_F(ListDuty, EqualsTheModuleDutyCycleOfTheWaveformsPlacedByHand)
{
    List list;
    build(list);
    const std::array<GenericGradient, 3> hand = byHand(list);
    const double angles[][3] = {{0, 0, 0}, {90, 0, 0}, {30, 45, 60}, {-12.5, 200, 77}};
    for (const auto& a : angles) {
        SCOPED_TRACE(testing::Message() << a[0] << " " << a[1] << " " << a[2]);
        double matrix[9];
        eulerMatrix(a[0], a[1], a[2], matrix);
        double fromList[3] = {1.0, 2.0, 3.0}, fromModule[3] = {1.0, 2.0, 3.0};
        dutyCycleOfGradListWithEulerAngles(list.head, a[0], a[1], a[2], kGmax, fromList);
        dutyCycleWithEulerMatrix(&hand[0], &hand[1], &hand[2], 1.0, 1.0, 1.0, matrix, kGmax,
                                 fromModule);
        for (int r = 0; r < 3; ++r)
            EXPECT_NEAR(fromList[r], fromModule[r], kRounding * fromModule[r]);
    }
    EXPECT_EQ(reportedCodes(output().text()), std::vector<int>{});
}

TEST_F(ListDuty, TheSumOverTheAxesDoesNotDependOnTheOrientation)
{
    List list;
    build(list);
    const std::array<GenericGradient, 3> hand = byHand(list);
    double expected = 0.0;
    for (const GenericGradient& g : hand)
        for (double v : g.dataPoints) expected += perSample(v);
    std::mt19937 random(4711);
    std::uniform_real_distribution<double> angle(-180.0, 180.0);
    for (int n = 0; n < 20; ++n) {
        double ms[3] = {0, 0, 0};
        dutyCycleOfGradListWithEulerAngles(list.head, angle(random), angle(random), angle(random),
                                           kGmax, ms);
        EXPECT_NEAR(ms[0] + ms[1] + ms[2], expected, kRounding * expected);
    }
}

// A constant G over T adds (c G / gmax)^2 T on the axis the matrix of (0, 0, 0) takes the read
// axis to, whatever its sign; on a second axis it adds nothing.
TEST_F(ListDuty, AConstantGradient)
{
    struct Case {
        double amp;
        std::int32_t axis, invert;
        double y;
    } cases[] = {
        // clang-format off
        {.amp = kGmax, .axis = READ_AXIS, .invert = 0, .y = kCurrent * kCurrent * 1e-3},
        {.amp = kGmax, .axis = READ_AXIS, .invert = 1, .y = kCurrent * kCurrent * 1e-3},
        {.amp = 1.3, .axis = READ_AXIS, .invert = 0,
         .y = std::pow(kCurrent * 1.3 / kGmax, 2) * 1e-3},
        {.amp = kGmax, .axis = READ2_AXIS, .invert = 0, .y = 0.0},
        // clang-format on
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.amp << " " << c.axis << " " << c.invert);
        GenericGradient g = sampled("flat", std::vector<double>(250, c.amp));
        List list;
        place(list, g, "flat", c.axis, START_TIME, "", 0.0, c.invert);
        double ms[3] = {0, 0, 0};
        dutyCycleOfGradListWithEulerAngles(list.head, 0, 0, 0, kGmax, ms);
        EXPECT_EQ(ms[0], 0.0);
        EXPECT_NEAR(ms[1], c.y, kRounding * c.y);
        EXPECT_EQ(ms[2], 0.0);
        // A second call adds as much again.
        dutyCycleOfGradListWithEulerAngles(list.head, 0, 0, 0, kGmax, ms);
        EXPECT_NEAR(ms[1], 2 * c.y, kRounding * c.y);
    }
}

// Windows on the list's own time line: two adjoining windows split on the raster add up to the
// whole list, and each sums exactly its samples.
TEST_F(ListDuty, AdjoiningWindowsAddUpToTheWhole)
{
    List list;
    build(list);
    const double start = getStartTimeOfList(list.head), end = getEndTimeOfList(list.head);
    ASSERT_LT(start, 0.0);
    double matrix[9];
    eulerMatrix(20, 30, 40, matrix);
    double whole[3] = {0, 0, 0};
    dutyCycleOfGradListWithEulerMatrix(list.head, 0.0, 0.0, matrix, kGmax, whole);
    for (long k : {1L, 37L, 200L, 333L}) {
        SCOPED_TRACE(k);
        const double split = start + k * kRes;
        double parts[3] = {0, 0, 0};
        dutyCycleOfGradListWithEulerMatrix(list.head, start, split - start, matrix, kGmax, parts);
        dutyCycleOfGradListWithEulerMatrix(list.head, split, end - split, matrix, kGmax, parts);
        for (int r = 0; r < 3; ++r) EXPECT_NEAR(parts[r], whole[r], kRounding * whole[r]);
        // The first part alone against the first k samples through the module.
        std::array<GenericGradient, 3> hand = byHand(list);
        for (GenericGradient& g : hand)
            g = sampled(g.name, {g.dataPoints.begin(), g.dataPoints.begin() + k});
        double first[3] = {0, 0, 0}, module[3] = {0, 0, 0};
        dutyCycleOfGradListWithEulerMatrix(list.head, start, split - start, matrix, kGmax, first);
        dutyCycleWithEulerMatrix(&hand[0], &hand[1], &hand[2], 1, 1, 1, matrix, kGmax, module);
        for (int r = 0; r < 3; ++r) EXPECT_NEAR(first[r], module[r], kRounding * module[r]);
    }
}

// A list from -0.2 ms to 1 ms of a constant 1 G/cm on the read axis: the sample counts each
// window sums, read off the Y axis of the (0, 0, 0) matrix.
TEST_F(ListDuty, WindowSentinelsAndChecks)
{
    GenericGradient g = sampled("flat", std::vector<double>(300, 1.0));
    List list;
    place(list, g, "flat", READ_AXIS, START_TIME, "", -0.2e-3, 0);
    double matrix[9];
    eulerMatrix(0, 0, 0, matrix);
    struct Case {
        const char* what;
        double start, duration;
        long samples;
        const char* text = "(no abort)";
    } cases[] = {
        {"the whole list", 0.0, 0.0, 300},
        {"start 0 is the list's start", 0.0, 0.4e-3, 100},
        {"1e-9 s is an instant", 1e-9, 0.0, 250},
        {"1e-9 s before the list's start", -0.2e-3 - 1e-9, 0.4e-3 + 1e-9, 100},
        {"from 0.2 ms to the end", 0.2e-3, 0.0, 200},
        {"a negative duration", 0.2e-3, -0.1e-3, 0},
        {"ends on the list's end", -0.2e-3, 1.2e-3, 300},
        {"249.9999 steps are cut", 0.0, 249.9999 * kRes, 249},
        {"starts too early", -0.3e-3, 0.0, 0,
         "dutyCycleOfGradListWithEulerMatrix: bad start time!"},
        {"not a number", std::nan(""), 0.0, 0,
         "dutyCycleOfGradListWithEulerMatrix: bad start time!"},
        {"ends too late", 0.2e-3, 0.9e-3, 0, "dutyCycleOfGradListWithEulerMatrix: bad end time!"},
        {"ends 2e-9 s too late", -0.2e-3, 1.2e-3 + 2e-9, 0,
         "dutyCycleOfGradListWithEulerMatrix: bad end time!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        double ms[3] = {0, 0, 0};
        EXPECT_EQ(abortMessage([&] {
                      dutyCycleOfGradListWithEulerMatrix(list.head, c.start, c.duration, matrix,
                                                         kGmax, ms);
                  }),
                  c.text);
        EXPECT_NEAR(ms[1], c.samples * perSample(1.0), kIdentity * perSample(1.0));
    }
}

// Whole lists whose end does not come out exactly from their start and duration, or whose step
// count divides just below a whole number, are summed whole.
TEST_F(ListDuty, WholeListsLoseNoSample)
{
    struct Case {
        double start;
        std::size_t samples;
    } cases[] = {{5 * kRes, 123}, {0.0, 493}, {-0.3e-3, 493}, {0.1234e-3 - 0.0034e-3, 77}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start);
        GenericGradient g = sampled("flat", std::vector<double>(c.samples, 2.0));
        List list;
        place(list, g, "flat", PHASE_AXIS, START_TIME, "", c.start, 0);
        double ms[3] = {0, 0, 0};
        dutyCycleOfGradListWithEulerAngles(list.head, 0, 0, 0, kGmax, ms);
        EXPECT_NEAR(ms[0], static_cast<double>(c.samples) * perSample(2.0), kIdentity);
    }
}

TEST_F(ListDuty, FrontEndsUseTheMainMatrixAndTheHostGmax)
{
    List list;
    build(list);
    // Before init_duty_cycle the matrix is all zeros and adds 0.
    activate_kernel(&list.head);
    duty_cycle_of_list();
    EXPECT_EQ(msCurrents[0] + msCurrents[1] + msCurrents[2], 0.0);

    host::theta = 25;
    host::psi = -40;
    host::phi = 70;
    host::gmax = 5.0;
    init_duty_cycle();
    double expected[3] = {0, 0, 0};
    dutyCycleOfGradListWithEulerAngles(list.head, 25, -40, 70, 5.0, expected);
    duty_cycle_of_list();
    for (int r = 0; r < 3; ++r) EXPECT_EQ(msCurrents[r], expected[r]);
    // A window adds to what the accumulator holds.
    double window[3] = {0, 0, 0};
    dutyCycleOfGradListSnippet(list.head, 0.1e-3, 0.5e-3, 5.0, window);
    duty_cycle_of_list_snippet(0.1e-3, 0.5e-3);
    for (int r = 0; r < 3; ++r)
        EXPECT_NEAR(msCurrents[r], expected[r] + window[r], kRounding * msCurrents[r]);
    double whole[3] = {0, 0, 0};
    dutyCycleOfGradList(list.head, 5.0, whole);
    for (int r = 0; r < 3; ++r) EXPECT_EQ(whole[r], expected[r]);
}

// The summed waveforms hold the list's whole duration: up to the samples of one waveform it is
// summed (the marker's stretch adds nothing), beyond them it is refused before they are made.
TEST_F(ListDuty, ListsLongerThanOneWaveformAreRefused)
{
    GenericGradient fine = trapezoid("fine", 0.5, 10, 10);
    double alone[3] = {0, 0, 0};
    {
        List list;
        place(list, fine, "fine", READ_AXIS, START_TIME, "", 0.0, 0);
        dutyCycleOfGradListWithEulerAngles(list.head, 0, 0, 0, kGmax, alone);
    }
    ASSERT_GT(alone[1], 0.0);
    struct Case {
        double marker;
        const char* text;
    } cases[] = {
        // clang-format off
        {.marker = 4.0, .text = "(no abort)"},
        {.marker = -4.0 + 120e-6, .text = "(no abort)"},
        {.marker = 4.000004,
         .text = "dutyCycleOfGradListWithEulerMatrix: the list from \"fine\" to \"far\" lasts "
                 "4.000004 s (1000001 samples of 4e-06 s), above the 1000000 samples of one "
                 "waveform"},
        {.marker = -4.0 + 116e-6,
         .text = "dutyCycleOfGradListWithEulerMatrix: the list from \"far\" to \"fine\" lasts "
                 "4.000004 s (1000001 samples of 4e-06 s), above the 1000000 samples of one "
                 "waveform"},
        // clang-format on
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.marker);
        List list;
        place(list, fine, "fine", READ_AXIS, START_TIME, "", 0.0, 0);
        addToGradList(&list.head, &marker, "far", MARKER_AXIS, START_TIME, "", c.marker, 0,
                      nullptr);
        double ms[3] = {0, 0, 0};
        EXPECT_EQ(abortMessage(
                      [&] { dutyCycleOfGradListWithEulerAngles(list.head, 0, 0, 0, kGmax, ms); }),
                  c.text);
        const bool summed = std::string(c.text) == "(no abort)";
        for (int r = 0; r < 3; ++r) EXPECT_EQ(ms[r], summed ? alone[r] : 0.0) << r;
    }
}

TEST_F(ListDuty, Refusals)
{
    GenericGradient uncalculated = generic(40e-6);
    uncalculated.numPoints = 10;
    GenericGradient coarse = sampled("coarse", std::vector<double>(4, 0.1));
    coarse.resolution = 2e-6;
    GenericGradient negative = generic(-4e-4);
    GenericGradient fine = trapezoid("fine", 0.5, 10, 10);
    struct Case {
        const char* what;
        GenericGradient* record;
        std::int32_t axis;
        double gmax;
        const char* text;
    } cases[] = {
        {"not calculated", &uncalculated, SLICE_AXIS, kGmax,
         "dutyCycleOfGradListWithEulerMatrix: gradient u is not calculated (0 samples for 10 "
         "points)"},
        {"samples of another step", &coarse, PHASE_AXIS, kGmax,
         "dutyCycleOfGradListWithEulerMatrix: gradient u has samples of 2e-06 s, not of 4e-06 s"},
        {"a list of negative duration", &negative, READ_AXIS, kGmax,
         "initOutputGradient: duration -0.0004 s gives -100 samples of 4e-06 s (0 to "
         "2147483647)"},
        {"not calculated, on a second axis", &uncalculated, PHASE2_AXIS, kGmax, "(no abort)"},
        {"gmax 0", &fine, READ_AXIS, 0.0,
         "dutyCycleOfGradListWithEulerMatrix: gmax (0 G/cm) must be above 0"},
        {"gmax negative", &fine, READ_AXIS, -4.0,
         "dutyCycleOfGradListWithEulerMatrix: gmax (-4 G/cm) must be above 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        List list;
        place(list, *c.record, "u", c.axis, START_TIME, "", 0.0, 0);
        double ms[3] = {0, 0, 0};
        EXPECT_EQ(abortMessage([&] { dutyCycleOfGradList(list.head, c.gmax, ms); }), c.text);
    }
    // The front ends: the host's gmax, and a list must be selected.
    EXPECT_EQ(abortMessage([] { duty_cycle_of_list(); }),
              "duty_cycle_of_list: no working list selected");
    EXPECT_EQ(abortMessage([] { duty_cycle_of_list_snippet(0, 0); }),
              "duty_cycle_of_list_snippet: no working list selected");
    List list;
    start_kernel(&list.head);
    add_gradient(&fine, "fine", READ_AXIS, START_TIME, "", 0.0, 0);
    host::gmax = 0;
    EXPECT_EQ(abortMessage([] { duty_cycle_of_list(); }),
              "dutyCycleOfGradListWithEulerMatrix: gmax (0 G/cm) must be above 0");
    EXPECT_EQ(abortMessage([] { duty_cycle_of_list_snippet(0, 0); }),
              "dutyCycleOfGradListWithEulerMatrix: gmax (0 G/cm) must be above 0");
}

}  // namespace
}  // namespace orv::test
