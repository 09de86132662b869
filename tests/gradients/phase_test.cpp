// Phase-encode gradient: the k-space identity of the default moment, the per-line increment,
// the offsets, and the checks in their order.
#include <functional>

#include "grad_fixture.h"

namespace orv::test {
namespace {

class PhaseTest : public GradTest {
protected:
    static GenericGradient request(std::int32_t steps, double fov)
    {
        GenericGradient g;
        initPhase(g);
        g.steps = steps;
        g.fov = fov;
        g.writeToDiskFlag = 0;
        return g;
    }
};

TEST_F(PhaseTest, DefaultMomentMovesHalfTheLinesAndTheIncrementOneLine)
{
    for (std::int32_t steps : {64, 128, 256, 2}) {
        for (double fov : {200.0, 240.0}) {
            SCOPED_TRACE(testing::Message() << steps << " steps, FOV " << fov);
            GenericGradient g = request(steps, fov);
            calcPhase(g);
            ASSERT_EQ(g.error, 0) << output().text();
            const double fovCm = fov * 0.1;
            EXPECT_NEAR(kGamma * g.m0 * fovCm, steps / 2.0, kIdentity);
            // One increment of amplitude, played in the same lobe, moves k-space by 1/FOV.
            const double lineMoment = g.m0 * g.increment / g.amp;
            EXPECT_NEAR(kGamma * lineMoment * fovCm, 1.0, kIdentity);
            const Waveform w{g.dataPoints, kRes};
            EXPECT_NEAR(w.integral(0.0, w.end()), g.m0, kRounding);
            EXPECT_EQ(g.peAmp, g.amp);
            EXPECT_EQ(g.offsetAmp, 0.0);
        }
    }
    GenericGradient g = request(64, 200.0);
    host::setParameter("nucgamma", 4257.7);
    initPhase(g);
    g.steps = 64;
    g.fov = 200;
    g.writeToDiskFlag = 0;
    calcPhase(g);
    constexpr double kGivenDigits = 5e-8;  // 3.758e-4, half a unit of its fourth digit
    EXPECT_NEAR(g.m0, 3.758e-4, kGivenDigits);
}

TEST_F(PhaseTest, OddAndSingleStepCounts)
{
    GenericGradient odd = request(65, 200.0);
    calcPhase(odd);
    ASSERT_EQ(odd.error, 0);
    EXPECT_NEAR(kGamma * odd.m0 * 20.0, 32.5, kIdentity);  // the moment uses 32.5 lines
    EXPECT_DOUBLE_EQ(odd.increment, odd.amp / 32);         // the increment the integer half
    // A single step: the lobe covers half a line, so one line's step is twice its amplitude.
    GenericGradient one = request(1, 200.0);
    calcPhase(one);
    ASSERT_EQ(one.error, 0);
    EXPECT_TRUE(std::isfinite(one.increment));
    EXPECT_DOUBLE_EQ(one.increment, 2.0 * one.amp);
    // The offset path divides by the same half line.
    GenericGradient oneOffset = request(1, 200.0);
    oneOffset.userAreaOffset = 1e-4;
    calcPhase(oneOffset);
    ASSERT_EQ(oneOffset.error, 0) << output().text();
    EXPECT_TRUE(std::isfinite(oneOffset.increment));
    EXPECT_DOUBLE_EQ(oneOffset.increment, 2.0 * oneOffset.peAmp);
    // A moment given in the record is used as it is.
    GenericGradient given = request(64, 200.0);
    given.m0 = 1e-3;
    calcPhase(given);
    EXPECT_NEAR(given.m0, 1e-3, kRounding);
}

struct BadPhase {
    const char* what;
    std::function<void(GenericGradient&)> set;
    Err error;
};

TEST_F(PhaseTest, ChecksInTheirOrder)
{
    const BadPhase cases[] = {
        {"maxGrad above gmax",
         [](auto& g) {
             g.maxGrad = 5;
             g.resolution = 0;
         },
         Err::InvalidMaxGrad},
        {"resolution 0",
         [](auto& g) {
             g.resolution = 0;
             g.duration = -1;
         },
         Err::InvalidResolution},
        {"negative duration",
         [](auto& g) {
             g.duration = -1e-3;
             g.tramp = -1;
         },
         Err::InvalidDuration},
        {"negative ramp time",
         [](auto& g) {
             g.tramp = -1e-4;
             g.userAmpOffset = 9;
         },
         Err::InvalidRampTime},
        {"amplitude offset above the limit",
         [](auto& g) {
             g.userAmpOffset = -4.1;
             g.fov = 0;
         },
         Err::GradientTooLarge},
        {"field of view 0",
         [](auto& g) {
             g.fov = 0;
             g.steps = 0;
         },
         Err::InvalidFov},
        {"steps 0",
         [](auto& g) {
             g.steps = 0;
             g.increment = -1;
         },
         Err::InvalidSteps},
        {"negative steps, before any rounding",
         [](auto& g) {
             g.steps = -4;
             g.calcFlag = 1;
             g.duration = 1.001e-3;
         },
         Err::InvalidSteps},
        {"negative increment",
         [](auto& g) {
             g.increment = -1;
             g.rampShape = 5;
         },
         Err::InvalidIncrement},
        {"gauss ramps",
         [](auto& g) {
             g.rampShape = FUNCTION_GAUSS;
             g.polarity = 1;
         },
         Err::UnsupportedRamp},
        {"start amplitude", [](auto& g) { g.startAmp = 0.1; }, Err::PhaseUnusedField},
        {"polarity", [](auto& g) { g.polarity = 1; }, Err::PhaseUnusedField},
        {"balancing moment", [](auto& g) { g.balancingM0 = 1e-4; }, Err::PhaseUnusedField},
        {"both offsets",
         [](auto& g) {
             g.userAmpOffset = 0.1;
             g.userAreaOffset = 1e-5;
         },
         Err::MultiplePhaseOffsets},
        {"gamma 0 leaves no default moment", [](auto& g) { g.gamma = 0; }, Err::InvalidInput},
        {"offset with calc flag 0",
         [](auto& g) {
             g.calcFlag = 0;
             g.amp = 1;
             g.duration = 1e-3;
             g.userAreaOffset = 1e-5;
         },
         Err::InvalidInput},
        {"offset with calc flag 4",
         [](auto& g) {
             g.calcFlag = 4;
             g.amp = 1;
             g.duration = 1e-3;
             g.tramp = 1e-4;
             g.userAmpOffset = 0.2;
         },
         Err::InvalidInput},
    };
    for (const BadPhase& c : cases) {
        SCOPED_TRACE(c.what);
        output().clear();
        GenericGradient g = request(64, 200.0);
        c.set(g);
        calcPhase(g);
        EXPECT_EQ(g.error, code(c.error));
        EXPECT_EQ(reportedCodes(output().text()), std::vector<int>{code(c.error)})
            << output().text();
        EXPECT_TRUE(printed("calcPhase"));
        if (g.error == 19) {
            EXPECT_NE(g.duration, 1.004e-3);  // rejected before the duration is rounded
        }
    }
    output().clear();
    GenericGradient g = request(64, 200.0);
    g.maxGrad = 0;
    calcPhase(g);
    EXPECT_TRUE(printed("error phase->maxGrad=0 gmax=4\n"));
    // An amplitude offset equal to the limit passes its check; sine ramps are accepted.
    GenericGradient edge = request(64, 200.0);
    edge.userAmpOffset = 4.0;
    edge.rampShape = FUNCTION_SINE;
    calcPhase(edge);
    EXPECT_NE(edge.error, 1);
    EXPECT_NE(edge.error, 44);
}

TEST_F(PhaseTest, DurationIsRoundedOnlyWhereItIsAnInput)
{
    for (auto [flag, rounded] : {std::pair{1, true}, std::pair{5, true}, std::pair{2, false},
                                 std::pair{3, false}, std::pair{6, false}, std::pair{7, false}}) {
        SCOPED_TRACE(flag);
        GenericGradient g = request(64, 200.0);
        g.calcFlag = flag;
        g.duration = 1.001e-3;
        g.userAmpOffset = 0.1;
        g.userAreaOffset = 1e-5;  // fails with 62 after the rounding
        calcPhase(g);
        EXPECT_EQ(g.error, 62);
        EXPECT_NEAR(g.duration, rounded ? 1.004e-3 : 1.001e-3, kExact);
    }
    // Calc flags 0 and 4 never get a default moment: the moment is the lobe's own.
    for (std::int32_t flag : {0, 4}) {
        GenericGradient g = request(64, 200.0);
        g.calcFlag = flag;
        g.amp = 0.5;
        g.duration = 1e-3;
        g.tramp = 1e-4;
        calcPhase(g);
        ASSERT_EQ(g.error, 0) << output().text();
        const double ramp = flag == 4 ? 1e-4 : 0.5 / 20000.0;
        EXPECT_NEAR(g.m0, 0.5 * (1e-3 - granularity(ramp, kRes)), kRounding);
    }
}

TEST_F(PhaseTest, AreaOffsetIsSolvedIntoTheLobeAndSplitBackOut)
{
    for (double offset : {1.2e-4, -1.2e-4}) {
        SCOPED_TRACE(offset);
        GenericGradient g = request(64, 200.0);
        g.userAreaOffset = offset;
        calcPhase(g);
        ASSERT_EQ(g.error, 0) << output().text();
        const double pe = 32.0 / (kGamma * 20.0);
        EXPECT_NEAR(g.m0, pe, kExact);  // the record keeps the phase-encode moment alone
        const Waveform w{g.dataPoints, kRes};
        EXPECT_NEAR(w.integral(0.0, w.end()), pe + std::fabs(offset), kRounding);
        EXPECT_NEAR(g.peAmp / g.amp, pe / (pe + std::fabs(offset)), kRounding);
        EXPECT_NEAR(g.offsetAmp / g.amp, offset / (pe + std::fabs(offset)), kRounding);
        EXPECT_DOUBLE_EQ(g.increment, g.peAmp / 32);
    }
}

TEST_F(PhaseTest, AmplitudeOffsetKeepsItsSign)
{
    GenericGradient pos = request(64, 200.0);
    pos.userAmpOffset = 0.5;
    calcPhase(pos);
    ASSERT_EQ(pos.error, 0) << output().text();
    GenericGradient neg = request(64, 200.0);
    neg.userAmpOffset = -0.5;
    calcPhase(neg);
    ASSERT_EQ(neg.error, 0) << output().text();
    EXPECT_GT(pos.userAreaOffset, 0.0);
    EXPECT_DOUBLE_EQ(neg.userAreaOffset, -pos.userAreaOffset);
    EXPECT_GT(pos.offsetAmp, 0.0);
    EXPECT_DOUBLE_EQ(neg.offsetAmp, -pos.offsetAmp);
    EXPECT_DOUBLE_EQ(neg.peAmp, pos.peAmp);
    // The area of an offset trapezoid of 0.5 G/cm with ramps at full slew (25 us) over the
    // duration the phase-encode lobe alone needs.
    GenericGradient alone = request(64, 200.0);
    alone.maxGrad = 3.5;
    alone.writeToDiskFlag = 0;
    calcPhase(alone);
    EXPECT_NEAR(pos.userAreaOffset, 0.5 * (0.5 / 20000.0 + alone.duration), kExact);
}

// The area is a * (r + D) carrying the offset's sign, also when a duration too short for the
// offset's own ramps makes r + D negative: the sign is the offset's times the formula's, never
// forced to the offset's.
TEST_F(PhaseTest, AmplitudeOffsetAreaWhenTheDurationLeavesNoRoom)
{
    for (double offset : {2.0, -2.0}) {
        SCOPED_TRACE(offset);
        GenericGradient g = request(64, 200.0);
        g.calcFlag = AMPLITUDE_FROM_MOMENT_DURATION;
        g.duration = 4e-5;
        g.userAmpOffset = offset;
        calcPhase(g);
        // r = 2 / 20000 = 1e-4 s; D = 4e-5 - granularity(2e-4) = -1.6e-4 s.
        EXPECT_NEAR(g.userAreaOffset, offset * (1e-4 - 1.6e-4), kExact);
    }
}

TEST_F(PhaseTest, AmplitudeOffsetUnderAFixedRampTime)
{
    trampfixed = 2e-4;
    host::trise = 1e-4;  // 40000 (G/cm)/s
    GenericGradient g;
    initPhase(g);  // flag 7, ramp 2e-4
    g.steps = 64;
    g.fov = 200;
    g.writeToDiskFlag = 0;
    g.userAmpOffset = 0.5;
    calcPhase(g);
    EXPECT_EQ(g.error, 0) << output().text();
    EXPECT_EQ(g.calcFlag, SHORTEST_DURATION_FROM_MOMENT_RAMP);
    EXPECT_GT(g.userAreaOffset, 0.0);
    EXPECT_NEAR(g.tramp, 2e-4, kExact);
}

// Calc flag 6 (2 promoted by the fixed ramp) solves the duration as well: the first calculation
// of the amplitude-offset path does not shorten that duration below 0 (no code 6), whatever else
// the request lacks.
TEST_F(PhaseTest, AmplitudeOffsetUnderAFixedRampTimeWithFlagSix)
{
    trampfixed = 2e-4;
    host::trise = 1e-4;
    GenericGradient g;
    initPhase(g);
    g.calcFlag = DURATION_FROM_MOMENT_AMPLITUDE;
    g.steps = 64;
    g.fov = 200;
    g.amp = 1.0;
    g.writeToDiskFlag = 0;
    g.userAmpOffset = -0.5;
    calcPhase(g);
    EXPECT_EQ(g.calcFlag, DURATION_FROM_MOMENT_AMPLITUDE_RAMP);
    EXPECT_NE(g.error, 6);
    EXPECT_FALSE(printed("Duration invalid.")) << output().text();
}

TEST_F(PhaseTest, SuccessClearsTheErrorAndLevelOnePrintsOnlyThePhaseDump)
{
    orvdisplay = 1;
    GenericGradient g = request(64, 200.0);
    g.error = 40;
    calcPhase(g);
    EXPECT_EQ(g.error, 0);
    EXPECT_TRUE(printed("-------------------- PHASE -------------------------"));
    EXPECT_FALSE(printed("GENERIC"));
}

}  // namespace
}  // namespace orv::test
