// The waveform duty cycle: the rotation matrix is an orthogonal reflection, the sum over the axes
// does not depend on the orientation, a constant gradient adds N (g c / gmax)^2 4e-6, the point
// count rules with their reports, the evaluation's limit and shortest time, and the divisors
// that end the run.
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/state.h"
#include "gradients/kinds.h"
#include "host/standin.h"
#include "modules/dutycycle.h"
#include "support/host_support.h"
#include "support/support.h"

namespace orv::test {
namespace {

// Tests of the gradient duty cycle. eulerMatrix builds a row-major 3x3 matrix from three angles.
// dutyCycle and its Euler-angle and Euler-matrix forms rotate up to three logical gradient records
// onto X, Y and Z, and add each sample's squared coil current times 4e-6 into a three-element sum.
// calcDutyCycle and calc_duty_cycle turn those sums and an averaging time into RMS currents, which
// they check against host::coilLimits. In this file dutyCycle adds only after init_duty_cycle, and
// msCurrents and rmsCurrents are the globals the sums and results go through. kCurrent mirrors the
// fourth coilLimits value the fixture loads.
constexpr double kCurrent = 300.0;  // coil current at full strength
// Both the host's gmax and the gmax argument the tests pass, so a full-strength sample draws
// exactly kCurrent.
constexpr double kGmax = 4.0;

class DutyCycleTest : public OrvTest {
protected:
    void SetUp() override
    {
        OrvTest::SetUp();
        // The first three coilLimits are the X, Y and Z RMS current limits and the fourth is the
        // current at full gradient strength, as the abort messages below name them. Zero angles
        // fix the orientation that init_duty_cycle picks up.
        loadHostParameters(
            "gmax 4\ntrise 0.0002\ncoilLimits 40 50 60 300\n"
            "psi 0\nphi 0\ntheta 0\n");
        // With orvabort 1 a report goes to the captured output and the call returns, so tests can
        // read both the codes and the sums; with 2 the report throws host::RunAborted instead.
        orvabort = 1;
    }
};

// A generic record of the given samples (its resolution deliberately not the raster's).
GenericGradient generic(std::vector<double> samples, std::int32_t type = TYPE_GENERIC)
{
    GenericGradient g;
    g.type = type;
    g.resolution = 1e-5;
    g.numPoints = static_cast<std::int32_t>(samples.size());
    g.dataPoints = std::move(samples);
    return g;
}

// What one sample of logical value g adds on an axis that carries it whole.
double perSample(double g)
{
    // The coil current of g is g/gmax of kCurrent, squared and weighted by 4e-6, e.g. g = 1 gives
    // 75^2 * 4e-6 = 0.0225 and g = 2.5 gives 187.5^2 * 4e-6 = 0.140625.
    return std::pow(g * kCurrent / kGmax, 2) * 4e-6;
}

double sum3(const double* v)
{
    return v[0] + v[1] + v[2];
}

TEST_F(DutyCycleTest, EulerMatrixIsAnOrthogonalReflection)
{
    // A fixed seed keeps the 200 angle triples, each in [-360, 360), the same on every run.
    std::mt19937 random(20240607);
    std::uniform_real_distribution<double> angle(-360.0, 360.0);
    for (int n = 0; n < 200; ++n) {
        const double theta = angle(random), psi = angle(random), phi = angle(random);
        SCOPED_TRACE(testing::Message() << theta << " " << psi << " " << phi);
        double m[9];
        eulerMatrix(theta, psi, phi, m);
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c) {
                double dot = 0;
                // Row r dotted with row c, so the check asserts orthonormal rows (m times its
                // transpose is the identity).
                for (int k = 0; k < 3; ++k) dot += m[3 * r + k] * m[3 * c + k];
                EXPECT_NEAR(dot, r == c ? 1.0 : 0.0, kRounding);
            }
        // Cofactor expansion along the first row; -1 rather than +1 marks a reflection, which
        // matches the zero-angle matrix that swaps and negates X and Y.
        const double det = m[0] * (m[4] * m[8] - m[5] * m[7]) - m[1] * (m[3] * m[8] - m[5] * m[6]) +
                           m[2] * (m[3] * m[7] - m[4] * m[6]);
        EXPECT_NEAR(det, -1.0, kRounding);
    }
}

TEST_F(DutyCycleTest, EulerMatrixOfTheNamedAngles)
{
    struct Row {
        double theta, psi, phi;
        double m[9];
        double tolerance;  // 0: exactly
    };
    // clang-format off
    const Row rows[] = {
        {.theta = 0, .psi = 0, .phi = 0, .m = {0, -1, 0, -1, 0, 0, 0, 0, 1}, .tolerance = 0},
        {.theta = 90, .psi = 90, .phi = 90, .m = {0, 0, 1, -1, 0, 0, 0, 1, 0}, .tolerance = 0},
        {.theta = 30, .psi = 45, .phi = 60,
         .m = {0.435596, -0.789149, 0.433013, -0.659740, 0.047367, 0.75, 0.612372, 0.612372, 0.5},
         .tolerance = 1e-6},
    };
    // clang-format on
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.theta << " " << r.psi << " " << r.phi);
        double m[9];
        eulerMatrix(r.theta, r.psi, r.phi, m);
        for (int i = 0; i < 9; ++i) {
            // Rows of 0 and 1 entries must match bit for bit; the 30/45/60 row is given to six
            // decimals only.
            if (r.tolerance == 0)
                EXPECT_EQ(m[i], r.m[i]) << i;
            else
                EXPECT_NEAR(m[i], r.m[i], r.tolerance) << i;
        }
    }
}

