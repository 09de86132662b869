// Butterfly crushers: the section solvers, the whole calculation, its shape file and its dump.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "base/error.h"
#include "base/state.h"
#include "engine/butterfly.h"
#include "engine/primitive.h"
#include "engine/shapefile.h"
#include "host/standin.h"
#include "support/grd_fixture.h"
#include "support/support.h"

namespace {

using orv::ButterflyGradient;
using orv::Err;
using orv::test::decodeGrd;
using orv::test::Grd;
using orv::test::kExact;
using orv::test::kIdentity;
using orv::test::kRounding;
// Marks an expected value that is not checked; expectNear returns at once on it.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// Scales microseconds to seconds in the tables below.
constexpr double us = 1e-6;
// A section's moment (G·s/cm, up to a few 1e-3) as its solver and sampling leave it, against the
// one asked for; a moment of order 1e-5, equal but for its last bits.
constexpr double kSectionMoment = 1e-14;
// Serves as the tolerance for the first moment m1 in the section test and for the slice-select
// moment that mode 2 keeps.
constexpr double kSmallMoment = 1e-17;

// Moments of the piecewise-linear waveform through `start` and samples[first, first+n), on the
// raster `dt`, computed independently of the library (exact integrals of each linear step).
void linearMoments(const std::vector<double>& s, std::size_t first, std::size_t n, double start,
                   double dt, double& m0, double& m1)
{
    // m0 sums each linear step as a trapezoid; m1 integrates t·g(t) exactly, with t measured from
    // the start of sample `first`. A single step from 0 to 1 over dt gives m0 = dt/2 and m1 =
    // dt²/3. Callers whose section starts later must shift m1 by m0 times that start.
    m0 = m1 = 0.0;
    // The level held before the first sample: 0 for the waveform's start, ssamp for the sections
    // after a crusher.
    double prev = start;
    for (std::size_t i = 0; i < n; ++i) {
        const double v = s[first + i];
        const double ta = static_cast<double>(i) * dt, tb = ta + dt;
        const double slope = (v - prev) / dt;
        m0 += (prev + v) / 2.0 * dt;
        // integral of (prev + slope*(t - ta)) * t over [ta, tb]
        m1 += prev * (tb * tb - ta * ta) / 2.0 +
              slope * ((tb * tb * tb - ta * ta * ta) / 3.0 - ta * (tb * tb - ta * ta) / 2.0);
        prev = v;
    }
}

// Gives every test a slew limit S = 5 / 250e-6 = 20000 (G/cm)/s and no rollout, so ramp lengths in
// the tables follow from level / S rounded up to the 4 us raster. Tests that read the printed
// report set orvabort to 1 themselves.
class ButterflyTest : public orv::test::ShapeLibTest {
protected:
    void SetUp() override
    {
        ShapeLibTest::SetUp();
        host::setParameter("rollout", 0.0);
        host::gmax = 5.0;      // G
        host::trise = 250e-6;  // S = gmax/trise = 20000 (G/cm)/s
        orv::orvabort = 0;
    }
    ButterflyGradient fresh()
    {
        // A record ready for calcButterfly, with the slice-select level 0.5 that most solver rows
        // assume.
        ButterflyGradient r;
        orv::initButterfly(r);
        r.ssamp = 0.5;
        return r;
    }
};

// ---------------------------------------------------------------------------------------------
// Section solvers: the worked cases (S 20000, R 4 us, G 5, ss 0.5 unless a row gives another) and
// requests the section cannot meet, which are refused with a code and leave no NaN behind.

struct SolverCase {
    const char* what;
    // Picks the solver in the switch below: 0 and 4 compute the moment, 1 and 5 the level, 2 and 3
    // the duration from the moment, 6 and 7 the duration with the ramps given.
    int flag;
    double A = 0, M = 0, T = 0, outer = 0,
           inner = 0;  // inputs (outer/inner: the given ramps, flags 4 to 7)
    double ss = 0.5;
    // Checked against the plateau primitive's error, not the record's; anything other than None
    // also expects orverror to be 1.
    Err error = Err::None;  // expected section error
    // Expected results; NaN: not checked.
    double expA = kNaN, expM = kNaN, expT = kNaN, expOuter = kNaN, expP = kNaN, expInner = kNaN;
};

// clang-format off
const SolverCase kSolverCases[] = {
    {.what = "flag 0", .flag = 0, .A = 2, .T = 1e-3,
     .expA = 2, .expT = 1e-3, .expOuter = 100 * us, .expP = 824 * us, .expInner = 76 * us},
    {.what = "flag 0 ramps longer than T", .flag = 0, .A = 2, .T = 160 * us,
     .error = Err::SlewRate, .expP = -16 * us},
    {.what = "flag 0 off raster", .flag = 0, .A = 2, .T = 1.002e-3, .error = Err::Granularity},
    {.what = "flag 0 T 0 keeps everything", .flag = 0, .A = 2, .outer = 12 * us, .inner = 8 * us,
     .expA = 2, .expT = 0, .expOuter = 12 * us, .expP = 0, .expInner = 8 * us},
    {.what = "flag 1", .flag = 1, .M = 1e-3, .T = 1e-3,
     .expA = 1.034375, .expT = 1e-3, .expOuter = 52 * us, .expP = 920 * us, .expInner = 28 * us},
    {.what = "flag 3 triangle", .flag = 3, .M = 1e-4,
     .expA = 1.3181818181818181, .expT = 132 * us, .expOuter = 80 * us, .expP = 0,
     .expInner = 52 * us},
    {.what = "flag 3 above Mmax", .flag = 3, .M = 3e-3,
     .expA = 4.9712837837837838, .expT = 832 * us, .expOuter = 252 * us, .expP = 352 * us,
     .expInner = 228 * us},
    {.what = "flag 2 small moment lowers level", .flag = 2, .A = 2, .M = 5e-5,
     .expA = 0.18902439024390244, .expT = 252 * us, .expOuter = 100 * us, .expP = 76 * us,
     .expInner = 76 * us},
    {.what = "flag 4", .flag = 4, .A = 2, .T = 1e-3, .outer = 100 * us, .inner = 80 * us,
     .expA = 2, .expM = 1.84e-3, .expT = 1e-3, .expOuter = 100 * us, .expP = 820 * us,
     .expInner = 80 * us},
    {.what = "flag 5", .flag = 5, .M = 1e-3, .T = 1e-3, .outer = 100 * us, .inner = 80 * us,
     .expA = 1.0769230769230769, .expM = 1e-3, .expT = 1e-3, .expOuter = 100 * us, .expP = 820 * us,
     .expInner = 80 * us},
    {.what = "flag 5 ramps longer than T", .flag = 5, .M = 1e-3, .T = 160 * us, .outer = 100 * us,
     .inner = 80 * us, .error = Err::CrusherTooShort, .expP = -20 * us},
    {.what = "flag 6 moment below the ramps", .flag = 6, .A = 5, .M = 5e-4, .outer = 250 * us,
     .inner = 230 * us, .error = Err::InvalidResult},
    {.what = "flag 7 falls back to the ramps", .flag = 7, .M = 5e-4, .outer = 250 * us,
     .inner = 230 * us, .expA = 1.84375, .expT = 480 * us, .expOuter = 250 * us, .expP = 0,
     .expInner = 230 * us},
    {.what = "flag 7 negative moment starts from +G", .flag = 7, .M = -5e-4, .outer = 250 * us,
     .inner = 230 * us, .expA = (-1e-3 - 0.5 * 230 * us) / (480 * us), .expT = 480 * us, .expP = 0},
    // A slice-select level of exactly 0.
    {.what = "flag 0 accepts ss 0", .flag = 0, .A = 2, .T = 1e-3, .ss = 0,
     .expA = 2, .expT = 1e-3, .expOuter = 100 * us, .expP = 800 * us, .expInner = 100 * us},
    {.what = "flag 1 ss 0", .flag = 1, .M = 1e-3, .T = 1e-3, .ss = 0,
     .error = Err::SliceAmplitudeMissing},
    {.what = "flag 2 ss 0", .flag = 2, .A = 2, .M = 1e-3, .ss = 0,
     .error = Err::SliceAmplitudeMissing},
    {.what = "flag 3 ss 0", .flag = 3, .M = 1e-3, .ss = 0, .error = Err::SliceAmplitudeMissing},
    {.what = "flag 4 accepts ss 0", .flag = 4, .A = 2, .T = 1e-3, .outer = 100 * us,
     .inner = 80 * us, .ss = 0,
     .expA = 2, .expM = 1.82e-3, .expT = 1e-3, .expP = 820 * us},
    {.what = "flag 5 ss 0", .flag = 5, .M = 1e-3, .T = 1e-3, .outer = 100 * us, .inner = 80 * us,
     .ss = 0, .error = Err::SliceAmplitudeMissing},
    {.what = "flag 6 ss 0", .flag = 6, .A = 2, .M = 1e-3, .outer = 100 * us, .inner = 80 * us,
     .ss = 0, .error = Err::SliceAmplitudeMissing},
    {.what = "flag 7 ss 0", .flag = 7, .M = 1e-3, .outer = 100 * us, .inner = 80 * us, .ss = 0,
     .error = Err::SliceAmplitudeMissing},
    // No real level, a zero level, or no ramps or plateau to carry the moment.
    {.what = "flag 3 estimate without real root", .flag = 3, .M = 1e-6, .error = Err::NoSolution},
    {.what = "flag 3 lengthening cannot reach the moment", .flag = 3, .M = 3e-4, .ss = -3.0,
     .error = Err::NoSolution},
    {.what = "flag 2 level 0", .flag = 2, .M = 1e-3, .error = Err::InvalidInput},
    {.what = "flag 6 level 0", .flag = 6, .M = 1e-3, .outer = 100 * us, .inner = 80 * us,
     .error = Err::InvalidInput},
    {.what = "flag 1 T*S equal to ss", .flag = 1, .M = 1e-3, .T = 25 * us,
     .error = Err::NoSolution},
    {.what = "flag 5 no duration and no ramps", .flag = 5, .M = 1e-3,
     .error = Err::InvalidDuration, .expP = 0},
    {.what = "flag 5 outer ramp of no length", .flag = 5, .M = 1e-3, .T = 1e-3, .inner = 80 * us,
     .error = Err::NoSolution, .expP = 920 * us},
    {.what = "flag 6 zero ramps and plateau", .flag = 6, .A = 2, .error = Err::InvalidRampTime},
    {.what = "flag 7 zero ramps and plateau", .flag = 7, .error = Err::InvalidRampTime},
    {.what = "flag 7 zero ramps, negative moment", .flag = 7, .M = -1e-4,
     .error = Err::InvalidRampTime},
    // The first estimate is refused (it stays stored, no ramp is worked out), not only the final
    // level.
    {.what = "flag 1 level below -G", .flag = 1, .M = -1e-2, .T = 1e-3,
     .error = Err::CrusherTooLarge, .expA = (-1e-2 * 20000 - 0.125) / (1e-3 * 20000 - 0.5),
     .expT = 1e-3, .expOuter = 0, .expP = 0, .expInner = 0},
    {.what = "flag 5 level below -G", .flag = 5, .M = -1e-2, .T = 1e-3, .outer = 100 * us,
     .inner = 80 * us, .error = Err::CrusherTooLarge},
};
// clang-format on

void expectNear(double expected, double actual, const char* field, const char* what)
{
    // A NaN expectation means the field is not checked for that row. Any other value is compared
    // with an absolute part plus a part that grows with its size.
    if (std::isnan(expected)) return;
    EXPECT_NEAR(expected, actual, kRounding + kIdentity * std::fabs(expected))
        << what << ": " << field;
}

TEST_F(ButterflyTest, SolverCasesOnBothCrushers)
{
    // Each row runs once as crusher 1 and once as crusher 2. For flag 0 with A 2 and T 1 ms: the
    // outer ramp is 2 / 20000 = 100 us, and the inner ramp is (2 − 0.5) / 20000 = 75 us, rounded
    // up to 76 us. That leaves a plateau of 1000 − 100 − 76 = 824 us. With T 160 us the same ramps
    // leave −16 us, which is refused as SlewRate.
    for (int crusher : {1, 2}) {
        for (const SolverCase& c : kSolverCases) {
            ButterflyGradient r = fresh();
            r.ssamp = c.ss;
            // The references pick the section's fields: crusher 1 uses ramp1 outside, crusher1 as
            // plateau and ramp2 inside. Crusher 2 mirrors this with ramp4, crusher2 and ramp3.
            // Both inner ramps touch the slice-select level.
            double& A = crusher == 1 ? r.cr1amp : r.cr2amp;
            double& M = crusher == 1 ? r.cr1m0 : r.cr2m0;
            double& T = crusher == 1 ? r.cr1TotalDuration : r.cr2TotalDuration;
            int& flag = crusher == 1 ? r.cr1calcFlag : r.cr2calcFlag;
            orv::PrimitiveGradient& outer = crusher == 1 ? r.ramp1 : r.ramp4;
            orv::PrimitiveGradient& plateau = crusher == 1 ? r.crusher1 : r.crusher2;
            orv::PrimitiveGradient& inner = crusher == 1 ? r.ramp2 : r.ramp3;
            A = c.A;
            M = c.M;
            T = c.T;
            flag = c.flag;
            outer.duration = c.outer;
            inner.duration = c.inner;
            switch (c.flag) {
            // Flag 1 first estimates A = (M·S − ss²/2) / (T·S − ss). Its row with T 25 us makes
            // T·S equal ss, so the denominator is 0, which gives NoSolution. With M −1e-2 the
            // estimate falls below −G; it is refused but stays stored.
            case 0: orv::momentFromDurationAmplitudeButterfly(r, crusher); break;
            case 1: orv::amplitudeFromMomentDurationButterfly(r, crusher); break;
            case 2:
            case 3: orv::durationFromMomentButterfly(r, crusher); break;
            case 4: orv::momentFromDurationAmplitudeRampButterfly(r, crusher); break;
            case 5: orv::amplitudeFromMomentDurationRampButterfly(r, crusher); break;
            // Flags 6 and 7 both land here. With ramps given and no plateau, the moment is
            // A·outer/2 + (A + ss)·inner/2. For M 5e-4, outer 250 us and inner 230 us this gives A
            // = (2M − ss·inner) / (outer + inner) = 1.84375 over 480 us.
            default: orv::durationFromMomentRampButterfly(r, crusher); break;
            }
            SCOPED_TRACE(::testing::Message() << "crusher " << crusher);
            EXPECT_EQ(orv::code(c.error), plateau.error) << c.what;
            EXPECT_EQ(c.error != Err::None ? 1 : 0, orv::orverror) << c.what;
            // A solver writes only to its own crusher's fields and its plateau's error; the
            // record's error and the other crusher are left at 0.
            EXPECT_EQ(0, r.error) << c.what << ": the solver touches only its own section";
            EXPECT_EQ(0, (crusher == 1 ? r.crusher2 : r.crusher1).error) << c.what;
            expectNear(c.expA, A, "level", c.what);
            expectNear(c.expM, M, "moment", c.what);
            expectNear(c.expT, T, "duration", c.what);
            expectNear(c.expOuter, outer.duration, "outer ramp", c.what);
            expectNear(c.expP, plateau.duration, "plateau", c.what);
            expectNear(c.expInner, inner.duration, "inner ramp", c.what);
            for (double v : {A, M, T, outer.duration, plateau.duration, inner.duration})
                EXPECT_TRUE(std::isfinite(v))
                    << c.what << ": no NaN or infinity is left in the section";
            // orverror stays set across calls, so it is cleared before the next row.
            orv::orverror = 0;
        }
    }
}

TEST_F(ButterflyTest, SolverWithUnknownCrusherNumberChangesNothing)
{
    orv::orvabort = 1;
    // Any crusher number other than 1 or 2 leaves both sections untouched. It sets orverror and
    // prints one report, code 4, naming the solver that was called.
    for (int number : {0, 3, -1}) {
        ButterflyGradient r = fresh();
        r.cr1m0 = r.cr2m0 = 1e-3;
        r.cr1TotalDuration = r.cr2TotalDuration = 1e-3;
        orv::amplitudeFromMomentDurationButterfly(r, number);
        EXPECT_EQ(0, r.crusher1.error);
        EXPECT_EQ(0, r.crusher2.error);
        EXPECT_EQ(0.0, r.cr1amp);
        EXPECT_EQ(0.0, r.cr2amp);
        EXPECT_EQ(1, orv::orverror);
        const std::string out = output().take();
        EXPECT_EQ(std::vector<int>{4}, orv::test::reportedCodes(out)) << out;
        EXPECT_NE(std::string::npos, out.find("Function:  amplitudeFromMomentDurationButterfly\n"))
            << out;
    }
}

// Each public solver's report names that solver.
TEST_F(ButterflyTest, EverySolverReportsUnderItsOwnName)
{
    orv::orvabort = 1;
    // Each public solver paired with the name its report must carry; crusher number 3 makes every
    // one of them report code 4.
    const std::pair<void (*)(ButterflyGradient&, std::int32_t), const char*> solvers[] = {
        {orv::momentFromDurationAmplitudeButterfly, "momentFromDurationAmplitudeButterfly"},
        {orv::amplitudeFromMomentDurationButterfly, "amplitudeFromMomentDurationButterfly"},
        {orv::durationFromMomentButterfly, "durationFromMomentButterfly"},
        {orv::momentFromDurationAmplitudeRampButterfly, "momentFromDurationAmplitudeRampButterfly"},
        {orv::amplitudeFromMomentDurationRampButterfly, "amplitudeFromMomentDurationRampButterfly"},
        {orv::durationFromMomentRampButterfly, "durationFromMomentRampButterfly"},
    };
    for (const auto& [solve, name] : solvers) {
        ButterflyGradient r = fresh();
        solve(r, 3);
        const std::string out = output().take();
        EXPECT_NE(std::string::npos, out.find(std::string("Function:  ") + name + "\n")) << out;
        EXPECT_EQ(std::vector<int>{4}, orv::test::reportedCodes(out)) << name;
    }
}

TEST_F(ButterflyTest, ClosedFormsAgreeWithEachOtherAndWithASampledSection)
{
    // Solves the level from ramps, plateau, moment and ss: A = (M − ss·inner/2) / (outer/2 +
    // plateau + inner/2) = (1762.5 − 19) / 912 G = 1.9117. The ideal moment for T 1 ms, A 2 uses
    // the unrounded 100 and 75 us ramps: 100 + 1650 + 93.75 = 1843.75 G·us.
    EXPECT_NEAR(1.9117324561403508,
                orv::adjustCrusherAmplitude(100e-6, 824e-6, 76e-6, 1.7625e-3, 0.5), kRounding);
    EXPECT_NEAR(1.84375e-3, orv::crusherIdealMoment(1e-3, 2, 20000, 0.5), kExact);

    // Ramps of 120 and 100 us lie on the raster at the slew limit for level 2.4 and ss 0.4: the
    // ideal moment is then the sampled section's, and adjustCrusherAmplitude inverts it.
    const double ideal = orv::crusherIdealMoment(1e-3, 2.4, 20000, 0.4);
    EXPECT_NEAR(2.4, orv::adjustCrusherAmplitude(120e-6, 780e-6, 100e-6, ideal, 0.4), kRounding);
    ButterflyGradient r = fresh();
    r.ssamp = 0.4;
    // Flag 4 on both crushers with ramps of exactly 2.4 / 20000 = 120 us and (2.4 − 0.4) / 20000 =
    // 100 us. No rounding happens, so the sampled moments must match the ideal one.
    r.ssTotalDuration = 400e-6;
    r.cr1calcFlag = r.cr2calcFlag = 4;
    r.cr1amp = r.cr2amp = 2.4;
    r.cr1TotalDuration = r.cr2TotalDuration = 1e-3;
    r.ramp1.duration = r.ramp4.duration = 120e-6;
    r.ramp2.duration = r.ramp3.duration = 100e-6;
    r.writeToDiskFlag = 0;
    orv::calcButterfly(r);
    ASSERT_EQ(0, r.error);
    EXPECT_NEAR(ideal, r.cr1m0, kExact);
    EXPECT_NEAR(ideal, r.cr2m0, kExact);
}

// ---------------------------------------------------------------------------------------------
// The whole calculation: identities over every crusher flag and slice-select mode.

struct ButterflyCase {
    const char* what;
    int ssMode;
    double ssamp = 0, ssm0 = 0, ssT = 0;
    int flag1;
    double A1 = 0, M1 = 0, T1 = 0, outer1 = 0, inner1 = 0;
    int flag2;
    double A2 = 0, M2 = 0, T2 = 0, outer2 = 0, inner2 = 0;
};

// clang-format off
const ButterflyCase kButterflies[] = {
    {.what = "0/0", .ssMode = 0, .ssamp = 0.5, .ssT = 2e-3,
     .flag1 = 0, .A1 = 2, .T1 = 1e-3,
     .flag2 = 0, .A2 = -1.5, .T2 = 800 * us},
    {.what = "1/1", .ssMode = 0, .ssamp = 0.5, .ssT = 2e-3,
     .flag1 = 1, .M1 = 1e-3, .T1 = 1e-3,
     .flag2 = 1, .M2 = -8e-4, .T2 = 1e-3},
    {.what = "2/3", .ssMode = 0, .ssamp = 0.5, .ssT = 2e-3,
     .flag1 = 2, .A1 = 2, .M1 = 1.2e-3,
     .flag2 = 3, .M2 = 3e-3},
    {.what = "3 triangle/3 triangle", .ssMode = 1, .ssm0 = 1e-3, .ssT = 2e-3,
     .flag1 = 3, .M1 = 1e-4,
     .flag2 = 3, .M2 = 1.2e-4},
    {.what = "4/5", .ssMode = 0, .ssamp = 0.5, .ssT = 2e-3,
     .flag1 = 4, .A1 = 2, .T1 = 1e-3, .outer1 = 100 * us, .inner1 = 80 * us,
     .flag2 = 5, .M2 = 1e-3, .T2 = 1e-3, .outer2 = 100 * us, .inner2 = 80 * us},
    {.what = "6/7", .ssMode = 2, .ssamp = 0.3, .ssm0 = 1e-5,
     .flag1 = 6, .A1 = 3, .M1 = 1e-3, .outer1 = 160 * us, .inner1 = 140 * us,
     .flag2 = 7, .M2 = 5e-4, .outer2 = 252 * us, .inner2 = 232 * us},
    {.what = "7 negative/2", .ssMode = 3, .ssm0 = 5e-4,
     .flag1 = 7, .M1 = -1e-5, .outer1 = 240 * us, .inner1 = 480 * us,
     .flag2 = 2, .A2 = -3, .M2 = -1e-3},
    {.what = "5/4 with negative level", .ssMode = 0, .ssamp = 1.0, .ssT = 1e-3,
     .flag1 = 5, .M1 = -4e-4, .T1 = 1e-3, .outer1 = 100 * us, .inner1 = 100 * us,
     .flag2 = 4, .A2 = -1.0, .T2 = 600 * us, .outer2 = 52 * us, .inner2 = 100 * us},
};
// clang-format on

TEST_F(ButterflyTest, SectionsJoinAndCarryTheirMoments)
{
    // The slew limit, 20000 (G/cm)/s, that every rising step is held to below.
    const double S = host::gmax / host::trise;
    for (const ButterflyCase& c : kButterflies) {
        ButterflyGradient r = fresh();
        r.sscalcFlag = c.ssMode;
        r.ssamp = c.ssamp;
        r.ssm0 = c.ssm0;
        r.ssTotalDuration = c.ssT;
        r.cr1calcFlag = c.flag1;
        r.cr1amp = c.A1;
        r.cr1m0 = c.M1;
        r.cr1TotalDuration = c.T1;
        r.ramp1.duration = c.outer1;
        r.ramp2.duration = c.inner1;
        r.cr2calcFlag = c.flag2;
        r.cr2amp = c.A2;
        r.cr2m0 = c.M2;
        r.cr2TotalDuration = c.T2;
        r.ramp4.duration = c.outer2;
        r.ramp3.duration = c.inner2;
        orv::calcButterfly(r);
        ASSERT_EQ(0, r.error) << c.what;

        const double dt = r.resolution;
        const auto n = [](const orv::PrimitiveGradient& s) {
            return static_cast<std::size_t>(s.numPoints);
        };
        // Sample counts in waveform order: crusher 1 (ramp1, plateau, ramp2), slice select, then
        // crusher 2 (ramp3, plateau, ramp4). Together they must account for every sample.
        const std::size_t n1 = n(r.ramp1) + n(r.crusher1) + n(r.ramp2);
        const std::size_t nss = n(r.sliceSelect);
        const std::size_t n2 = n(r.ramp3) + n(r.crusher2) + n(r.ramp4);
        ASSERT_EQ(n1 + nss + n2, r.dataPoints.size()) << c.what;
        ASSERT_EQ(static_cast<std::size_t>(r.numPoints), r.dataPoints.size()) << c.what;
        EXPECT_NEAR(r.cr1TotalDuration, n1 * dt, kRounding) << c.what;
        EXPECT_NEAR(r.ssTotalDuration, nss * dt, kRounding) << c.what;
        EXPECT_NEAR(r.cr2TotalDuration, n2 * dt, kRounding) << c.what;

        // Continuity: each section ends where the next starts, and the waveform ends at 0.
        ASSERT_GT(n1, 0u);
        // Crusher 1 must end at the slice-select level, and so must the slice-select section,
        // because crusher 2 starts from it.
        EXPECT_NEAR(r.ssamp, r.dataPoints[n1 - 1], kRounding) << c.what;
        EXPECT_NEAR(r.ssamp, r.dataPoints[n1 + nss - 1], kRounding) << c.what;
        EXPECT_NEAR(0.0, r.dataPoints.back(), kRounding) << c.what;

        double m01, m11, m0s, m1s, m02, m12, m0, m1;
        // Slice select and crusher 2 start from ssamp, not 0, so their first step is integrated
        // from that level.
        linearMoments(r.dataPoints, 0, n1, 0.0, dt, m01, m11);
        linearMoments(r.dataPoints, n1, nss, r.ssamp, dt, m0s, m1s);
        linearMoments(r.dataPoints, n1 + nss, n2, r.ssamp, dt, m02, m12);
        linearMoments(r.dataPoints, 0, r.dataPoints.size(), 0.0, dt, m0, m1);
        const double tol0 = kExact, tol1 = kSmallMoment;
        EXPECT_NEAR(m01, r.cr1m0, tol0) << c.what;
        EXPECT_NEAR(m0s, r.ssm0, tol0) << c.what;
        EXPECT_NEAR(m02, r.cr2m0, tol0) << c.what;
        EXPECT_NEAR(r.cr1m0 + r.ssm0 + r.cr2m0, r.m0, tol0) << c.what;
        EXPECT_NEAR(m0, r.m0, tol0) << c.what;
        // linearMoments measures time from each section's own start, so a later section's m1 gains
        // its m0 times its start time t: the integral of g(t)·(t + t1) is m1 + t1·m0.
        const double t1 = n1 * dt, t2 = (n1 + nss) * dt;
        EXPECT_NEAR(m11 + (m1s + m0s * t1) + (m12 + m02 * t2), r.m1, tol1) << c.what;
        EXPECT_NEAR(m1, r.m1, tol1) << c.what;

        // Every crusher moment asked for is the sampled section's (flags 0 and 4 compute it).
        if (c.flag1 != 0 && c.flag1 != 4) {
            EXPECT_NEAR(c.M1, r.cr1m0, kSectionMoment) << c.what;
        }
        if (c.flag2 != 0 && c.flag2 != 4) {
            EXPECT_NEAR(c.M2, r.cr2m0, kSectionMoment) << c.what;
        }
        if (c.ssMode != 0) {
            EXPECT_NEAR(c.ssm0, r.ssm0, kSectionMoment) << c.what;
        }

        // No rising step steeper than gmax/trise; the level never exceeds maxGrad.
        double prev = 0.0, peak = 0.0;
        // Only rising steps are bounded here; a falling step passes whatever its size.
        for (double v : r.dataPoints) {
            EXPECT_LE((v - prev) / dt, S + 1e-8) << c.what;
            peak = std::max(peak, std::fabs(v));
            prev = v;
        }
        EXPECT_LE(peak, r.maxGrad + 1e-9) << c.what;
        // amp is the largest magnitude among the three levels and must also match the sampled
        // peak.
        EXPECT_NEAR(std::max({std::fabs(r.cr1amp), std::fabs(r.cr2amp), std::fabs(r.ssamp)}), r.amp,
                    kExact)
            << c.what;
        EXPECT_NEAR(peak, r.amp, kRounding) << c.what;

        // The shape file decodes back to the samples within half a DAC step (and the 9 digits of
        // STRENGTH).
        const Grd g = decodeGrd(grd(r.name));
        ASSERT_EQ(static_cast<long>(r.dataPoints.size()), g.points) << c.what;
        ASSERT_EQ(r.dataPoints.size(), g.samples.size()) << c.what;
        for (std::size_t i = 0; i < g.samples.size(); ++i)
            ASSERT_NEAR(r.dataPoints[i], g.samples[i], orv::test::decodedSample(g.strength))
                << c.what << " sample " << i;
    }
}

// Random butterflies of every crusher flag and slice-select mode: whatever calculates holds the
// moments asked for, never rises faster than gmax/trise and stays within maxGrad.
TEST_F(ButterflyTest, SweepHoldsMomentsSlopeAndLimit)
{
    // The fixed seed makes the 4000 random records the same on every run.
    std::mt19937 rng(5150);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const double S = host::gmax / host::trise;
    std::map<std::string, int> solved;
    for (int k = 0; k < 4000; ++k) {
        ButterflyGradient r = fresh();
        r.writeToDiskFlag = 0;
        // k % 4 cycles the slice-select mode; (k / 4) % 8 and (k / 32) % 8 cycle the two crusher
        // flags. Each flag pair then comes up four times in every 256 records, about 62 times in
        // all.
        r.sscalcFlag = k % 4;
        r.ssamp = 0.05 + 2.0 * unit(rng);
        // A slice-select moment of the level times 20 to 319 raster steps, scaled by 0.8 to 1.2.
        r.ssm0 =
            r.ssamp * (20 + static_cast<int>(300 * unit(rng))) * 4e-6 * (0.8 + 0.4 * unit(rng));
        r.ssTotalDuration = (20 + static_cast<int>(300 * unit(rng))) * 4e-6;
        const int flag1 = (k / 4) % 8, flag2 = (k / 32) % 8;
        auto setSection = [&](int flag, double& A, double& M, double& T,
                              orv::PrimitiveGradient& outer, orv::PrimitiveGradient& inner,
                              int& f) {
            f = flag;
            // Level magnitudes from 0.2 to 4.7 G/cm, negative one time in five. Moments run from
            // 2e-3 down to about 6.3e-5, and durations from 160 us to 1.756 ms.
            A = (unit(rng) < 0.2 ? -1.0 : 1.0) * (0.2 + 4.5 * unit(rng));
            M = (unit(rng) < 0.2 ? -1.0 : 1.0) * 1e-3 * std::pow(10.0, -1.5 * unit(rng)) * 2.0;
            T = (40 + static_cast<int>(400 * unit(rng))) * 4e-6;
            // Given ramps no steeper than the slew limit allows for the level.
            const auto steps = [&](double height) {
                // The fewest raster steps the slew limit allows for the height, plus 0 to 19 more.
                // A height of 2 needs 2 / 20000 / 4e-6 = 25 steps, so 25 to 44.
                return (std::ceil(std::fabs(height) / S / 4e-6) +
                        static_cast<int>(20 * unit(rng))) *
                       4e-6;
            };
            outer.duration = steps(A);
            // The inner ramp runs between the crusher level and the slice-select level, so its
            // height is their difference.
            inner.duration = steps(A - r.ssamp);
            // Flag 6 needs a moment the ramps at the level do not exceed.
            if (flag == 6)
                M = A * outer.duration / 2 + A * static_cast<int>(100 * unit(rng)) * 4e-6 +
                    (A + r.ssamp) * inner.duration / 2;
        };
        setSection(flag1, r.cr1amp, r.cr1m0, r.cr1TotalDuration, r.ramp1, r.ramp2, r.cr1calcFlag);
        setSection(flag2, r.cr2amp, r.cr2m0, r.cr2TotalDuration, r.ramp4, r.ramp3, r.cr2calcFlag);
        // Kept before calcButterfly, which may overwrite these fields with what it solves.
        const double M1 = r.cr1m0, M2 = r.cr2m0, ssm0 = r.ssm0;
        orv::calcButterfly(r);
        // Random requests may be refused. A refusal is skipped, with orverror cleared so it cannot
        // leak into the next record.
        orv::orverror = 0;
        if (r.error != 0) continue;
        const std::string tag = std::to_string(flag1) + "/" + std::to_string(flag2);
        SCOPED_TRACE(tag + " mode " + std::to_string(r.sscalcFlag) + " k " + std::to_string(k));
        ++solved[tag];
        if (flag1 != 0 && flag1 != 4) {
            EXPECT_NEAR(M1, r.cr1m0, kRounding + kIdentity * std::fabs(M1));
        }
        if (flag2 != 0 && flag2 != 4) {
            EXPECT_NEAR(M2, r.cr2m0, kRounding + kIdentity * std::fabs(M2));
        }
        if (r.sscalcFlag != 0) {
            EXPECT_NEAR(ssm0, r.ssm0, kRounding + kIdentity * ssm0);
        }
        double prev = 0.0, peak = 0.0;
        for (double v : r.dataPoints) {
            ASSERT_LE((v - prev) / r.resolution, S + 1e-8);
            peak = std::max(peak, std::fabs(v));
            prev = v;
        }
        EXPECT_LE(peak, r.maxGrad + 1e-9);
        EXPECT_NEAR(r.cr1m0 + r.ssm0 + r.cr2m0, r.m0, kExact);
    }
    // Every one of the 64 flag pairs must solve at least five times, so no pair passes only by
    // being refused.
    for (int f1 = 0; f1 < 8; ++f1)
        for (int f2 = 0; f2 < 8; ++f2) {
            EXPECT_GE(solved[std::to_string(f1) + "/" + std::to_string(f2)], 5) << f1 << "/" << f2;
        }
}

TEST_F(ButterflyTest, TriangleCrusherSamplesNoPlateau)
{
    // Flag 3 with M 1e-4 and ss 0.5 solves to a triangle: an 80 us outer ramp (20 samples) and a
    // 52 us inner ramp (13 samples), with no plateau.
    ButterflyGradient r = fresh();
    r.ssTotalDuration = 400e-6;
    r.cr1calcFlag = 3;
    r.cr1m0 = 1e-4;
    r.writeToDiskFlag = 0;
    orv::calcButterfly(r);
    ASSERT_EQ(0, r.error);
    EXPECT_EQ(0, r.crusher1.numPoints);
    EXPECT_TRUE(r.crusher1.dataPoints.empty());
    EXPECT_EQ(20, r.ramp1.numPoints);
    EXPECT_EQ(13, r.ramp2.numPoints);
    // The slew rate is the steepest segment's; the empty plateau adds nothing.
    EXPECT_NEAR(std::max(r.ramp1.slewRate, r.ramp2.slewRate), r.slewRate, kIdentity);
    // With writeToDiskFlag 0 no name number is taken and the registry list stays null.
    EXPECT_EQ("butterfly_", r.name) << "with writeToDiskFlag 0 the registry is not consulted";
    EXPECT_EQ(nullptr, orv::gradWListP);
}

// ---------------------------------------------------------------------------------------------
// Checks of calcButterfly, in their order.

struct CheckCase {
    const char* what;
    void (*set)(ButterflyGradient&);
    Err error = Err::None;
    Err sliceSelectError = Err::None, crusher1Error = Err::None, crusher2Error = Err::None;
    // Whether the slice-select section must hold samples after the call. This tells a refusal
    // before sampling from one after it.
    bool firstFourSampled = false;
};

// clang-format off
const CheckCase kChecks[] = {
    {.what = "crusher level within tolerance of maxGrad",
     .set = [](ButterflyGradient& r) { r.cr1amp = 5.0 + 5e-10; r.cr1TotalDuration = 1e-3; },
     .firstFourSampled = true},
    {.what = "crusher 1 level above maxGrad",
     .set = [](ButterflyGradient& r) { r.cr1amp = 5.0 + 2e-9; },
     .error = Err::CrusherTooLarge},
    {.what = "crusher 2 level below -maxGrad", .set = [](ButterflyGradient& r) { r.cr2amp = -5.1; },
     .error = Err::CrusherTooLarge},
    {.what = "crusher check before the maxGrad check",
     .set = [](ButterflyGradient& r) { r.maxGrad = 0; r.cr1amp = 1; },
     .error = Err::CrusherTooLarge},
    {.what = "amp above maxGrad", .set = [](ButterflyGradient& r) { r.amp = 6; },
     .error = Err::GradientTooLarge},
    {.what = "maxGrad 0", .set = [](ButterflyGradient& r) { r.maxGrad = 0; r.ssamp = 0; },
     .error = Err::InvalidMaxGrad},
    {.what = "slew rate above the system's",
     .set = [](ButterflyGradient& r) { r.slewRate = 20001; },
     .error = Err::SlewRate},
    {.what = "mode 0 duration 0", .set = [](ButterflyGradient& r) { r.ssTotalDuration = 0; },
     .error = Err::InvalidDuration, .sliceSelectError = Err::InvalidDuration},
    {.what = "mode 0 duration off raster",
     .set = [](ButterflyGradient& r) { r.ssTotalDuration = 1.002e-3; },
     .error = Err::Granularity, .sliceSelectError = Err::Granularity},
    {.what = "mode 1 negative duration",
     .set = [](ButterflyGradient& r) {
         // Mode 1 solves from the moment, yet a negative duration is still refused.
         r.sscalcFlag = 1; r.ssm0 = 1e-4; r.ssTotalDuration = -4e-6;
     },
     .error = Err::InvalidDuration, .sliceSelectError = Err::InvalidDuration},
    {.what = "mode 2 ssamp 0",
     .set = [](ButterflyGradient& r) { r.sscalcFlag = 2; r.ssm0 = 1e-4; r.ssamp = 0; },
     .error = Err::SliceAmplitudeMissing, .sliceSelectError = Err::SliceAmplitudeMissing},
    {.what = "mode 2 moment 0", .set = [](ButterflyGradient& r) { r.sscalcFlag = 2; r.ssm0 = 0; },
     .error = Err::InvalidDuration, .sliceSelectError = Err::InvalidDuration},
    {.what = "mode 5", .set = [](ButterflyGradient& r) { r.sscalcFlag = 5; },
     .error = Err::InvalidCalcFlag, .sliceSelectError = Err::InvalidCalcFlag},
    {.what = "mode -1", .set = [](ButterflyGradient& r) { r.sscalcFlag = -1; },
     .error = Err::InvalidCalcFlag, .sliceSelectError = Err::InvalidCalcFlag},
    {.what = "crusher 1 flag 8", .set = [](ButterflyGradient& r) { r.cr1calcFlag = 8; },
     .error = Err::InvalidCalcFlag, .crusher1Error = Err::InvalidCalcFlag},
    {.what = "crusher 2 flag -1",
     .set = [](ButterflyGradient& r) {
         // Crusher 1 is given a real level so the calculation reaches crusher 2 before failing.
         r.cr2calcFlag = -1; r.cr1amp = 1; r.cr1TotalDuration = 1e-3;
     },
     .error = Err::InvalidCalcFlag, .crusher2Error = Err::InvalidCalcFlag,
     .firstFourSampled = true},
    {.what = "crusher 2 solver failure",
     .set = [](ButterflyGradient& r) {
         // The 80 us ramps on each side total 160 us, more than the 100 us total, so no plateau
         // fits.
         r.cr2calcFlag = 5; r.cr2m0 = 1e-3; r.cr2TotalDuration = 100e-6; r.ramp3.duration = 80e-6;
         r.ramp4.duration = 80e-6;
     },
     .error = Err::CrusherTooShort, .crusher2Error = Err::CrusherTooShort,
     .firstFourSampled = true},
    {.what = "plateau raster 0", .set = [](ButterflyGradient& r) { r.sliceSelect.resolution = 0; },
     .error = Err::Granularity, .sliceSelectError = Err::Granularity},
    {.what = "plateau too long for a point count",
     .set = [](ButterflyGradient& r) { r.ssTotalDuration = 1e6; },
     .error = Err::InvalidPointCount, .sliceSelectError = Err::InvalidPointCount},
    {.what = "ramp raster 0",
     .set = [](ButterflyGradient& r) {
         // A raster of 0 on a given ramp cannot be sampled and is refused as Granularity.
         r.cr1calcFlag = 4; r.cr1amp = 1; r.cr1TotalDuration = 1e-3; r.ramp1.duration = 100e-6;
         r.ramp2.duration = 100e-6; r.ramp1.resolution = 0;
     },
     .error = Err::Granularity},
    {.what = "ramp steeper than the system allows",
     .set = [](ButterflyGradient& r) {
         // A level of 4 needs at least 4 / 20000 = 200 us to ramp up, so the 100 us outer ramp is
         // too steep.
         r.cr1calcFlag = 4; r.cr1amp = 4; r.cr1TotalDuration = 1e-3; r.ramp1.duration = 100e-6;
         r.ramp2.duration = 200e-6;
     },
     .error = Err::SlewRate},
};
// clang-format on

TEST_F(ButterflyTest, ChecksReportTheirCodes)
{
    for (const CheckCase& c : kChecks) {
        ButterflyGradient r = fresh();
        // 400 us, 100 steps of the 4 us raster, so the default record is valid and only each row's
        // change can fail.
        r.ssTotalDuration = 400e-6;
        r.writeToDiskFlag = 0;
        c.set(r);
        orv::calcButterfly(r);
        EXPECT_EQ(orv::code(c.error), r.error) << c.what;
        EXPECT_EQ(c.error != Err::None ? 1 : 0, orv::orverror) << c.what;
        EXPECT_EQ(orv::code(c.sliceSelectError), r.sliceSelect.error) << c.what;
        EXPECT_EQ(orv::code(c.crusher1Error), r.crusher1.error) << c.what;
        EXPECT_EQ(orv::code(c.crusher2Error), r.crusher2.error) << c.what;
        EXPECT_EQ(c.firstFourSampled, !r.sliceSelect.dataPoints.empty()) << c.what;
        // On any refusal the record's waveform is emptied, even where sections were already
        // sampled.
        if (c.error != Err::None) {
            EXPECT_TRUE(r.dataPoints.empty()) << c.what;
            EXPECT_EQ(0, r.numPoints) << c.what;
        }
        orv::orverror = 0;
    }
}

TEST_F(ButterflyTest, SliceSelectModeTwoRoundsTheDurationUp)
{
    ButterflyGradient r = fresh();
    r.sscalcFlag = 2;
    r.ssm0 = 1e-5;
    r.ssamp = 0.3;
    // Both crushers keep flag 0 with duration 0, which keeps the given ramps as they are, 16 us
    // each.
    r.ramp2.duration = r.ramp3.duration = 16e-6;  // crushers of duration 0 keep their ramps
    r.writeToDiskFlag = 0;
    orv::calcButterfly(r);
    ASSERT_EQ(0, r.error);
    // 1e-5 / 0.3 is 33.3 us, rounded up to 36 us (nine steps). The level is lowered to 1e-5 /
    // 36e-6 = 0.2778, so the moment stays the same.
    EXPECT_NEAR(36e-6, r.ssTotalDuration, kExact);
    EXPECT_NEAR(0.27777777777777778, r.ssamp, kRounding);
    EXPECT_NEAR(1e-5, r.ssm0, kSmallMoment);
}

TEST_F(ButterflyTest, ErrorReportsNameTheRunningBuild)
{
    orv::orvabort = 1;
    {
        orv::BuildScope display(orv::Build::Display);
        ButterflyGradient r = fresh();
        r.sscalcFlag = 7;
        orv::calcButterfly(r);
    }
    {
        orv::BuildScope timing(orv::Build::Timing);
        ButterflyGradient r = fresh();
        r.ssTotalDuration = 400e-6;
        r.cr1calcFlag = 1;
        r.cr1m0 = 1e-3;
        r.cr1TotalDuration = 1e-3;
        r.ssamp = 0;
        orv::calcButterfly(r);
    }
    const std::string out = output().take();
    // The report's function name carries the build's prefix, x_ in the display build and t_ in the
    // timing build.
    EXPECT_NE(std::string::npos,
              out.find("ERROR No.: 32\nFile:      orvCommon\nFunction:  x_calcButterfly\n"))
        << out;
    EXPECT_NE(std::string::npos, out.find("ERROR No.: 29\nFile:      orvCommon\nFunction:  "
                                          "t_amplitudeFromMomentDurationButterfly\n"))
        << out;
}

// ---------------------------------------------------------------------------------------------
// Shape file, registry and signature.

ButterflyGradient withRamps(ButterflyGradient r, double outer, double inner)
{
    // Both crushers use flag 4 at level 2 over 600 us, with the ramps given.
    r.ssTotalDuration = 400e-6;
    r.cr1calcFlag = r.cr2calcFlag = 4;
    r.cr1amp = r.cr2amp = 2;
    r.cr1TotalDuration = r.cr2TotalDuration = 600e-6;
    r.ramp1.duration = r.ramp4.duration = outer;
    r.ramp2.duration = r.ramp3.duration = inner;
    return r;
}

TEST_F(ButterflyTest, IdenticalButterfliesShareAFileAndDifferentOnesDoNot)
{
    ButterflyGradient a = withRamps(fresh(), 100e-6, 80e-6);
    orv::calcButterfly(a);
    ASSERT_EQ(0, a.error);
    EXPECT_EQ("butterfly_1", a.name);
    const std::string first = orv::test::readFile(grd("butterfly_1"));

    ButterflyGradient same = withRamps(fresh(), 100e-6, 80e-6);
    // The file is removed before the identical second calculation. Its missing file must not be
    // rewritten, so the match comes from the registry, not from the disk.
    std::filesystem::remove(grd("butterfly_1"));
    orv::calcButterfly(same);
    EXPECT_EQ("butterfly_1", same.name);
    EXPECT_FALSE(std::filesystem::exists(grd("butterfly_1")))
        << "a known waveform is not written again";

    // Ramps differ while the fourteen signature values are the same: a file of its own.
    ButterflyGradient otherRamps = withRamps(fresh(), 120e-6, 80e-6);
    orv::calcButterfly(otherRamps);
    ASSERT_EQ(0, otherRamps.error);
    EXPECT_EQ("butterfly_2", otherRamps.name);

    // Crusher moments given as input (flag 1) below the sixth decimal apart.
    ButterflyGradient m1 = fresh(), m2 = fresh();
    for (ButterflyGradient* r : {&m1, &m2}) {
        r->ssTotalDuration = 400e-6;
        r->cr1calcFlag = 1;
        r->cr1TotalDuration = 1e-3;
    }
    // These moments differ by 4e-7, below the sixth decimal, yet they still give different files.
    m1.cr1m0 = 1.0e-3;
    m2.cr1m0 = 1.0004e-3;
    orv::calcButterfly(m1);
    orv::calcButterfly(m2);
    ASSERT_EQ(0, m1.error);
    ASSERT_EQ(0, m2.error);
    EXPECT_EQ("butterfly_3", m1.name);
    EXPECT_EQ("butterfly_4", m2.name);
    EXPECT_NE(orv::test::readFile(grd("butterfly_3")), orv::test::readFile(grd("butterfly_4")));

    // rollOut changes the file's layout.
    ButterflyGradient rolled = withRamps(fresh(), 100e-6, 80e-6);
    rolled.rollOut = 1;
    orv::calcButterfly(rolled);
    EXPECT_EQ("butterfly_5", rolled.name);
    EXPECT_NE(first, orv::test::readFile(grd("butterfly_5")));
}

// The crusher plateaus sampled on a coarser raster make another waveform: another file.
TEST_F(ButterflyTest, SegmentRasterIsPartOfTheSignature)
{
    ButterflyGradient fine = withRamps(fresh(), 100e-6, 84e-6);
    orv::calcButterfly(fine);
    ASSERT_EQ(0, fine.error);
    ButterflyGradient coarse = withRamps(fresh(), 100e-6, 84e-6);
    // The 600 − 100 − 84 = 416 us plateaus take 52 samples at 8 us instead of 104 at 4 us. Each
    // crusher loses 52 samples, and the changed waveform gets its own name.
    coarse.crusher1.resolution = coarse.crusher2.resolution = 8e-6;
    orv::calcButterfly(coarse);
    ASSERT_EQ(0, coarse.error);
    EXPECT_EQ("butterfly_1", fine.name);
    EXPECT_EQ("butterfly_2", coarse.name);
    EXPECT_EQ(52, coarse.crusher1.numPoints);
    EXPECT_EQ(fine.numPoints - 2 * 52, coarse.numPoints);
    EXPECT_EQ(coarse.numPoints, decodeGrd(grd("butterfly_2")).points);
}

// A record raster of 0 (the moments and the shape file are on it) is refused before anything is
// solved; no moment that is not a number is left in the record.
TEST_F(ButterflyTest, ZeroRecordRasterIsRefused)
{
    orv::orvabort = 1;
    // A raster of zero, a negative raster and a 1e-12 s raster are all refused with code 17 before
    // any solving. No samples or registry entry are left, and the moments stay finite.
    for (double resolution : {0.0, -4e-6, 1e-12}) {
        SCOPED_TRACE(resolution);
        output().clear();
        ButterflyGradient r = withRamps(fresh(), 100e-6, 80e-6);
        r.resolution = resolution;
        orv::calcButterfly(r);
        EXPECT_EQ(17, r.error);
        EXPECT_EQ(std::vector<int>{17}, orv::test::reportedCodes(output().text()));
        EXPECT_TRUE(r.dataPoints.empty());
        EXPECT_TRUE(std::isfinite(r.m0) && std::isfinite(r.m1));
        EXPECT_EQ(nullptr, orv::gradWListP);
        orv::orverror = 0;
    }
}

TEST_F(ButterflyTest, FailedWriteKeepsTheWaveformAndStillDumps)
{
    // Without shapelib/ the write fails with code 15. The name, the waveform and the amplitude
    // (raised from 0 to the level 2) are kept, and the dump is still printed.
    std::filesystem::remove_all(shapelib());
    orv::orvdisplay = 2;
    ButterflyGradient r = withRamps(fresh(), 100e-6, 80e-6);
    r.amp = 0;  // as the readout calculation passes it
    orv::calcButterfly(r);
    EXPECT_EQ(15, r.error);
    EXPECT_EQ("butterfly_1", r.name);
    EXPECT_EQ(2.0, r.amp);
    EXPECT_FALSE(r.dataPoints.empty());
    EXPECT_NE(
        std::string::npos,
        output().text().find(
            "------------------ BUTTERFLY -----------------------\nAmplitude:\t\t2.00000000"));
}

TEST_F(ButterflyTest, DumpFollowsOnlyACompletedCalculationAtLevelsTwoAndThree)
{
    for (int level : {0, 1, 2, 3}) {
        orv::orvdisplay = level;
        ButterflyGradient ok = withRamps(fresh(), 100e-6, 80e-6);
        ok.writeToDiskFlag = 0;
        orv::calcButterfly(ok);
        const std::string out = output().take();
        EXPECT_EQ(level >= 2, out.find("BUTTERFLY") != std::string::npos) << level;
        ButterflyGradient bad = fresh();
        // Slice-select mode 4 is refused, so no dump follows at any level.
        bad.sscalcFlag = 4;
        orv::calcButterfly(bad);
        EXPECT_EQ(std::string::npos, output().take().find("BUTTERFLY")) << level;
    }
}

TEST_F(ButterflyTest, GoldenDump)
{
    orv::orvdisplay = 2;
    ButterflyGradient r = fresh();
    r.ssTotalDuration = 400e-6;
    // Crusher 1 uses flag 0 at level 2, and crusher 2 uses flag 7 with a negative moment over 200
    // us ramps, so the dump covers both kinds of crusher.
    r.cr1calcFlag = 0;
    r.cr1amp = 2;
    r.cr1TotalDuration = 1e-3;
    r.cr2calcFlag = 7;
    r.cr2m0 = -2e-4;
    r.ramp3.duration = 200e-6;
    r.ramp4.duration = 200e-6;
    orv::calcButterfly(r);
    ASSERT_EQ(0, r.error);
    orv::test::expectGolden(std::filesystem::path(ORV_GOLDEN_DIR) / "butterfly_dump.txt",
                            output().text());
}

}  // namespace