TEST_F(DutyCycleTest, AxisSumDoesNotDependOnTheOrientation)
{
    // Three different waveforms of one length, with scales: the rotation keeps the length of every
    // logical vector, so the sum over X, Y, Z is that of the logical samples.
    const GenericGradient a = generic({0.5, 1.0, 1.5, 1.0, 0.5});
    // A phase-encode record and a slice-select record sit beside the generic one, so mixed kinds
    // feed one sum.
    const GenericGradient b = generic({-1.0, 2.0, 0.0, 3.0, -0.25}, TYPE_PHASE);
    SliceSelectGradient c;
    c.type = TYPE_SLICE_SELECT;
    c.dataPoints = {4.0, -4.0, 2.0, 0.0, 1.0};
    c.numPoints = 5;
    // A negative scale must count like a positive one, because only the square reaches the sum.
    const double s1 = 1.0, s2 = -0.5, s3 = 0.75;
    // The expectation applies each record's scale to its own samples and sums the squares in
    // logical space, with no rotation at all.
    double expected = 0;
    for (int i = 0; i < 5; ++i)
        expected += perSample(s1 * a.dataPoints[i]) + perSample(s2 * b.dataPoints[i]) +
                    perSample(s3 * c.dataPoints[i]);

    std::mt19937 random(7);
    std::uniform_real_distribution<double> angle(0.0, 360.0);
    for (int n = 0; n < 50; ++n) {
        double ms[3] = {0, 0, 0};
        dutyCycleWithEulerAngles(&a, &b, &c, s1, s2, s3, angle(random), angle(random),
                                 angle(random), kGmax, ms);
        // The tolerance is relative because the sum is in the tens of units.
        EXPECT_NEAR(sum3(ms), expected, kRounding * expected);
    }
    // All three records hold 5 points, so no point-count report is expected.
    EXPECT_TRUE(reportedCodes(output().text()).empty());
    // The angles' own matrix: the main one is not touched.
    for (double m : mainRotationMatrix) EXPECT_EQ(m, 0.0);
}

TEST_F(DutyCycleTest, ConstantGradientOfEveryKind)
{
    // N samples of g, whatever the record's kind and resolution: N (g c / gmax)^2 4e-6 over the
    // axes in one position, three times that in all three.
    const double g = 2.5;
    const int n = 40;
    const std::vector<double> samples(n, g);
    GenericGradient gen = generic(samples), ref = generic(samples, TYPE_REFOCUS);
    SliceSelectGradient slice;
    slice.type = TYPE_SLICE_SELECT;
    ReadoutGradient readout;
    readout.type = TYPE_READOUT;
    FlowcompGradient flow;
    flow.type = TYPE_FLOWCOMP;
    auto fill = [&](auto& r) {
        r.dataPoints = samples;
        r.numPoints = n;
        r.resolution = 2e-5;
    };
    fill(slice);
    fill(readout);
    fill(flow);
    const GradientHead* records[] = {&gen, &ref, &slice, &readout, &flow};
    // Without this call dutyCycle adds nothing, as the next test shows.
    init_duty_cycle();  // psi, phi, theta 0
    for (const GradientHead* r : records) {
        SCOPED_TRACE(r->type);
        double one[3] = {0, 0, 0}, all[3] = {0, 0, 0};
        // Only the first axis gets a record, so one axis carries all n samples.
        dutyCycle(r, nullptr, nullptr, 1, 1, 1, kGmax, one);
        // The same record on all three logical axes triples the sum.
        dutyCycle(r, r, r, 1, 1, 1, kGmax, all);
        EXPECT_NEAR(sum3(one), n * perSample(g), kRounding * n * perSample(g));
        EXPECT_NEAR(sum3(all), 3 * n * perSample(g), kRounding * n * perSample(g));
        // Angles 0: logical 1 and 2 land, negated, on Y and X; each axis carries one whole.
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(all[k], n * perSample(g), kIdentity);
    }
    EXPECT_TRUE(reportedCodes(output().text()).empty());
}

TEST_F(DutyCycleTest, BeforeInitialisationNothingIsAdded)
{
    // 25 samples at full gmax, each adding 300^2 * 4e-6 = 0.36 on the axis that carries it.
    const GenericGradient crusher = generic(std::vector<double>(25, kGmax));
    double ms[3] = {1, 2, 3};
    // Starting from 1, 2, 3 rather than zeros shows that nothing, not even a reset, happens before
    // initialisation.
    dutyCycle(&crusher, &crusher, &crusher, 1, 1, 1, kGmax, ms);
    EXPECT_EQ(ms[0], 1);
    EXPECT_EQ(ms[1], 2);
    EXPECT_EQ(ms[2], 3);
    // After initialisation the sums restart and build on what they hold.
    init_duty_cycle();
    // Two calls on the global sums must add up: with zero angles each axis carries one record
    // whole, so each gets 2 * 25 * 0.36 = 18.
    dutyCycle(&crusher, &crusher, &crusher, 1, 1, 1, kGmax, msCurrents);
    dutyCycle(&crusher, &crusher, &crusher, 1, 1, 1, kGmax, msCurrents);
    for (double m : msCurrents) EXPECT_NEAR(m, 2 * 25 * kCurrent * kCurrent * 4e-6, kIdentity);
}

TEST_F(DutyCycleTest, PointCountRulesAndTheirReports)
{
    // Record of 4 points at 1 G/cm, a shorter one of 2 at 2 G/cm, a longer one of 6, and records
    // without samples.
    const GenericGradient four = generic({1, 1, 1, 1});
    const GenericGradient two = generic({2, 2});
    const GenericGradient six = generic(std::vector<double>(6, 1.0));
    // The null kind and the unknown kind 9 are both passed over, so the 100-point record after
    // them sets the count.
    GenericGradient null = generic({5, 5, 5, 5}, TYPE_NULL);
    GenericGradient unknown = generic({5, 5, 5, 5}, 9);
    GenericGradient hollow = generic({});  // claims 4 points, holds none
    hollow.numPoints = 4;
    const GenericGradient hundred = generic(std::vector<double>(100, 1.0));
    struct Row {
        const char* what;
        // c defaults to null so that most rows name only two records.
        const GradientHead *a, *b, *c = nullptr;
        std::vector<Err> codes = {};
        double sum;  // over the axes, in units of perSample(1)
    };
    // clang-format off
    const Row rows[] = {
        {.what = "none", .a = nullptr, .b = nullptr, .codes = {Err::NoWaveforms}, .sum = 0},
        {.what = "only the third", .a = nullptr, .b = nullptr, .c = &four, .sum = 4},
        {.what = "null kind first, then 100 points", .a = &null, .b = &hundred, .sum = 100},
        {.what = "unknown type first, then 100", .a = &unknown, .b = &hundred, .sum = 100},
        {.what = "equal counts", .a = &four, .b = &four, .c = &four, .sum = 12},
        {.what = "second shorter: its missing samples count 0", .a = &four, .b = &two,
         .codes = {Err::UnequalDurations}, .sum = 4 + 2 * 4},
        {.what = "second longer: the first's count holds", .a = &four, .b = &six,
         .codes = {Err::UnequalDurations}, .sum = 8},
        {.what = "second and third differ", .a = &four, .b = &two, .c = &six,
         .codes = {Err::UnequalDurations, Err::UnequalDurations}, .sum = 4 + 8 + 4},
        {.what = "null kind after the count was set", .a = &four, .b = &null,
         .codes = {Err::UnequalDurations}, .sum = 4},
        {.what = "a count without samples", .a = &four, .b = &hollow, .sum = 4},
        {.what = "the count-setting record without samples", .a = &hollow, .b = &four, .sum = 4},
    };
    // clang-format on
    double identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    // The identity matrix keeps every logical record on its own axis, so each row's sum is just
    // the sum of the squared samples.
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        // Cleared per row so each row's reported codes stand alone.
        output().clear();
        double ms[3] = {0, 0, 0};
        dutyCycleWithEulerMatrix(r.a, r.b, r.c, 1, 1, 1, identity, kGmax, ms);
        EXPECT_EQ(reportedCodes(output().text()), codes(r.codes));
        EXPECT_NEAR(sum3(ms), r.sum * perSample(1), kRounding);
    }
}

TEST_F(DutyCycleTest, ReportsNameTheFunctionOfTheBuild)
{
    double ms[3] = {0, 0, 0};
    const GenericGradient a = generic({1, 1}), b = generic({1});
    {
        // Inside the Timing build scope the report names the file orvDutyCycle and the function
        // t_dutyCycleWithEulerMatrix.
        BuildScope timing(Build::Timing);
        dutyCycleWithEulerMatrix(&a, &b, nullptr, 1, 1, 1, mainRotationMatrix, kGmax, ms);
    }
    const std::string text = output().text();
    EXPECT_NE(text.find("Gradient durations not equal."), std::string::npos) << text;
    EXPECT_NE(text.find("File:      orvDutyCycle\nFunction:  t_dutyCycleWithEulerMatrix\n"),
              std::string::npos)
        << text;
    // With orvabort 2 the report ends the run.
    orvabort = 2;
    // Three null records raise the no-waveforms report, which under orvabort 2 throws.
    EXPECT_THROW(dutyCycle(nullptr, nullptr, nullptr, 1, 1, 1, kGmax, ms), host::RunAborted);
}

TEST_F(DutyCycleTest, EvaluationAgainstTheCoilLimits)
{
    // Row 1 worked: X needs sqrt(4e-4 / 0.1) = 0.0632 against 0.05, so the shortest time is 4e-4 /
    // 0.05^2 = 0.16. Row 4: Y needs 8 / 2^2 = 2.0 against X's 0.5 / 1 = 0.5, so the larger one is
    // returned. When no limit is passed, the given time comes back.
    struct Row {
        const char* what;
        double limits[3];
        double ms[3];
        double time;
        double result;
        bool exceeded;
    };
    // clang-format off
    const Row rows[] = {
        {.what = "X above its limit: the shortest time", .limits = {0.05, 1, 1}, .ms = {4e-4, 0, 0},
         .time = 0.1, .result = 0.16, .exceeded = true},
        {.what = "exactly at the limits", .limits = {2, 3, 0.5}, .ms = {1, 2.25, 0.0625},
         .time = 0.25, .result = 0.25, .exceeded = false},
        {.what = "below", .limits = {2, 3, 0.5}, .ms = {0.5, 1, 0.01}, .time = 0.25, .result = 0.25,
         .exceeded = false},
        {.what = "the largest need of two axes", .limits = {1, 2, 1}, .ms = {0.5, 8, 0.1},
         .time = 0.25, .result = 2.0, .exceeded = true},
    };
    // clang-format on
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        output().clear();
        // The limits are written straight into the host globals for each row.
        for (int k = 0; k < 3; ++k) host::coilLimits[k] = r.limits[k];
        // Pre-filled with -1 so the test sees that every entry is written.
        double rms[3] = {-1, -1, -1};
        EXPECT_DOUBLE_EQ(calcDutyCycle(r.ms, r.time, rms), r.result);
        for (int k = 0; k < 3; ++k) EXPECT_DOUBLE_EQ(rms[k], std::sqrt(r.ms[k] / r.time));
        // Code 70 is reported only above a limit; a row exactly at its limits reports nothing.
        const std::vector<int> codes = r.exceeded ? std::vector<int>{70} : std::vector<int>{};
        EXPECT_EQ(reportedCodes(output().text()), codes);
    }
    // The globals' form.
    host::coilLimits[0] = 0.05;
    // The global form reads msCurrents and host::coilLimits and writes rmsCurrents; sqrt(4e-4 /
    // 0.1) = 0.0632455532.
    msCurrents[0] = 4e-4;
    EXPECT_DOUBLE_EQ(calc_duty_cycle(0.1), 0.16);
    EXPECT_NEAR(rmsCurrents[0], 0.0632455532, kIdentity);
}

TEST_F(DutyCycleTest, DivisorsNotAboveZeroEndTheRun)
{
    const GenericGradient g = generic({1, 1});
    double ms[3] = {0, 0, 0};
    // Initialised first so that dutyCycle gets as far as its gmax and coil-current checks.
    init_duty_cycle();
    struct Row {
        const char* what;
        void (*prepare)();
        bool evaluate;
        double gmax, time;
        const char* message;
    };
    // clang-format off
    const Row rows[] = {
        {.what = "gmax 0", .prepare = [] {}, .evaluate = false, .gmax = 0.0, .time = 1,
         .message = "ERROR: gmax (0 G/cm) must be above 0\n"},
        {.what = "gmax negative", .prepare = [] {}, .evaluate = false, .gmax = -4.0, .time = 1,
         .message = "ERROR: gmax (-4 G/cm) must be above 0\n"},
        {.what = "no coil current", .prepare = [] { host::coilLimits[3] = 0; }, .evaluate = false,
         .gmax = kGmax, .time = 1,
         .message = "ERROR: coilLimits[3] (0, the coil current at full gradient strength) must be "
                    "above 0\n"},
        {.what = "averaging time 0", .prepare = [] {}, .evaluate = true, .gmax = kGmax, .time = 0.0,
         .message = "ERROR: the averaging time (0 s) must be above 0\n"},
        {.what = "no Y limit", .prepare = [] { host::coilLimits[1] = 0; }, .evaluate = true,
         .gmax = kGmax, .time = 1,
         .message = "ERROR: coilLimits[1] (0, the RMS current limit of the Y coil) must be above "
                    "0\n"},
    };
    // clang-format on
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        host::beginElement(1);  // the coil figures afresh
        // Each row zeroes one host value after beginElement has restored the figures, so one row's
        // change does not leak into the next.
        r.prepare();
        double rms[3];
        // abortMessage returns what the aborting call printed, which covers both the dutyCycle and
        // the calcDutyCycle paths.
        EXPECT_EQ(abortMessage([&] {
                      if (r.evaluate)
                          calcDutyCycle(ms, r.time, rms);
                      else
                          dutyCycle(&g, &g, &g, 1, 1, 1, r.gmax, ms);
                  }),
                  r.message);
    }
    // Every abort happens before anything is added, so the shared sums stay zero.
    for (double m : ms) EXPECT_EQ(m, 0.0);
}

TEST_F(DutyCycleTest, HelpersOfOneVectorAndOneSample)
{
    double m[9];
    eulerMatrix(30, 45, 60, m);
    double x, y, z;
    // eulerRotate multiplies the matrix rows by the vector (1, 2, -3).
    eulerRotate(1.0, 2.0, -3.0, m, x, y, z);
    EXPECT_DOUBLE_EQ(x, m[0] * 1 + m[1] * 2 - m[2] * 3);
    EXPECT_DOUBLE_EQ(y, m[3] * 1 + m[4] * 2 - m[5] * 3);
    EXPECT_DOUBLE_EQ(z, m[6] * 1 + m[7] * 2 - m[8] * 3);
    // A rotation or reflection keeps the length, and 1 + 4 + 9 = 14.
    EXPECT_NEAR(x * x + y * y + z * z, 14.0, kRounding);
    // 2/4 of 300 is 150 A, so one sample weighs 150^2 * 4e-6 = 0.09.
    EXPECT_DOUBLE_EQ(meanSquareCurrent(2.0, 4.0, 300.0, 4e-6), 150.0 * 150.0 * 4e-6);
}

}  // namespace
}  // namespace orv::test
