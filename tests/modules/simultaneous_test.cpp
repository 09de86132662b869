// Trapezoids from two of amplitude, duration and moment, and simultaneous gradients: one common
// duration and ramp time for up to three lobes, each keeping its moment.
#include <algorithm>
#include <cmath>
#include <filesystem>

#include "blocks_fixture.h"
#include "engine/calc_generic.h"

namespace orv::test {
namespace {

// ---- trapezoid ------------------------------------------------------------------------------

struct TrapezoidRow {
    const char* what;
    double amp = 0, duration = 0, moment = 0, trampfixed = 0;
    std::int32_t flag = 0;
    std::vector<Err> codes = {};
};

using TrapezoidTest = BlockTest;

TEST_F(TrapezoidTest, CalcFlagFollowsTheInputsGiven)
{
    constexpr double kFixed = 2.4e-4;
    // clang-format off
    const TrapezoidRow rows[] = {
        {.what = "amplitude and duration", .amp = 1.0, .duration = 2e-3,
         .flag = MOMENT_FROM_DURATION_AMPLITUDE},
        {.what = "duration and moment", .duration = 2e-3, .moment = 1e-3,
         .flag = AMPLITUDE_FROM_MOMENT_DURATION},
        {.what = "amplitude and moment", .amp = 1.0, .moment = 1e-3,
         .flag = DURATION_FROM_MOMENT_AMPLITUDE},
        {.what = "all three: the constructor's flag", .amp = 1.0, .duration = 2e-3, .moment = 5e-4,
         .flag = MOMENT_FROM_DURATION_AMPLITUDE},
        {.what = "amplitude alone", .amp = 1.0, .flag = MOMENT_FROM_DURATION_AMPLITUDE,
         .codes = {Err::InvalidInput}},
        {.what = "moment alone", .moment = 1e-3, .flag = MOMENT_FROM_DURATION_AMPLITUDE,
         .codes = {Err::InvalidInput}},
        // While a fixed ramp time is in force the constructor's flag is 4; the chosen ones are
        // stored as they are.
        {.what = "moment alone, fixed ramp", .moment = 1e-3, .trampfixed = kFixed,
         .flag = MOMENT_FROM_DURATION_AMPLITUDE_RAMP, .codes = {Err::InvalidInput}},
        {.what = "amplitude and duration, fixed ramp", .amp = 1.0, .duration = 2e-3,
         .trampfixed = kFixed, .flag = MOMENT_FROM_DURATION_AMPLITUDE},
        {.what = "duration and moment, fixed ramp", .duration = 2e-3, .moment = 1e-3,
         .trampfixed = kFixed, .flag = AMPLITUDE_FROM_MOMENT_DURATION},
        {.what = "amplitude and moment, fixed ramp", .amp = 1.0, .moment = 1e-3,
         .trampfixed = kFixed, .flag = DURATION_FROM_MOMENT_AMPLITUDE},
    };
    // clang-format on
    for (const TrapezoidRow& r : rows) {
        SCOPED_TRACE(r.what);
        restart();
        trampfixed = r.trampfixed;
        host::ix = 2;  // not gated
        GenericGradient g;
        trapezoid(g, "tz", r.amp, r.duration, r.moment, 0);
        EXPECT_EQ(g.calcFlag, r.flag);
        EXPECT_EQ(reportedCodes(output()), codes(r.codes));
        EXPECT_TRUE(warnings().empty());
        EXPECT_EQ(g.maxGrad, kGmax);
        if (!r.codes.empty()) continue;
        // The sampled trapezoid keeps what was given and carries its moment.
        EXPECT_NEAR(g.m0, g.amp * (g.duration - g.tramp), kRounding);
        if (r.amp != 0) {
            EXPECT_EQ(g.amp, r.amp);
        }
        if (r.duration != 0) {
            EXPECT_NEAR(g.duration, r.duration, kExact);
        }
        if (r.moment != 0 && r.flag != MOMENT_FROM_DURATION_AMPLITUDE) {
            EXPECT_NEAR(g.m0, r.moment, kIdentity * r.moment);
        }
    }
}

TEST_F(TrapezoidTest, AmplitudeAboveGlimIsReducedToIt)
{
    GenericGradient g;
    trapezoid(g, "tz", 3.0, 2e-3, 0.0, 0);
    EXPECT_EQ(warnings(), std::vector<std::string>{"ERROR gradient tz: amp too large (3.000000), "
                                                   "reduced to glim*gmax (2.000000)"});
    EXPECT_EQ(g.error, 0);
    EXPECT_EQ(g.amp, 2.0);
    EXPECT_NEAR(g.m0, 2.0 * (g.duration - g.tramp), kRounding);

    // A negative amplitude is not tested: the engine computes its magnitude.
    restart();
    trapezoid(g, "tz", -3.0, 2e-3, 0.0, 0);
    EXPECT_TRUE(warnings().empty());
    EXPECT_EQ(g.amp, 3.0);

    restart();
    orvabort = 0;
    EXPECT_THROW(trapezoid(g, "tz", 3.0, 2e-3, 0.0, 0), host::RunAborted);
}

TEST_F(TrapezoidTest, AllInputsZeroLeaveTheRecordAlone)
{
    GenericGradient g;
    g.name = "before";
    g.amp = 1.25;
    trapezoid(g, "tz", 0.0, 0.0, 0.0, 1);
    EXPECT_EQ(warnings(), std::vector<std::string>{"ERROR gradient tz: All input values to "
                                                   "<trapezoid> function are zero"});
    EXPECT_EQ(g.name, "before");
    EXPECT_EQ(g.amp, 1.25);
    EXPECT_EQ(g.type, TYPE_NULL);
}

// ---- calc_sim_gradient ------------------------------------------------------------------------

enum class Kind { Null, Generic, Sine, Refocus, Dephase, Phase };

// A lobe as the sequence would have computed it before: generic (a amplitude, b duration),
// refocus or dephase (a moment), phase encode (a field of view in cm, b steps), or null.
struct Lobe {
    Kind kind;
    double a = 0, b = 0;
};

void build(GenericGradient& g, const Lobe& l, const std::string& name)
{
    const std::string amp = "g" + name;
    switch (l.kind) {
    case Kind::Null:
        initNull(g);
        g.name = name;
        break;
    case Kind::Generic:
        init_generic(g, name.c_str(), l.a, l.b);
        calc_generic(g, 0, amp.c_str(), "");
        break;
    case Kind::Sine:
        init_generic(g, name.c_str(), l.a, l.b);
        g.shape = SHAPE_SINE;
        calc_generic(g, 0, amp.c_str(), "");
        break;
    case Kind::Refocus:
        init_slice_refocus(g, name.c_str());
        calc_dephase(g, 0, l.a, amp.c_str(), "");
        break;
    case Kind::Dephase:
        init_dephase(g, name.c_str());
        calc_dephase(g, 0, l.a, amp.c_str(), "");
        break;
    case Kind::Phase:
        init_phase(g, name.c_str(), l.a, l.b);
        calc_phase(g, 0, amp.c_str(), ("t" + name).c_str());
        break;
    }
}

struct SimRow {
    const char* what;
    Lobe lobes[3];
    double requested = 0;  // s, 0 for none
    double trampfixed = 0;
    double effective = 0;  // the largest effective duration the lobes bring, where it matters
};

// The sequence's diffusion lobes and other lobes of known effective durations (3, 2 and 2 ms).
constexpr Lobe kDiffusion{Kind::Generic, 2.0, 3.1e-3};
constexpr Lobe kZ2{Kind::Dephase, 1e-3}, kZ1{Kind::Dephase, 2e-3};
constexpr Lobe kTwoA{Kind::Generic, 1.0, 2.05e-3}, kTwoB{Kind::Generic, 3.0, 2.15e-3};
constexpr Lobe kNull{Kind::Null};

class SimTest : public BlockTest {
protected:
    void buildAll(const Lobe (&specs)[3])
    {
        for (int k = 0; k < 3; ++k) build(lobes[k], specs[k], "lobe" + std::to_string(k));
    }
    void expectKeptAtZero(bool slope);
    GenericGradient lobes[3];
};

bool hasCalculation(const Lobe& l)
{
    return l.kind != Kind::Null;
}

TEST_F(SimTest, LobesShareOneDurationAndRampAndKeepTheirMoments)
{
    // clang-format off
    const SimRow rows[] = {
        {.what = "diffusion lobe and two dephase lobes", .lobes = {kDiffusion, kZ2, kZ1}},
        {.what = "effective 3, 2 and 2 ms", .lobes = {kDiffusion, kTwoA, kTwoB}, .effective = 3e-3},
        {.what = "a requested duration above P + R, off the raster",
         .lobes = {kDiffusion, kTwoA, kTwoB}, .requested = 5.0021e-3, .effective = 3e-3},
        {.what = "a requested duration below P + R", .lobes = {kDiffusion, kZ2, kZ1},
         .requested = 1e-3},
        {.what = "refocus, phase encode and generic",
         .lobes = {{Kind::Refocus, 5e-4}, {Kind::Phase, 25.6, 64}, {Kind::Generic, 1.5, 2e-3}}},
        // The dephase lobe needs its 2 G/cm over the generic lobe's longer effective duration
        // (3.072 ms): a ramp of 97.66 us, off the raster.
        {.what = "a null lobe first: the raster is the next lobe's",
         .lobes = {kNull, {Kind::Generic, 0.5, 3.1e-3}, {Kind::Dephase, 6e-3}},
         .effective = 3.072e-3},
        {.what = "a null lobe last", .lobes = {{Kind::Dephase, 1.234e-3}, kDiffusion, kNull}},
        {.what = "a fixed ramp time: the first lobe's, whatever the moments",
         .lobes = {kDiffusion, kZ2, kZ1}, .trampfixed = 2.4e-4},
        {.what = "a fixed ramp time, a null lobe first", .lobes = {kNull, kZ2, kDiffusion},
         .trampfixed = 2.4e-4},
    };
    // clang-format on
    for (const SimRow& r : rows) {
        SCOPED_TRACE(r.what);
        restart();
        trampfixed = r.trampfixed;
        buildAll(r.lobes);
        const GenericGradient before[3] = {lobes[0], lobes[1], lobes[2]};
        double p = 0;
        const GenericGradient* lead = nullptr;
        for (int k = 0; k < 3; ++k) {
            if (!hasCalculation(r.lobes[k])) continue;
            ASSERT_EQ(before[k].error, 0) << output();
            p = std::max(p, before[k].duration - before[k].tramp);
            if (!lead) lead = &before[k];
        }
        if (r.effective != 0) {
            ASSERT_NEAR(p, r.effective, kRounding);
        }
        host::clearLog();
        takeOutput();

        const double d = calc_sim_gradient(lobes[0], lobes[1], lobes[2], r.requested, 0);
        EXPECT_TRUE(warnings().empty());
        EXPECT_TRUE(reportedCodes(output()).empty()) << output();
        const double ramp = lead == &before[0] ? lobes[0].tramp : lobes[1].tramp;
        EXPECT_NEAR(d, std::max(p + ramp, granularity(r.requested, kRes)), kRounding);
        if (r.trampfixed > 0) {
            EXPECT_EQ(ramp, lead->tramp);
        } else {
            EXPECT_TRUE(onRaster(ramp, kRes)) << ramp;
            EXPECT_TRUE(onRaster(d, kRes)) << d;
        }
        double needed = 0;
        for (int k = 0; k < 3; ++k) {
            SCOPED_TRACE(k);
            const GenericGradient& g = lobes[k];
            // Every lobe, the null one too, carries the common timing.
            EXPECT_EQ(g.tramp, ramp);
            EXPECT_NEAR(g.duration, d, kRounding);
            EXPECT_EQ(g.calcFlag, AMPLITUDE_FROM_MOMENT_DURATION_RAMP);
            if (!hasCalculation(r.lobes[k])) continue;
            EXPECT_EQ(g.duration, lobes[lead == &before[0] ? 0 : 1].duration);
            EXPECT_EQ(g.error, 0);
            EXPECT_NEAR(std::fabs(g.m0), std::fabs(before[k].m0),
                        kIdentity * std::fabs(before[k].m0));
            EXPECT_NEAR(g.amp, std::fabs(g.m0) / (d - ramp), kIdentity * g.amp);
            ASSERT_EQ(writtenBack(g.ampParamName).size(), 1u);
            EXPECT_NEAR(writtenBack(g.ampParamName)[0], g.amp, kWriteBack);
            needed = std::max(needed, std::fabs(before[k].m0) / p / before[k].slewRate);
            // The common ramp reaches each amplitude within the lobe's own slew rate.
            if (r.trampfixed == 0) {
                EXPECT_LE(g.amp / ramp, before[k].slewRate * (1 + 1e-9));
            }
            // A phase encode also writes its duration back.
            if (g.type == TYPE_PHASE) {
                EXPECT_EQ(writtenBack(g.durationParamName).size(), 1u);
            }
        }
        // ... and is the shortest on the raster that does.
        if (r.trampfixed == 0) {
            EXPECT_GE(ramp, needed - 1e-12);
            EXPECT_LT(ramp - kRes, needed);
        }
    }
}

// A lobe without a moment (the diffusion lobe of a b-value of 0) is kept at amplitude 0 over the
// common duration and ramp, as calc_generic keeps one of amplitude 0: computed at one shape step
// and reported as amplitude 0 and moment 0, with its shape file; the other lobes as ever. It asks
// nothing of the common ramp, also where its own ramp has no slope (one shape step reached within
// no raster step on a fast gradient system).
TEST_F(SimTest, ALobeWithoutMomentIsKeptAtZeroOverTheCommonTiming)
{
    for (const bool slope : {true, false}) {
        SCOPED_TRACE(slope ? "its ramp's slope" : "no slope");
        restart();
        expectKeptAtZero(slope);
    }
}

void SimTest::expectKeptAtZero(bool slope)
{
    buildAll({{Kind::Generic, 0.0, 3.1e-3}, kZ2, kZ1});
    ASSERT_EQ(lobes[0].m0, 0.0);
    if (!slope) lobes[0].slewRate = 0.0;
    const double p = lobes[0].duration - lobes[0].tramp;
    host::clearLog();
    takeOutput();
    const double d = calc_sim_gradient(lobes[0], lobes[1], lobes[2], 0.0, 1);
    EXPECT_TRUE(warnings().empty());
    EXPECT_TRUE(reportedCodes(output()).empty()) << output();
    const double ramp = lobes[1].tramp;
    EXPECT_NEAR(d, p + ramp, kRounding);
    const GenericGradient& zero = lobes[0];
    EXPECT_EQ(zero.error, 0);
    EXPECT_EQ(zero.amp, 0.0);
    EXPECT_EQ(zero.m0, 0.0);
    EXPECT_EQ(zero.duration, d);
    EXPECT_EQ(zero.tramp, ramp);
    ASSERT_EQ(writtenBack(zero.ampParamName), std::vector<double>{0.0});
    // Its samples: a trapezoid of one step of the shape file's scale over the common timing.
    ASSERT_EQ(zero.numPoints, static_cast<std::int32_t>(std::lround(d / kRes)));
    const double step = kGmax / 32767;
    EXPECT_NEAR(*std::max_element(zero.dataPoints.begin(), zero.dataPoints.end()), step,
                kIdentity * step);
    EXPECT_EQ(zero.dataPoints.back(), 0.0);
    EXPECT_TRUE(std::filesystem::exists(shapelib() / (zero.name + ".GRD"))) << zero.name;
    for (int k = 1; k < 3; ++k) {
        EXPECT_EQ(lobes[k].error, 0);
        EXPECT_EQ(lobes[k].duration, d);
        EXPECT_NEAR(lobes[k].amp, std::fabs(lobes[k].m0) / p, kIdentity * lobes[k].amp);
    }
}

// The shared null record takes the common timing of every call; the next call's timing must not
// depend on it.
TEST_F(SimTest, NullLobeCarriesNoTimingIntoTheNextCall)
{
    GenericGradient null;
    initNull(null);
    GenericGradient a, b;
    build(a, {Kind::Generic, 2.0, 8e-3}, "a");
    build(b, {Kind::Dephase, 1e-2}, "b");
    const double first = calc_sim_gradient(null, a, b, 0.0, 0);
    EXPECT_EQ(null.duration, first);

    build(a, {Kind::Generic, 2.0, 1e-3}, "a");
    build(b, {Kind::Dephase, 1e-3}, "b");
    GenericGradient a2 = a, b2 = b, fresh;
    initNull(fresh);
    const double second = calc_sim_gradient(null, a, b, 0.0, 0);
    EXPECT_EQ(second, calc_sim_gradient(fresh, a2, b2, 0.0, 0));
    EXPECT_LT(second, 0.5 * first);
    EXPECT_TRUE(warnings().empty());
}

TEST_F(SimTest, TwoNullLobesAreReportedAfterTheOtherIsComputed)
{
    GenericGradient n1, n2, a;
    initNull(n1);
    initNull(n2);
    build(a, {Kind::Generic, 2.0, 3.1e-3}, "a");
    host::clearLog();
    const double d = calc_sim_gradient(n1, a, n2, 0.0, 0);
    EXPECT_NEAR(d, a.duration, kRounding);
    EXPECT_EQ(a.error, 0);
    const auto& log = host::callLog();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back().text,
              "warn_message: ERROR calc_sim_gradient: 2 or more unspecified "
              "gradients as arguments");
    EXPECT_EQ(log.front().call, "putCmd");  // the computed lobe's amplitude, written back first
    EXPECT_EQ(warnings().size(), 1u);

    // One null lobe is no message.
    restart();
    build(a, {Kind::Generic, 2.0, 3.1e-3}, "a");
    GenericGradient b;
    build(b, {Kind::Dephase, 1e-3}, "b");
    initNull(n1);
    calc_sim_gradient(a, n1, b, 0.0, 0);
    EXPECT_TRUE(warnings().empty());
}

TEST_F(SimTest, ALobeThatIsNotATrapezoidIsShownAndNamedByItsPosition)
{
    GenericGradient a, sine, c;
    build(a, {Kind::Generic, 2.0, 3.1e-3}, "a");
    build(sine, {Kind::Sine, 1.0, 1e-3}, "sine");
    build(c, {Kind::Dephase, 1e-3}, "c");
    ASSERT_EQ(sine.error, 0) << output();
    takeOutput();
    calc_sim_gradient(a, sine, c, 0.0, 0);
    ASSERT_FALSE(warnings().empty());
    EXPECT_EQ(warnings()[0], "ERROR calc_sim_gradient: Gradient 1 ('sine') must be trapezoidal");
    const std::string shown = output();
    EXPECT_EQ(shown.find("\n------------------- GENERIC ------------------------\n"), 0u);
    EXPECT_NE(shown.find("Shape:\t\t\tSine\n"), std::string::npos);
    EXPECT_NE(shown.find("Name:\t\t\tsine\n"), std::string::npos);
}

// Every lobe's amplitude is its moment over the common effective duration: one that is not
// above 0 ends the run (or, when messages are warnings, leaves the lobes as they were).
TEST_F(SimTest, EffectiveDurationNotAboveZeroEndsTheRun)
{
    GenericGradient a, b, c;
    init_generic(a, "a", 1.0, 0.0);  // constructed, never computed: duration and ramp 0
    init_generic(b, "b", 1.0, 0.0);
    initNull(c);
    const GenericGradient untouched = a;
    EXPECT_EQ(calc_sim_gradient(a, b, c, 1e-3, 0), 0.0);
    EXPECT_EQ(warnings(), std::vector<std::string>{"ERROR calc_sim_gradient: Effective duration "
                                                   "(0) of the gradients is not above 0"});
    EXPECT_EQ(orverror, 2);
    EXPECT_EQ(a.duration, untouched.duration);
    EXPECT_EQ(a.calcFlag, untouched.calcFlag);
    EXPECT_EQ(c.duration, 0.0);
    EXPECT_EQ(putCmdCount(), 0u);

    // Three null lobes leave nothing to time.
    GenericGradient n1, n2, n3;
    initNull(n1);
    initNull(n2);
    initNull(n3);
    calc_sim_gradient(n1, n2, n3, 0.0, 0);
    EXPECT_EQ(warnings().size(), 2u);

    restart();
    orvabort = 0;
    init_generic(a, "a", 1.0, 0.0);
    EXPECT_THROW(calc_sim_gradient(a, b, c, 0.0, 0), host::RunAborted);
}

// Without a fixed ramp time the common ramp divides by each lobe's slew rate.
TEST_F(SimTest, ALobeWithoutSlewRateEndsTheRun)
{
    GenericGradient a, b, c;
    build(a, {Kind::Generic, 2.0, 3.1e-3}, "a");
    build(b, {Kind::Dephase, 1e-3}, "b");
    build(c, {Kind::Dephase, 2e-3}, "c");
    b.slewRate = 0.0;
    const double before = a.duration;
    host::clearLog();
    EXPECT_EQ(calc_sim_gradient(a, b, c, 0.0, 0), before);
    EXPECT_EQ(warnings(), std::vector<std::string>{
                              "ERROR calc_sim_gradient: Gradient 1 ('b') has a slew rate of 0"});
    EXPECT_EQ(b.calcFlag, SHORTEST_DURATION_FROM_MOMENT);  // left as it was
    EXPECT_EQ(putCmdCount(), 0u);

    // A fixed ramp time needs no slew rate.
    trampfixed = 2.4e-4;
    host::clearLog();
    calc_sim_gradient(a, b, c, 0.0, 0);
    EXPECT_TRUE(warnings().empty());

    trampfixed = 0.0;
    b.slewRate = 0.0;
    orvabort = 0;
    EXPECT_THROW(calc_sim_gradient(a, b, c, 0.0, 0), host::RunAborted);
}

// A dephase-kind lobe is recomputed by the dephase calculation, a refocus-kind one by the
// refocus calculation: each reports a field a balancing lobe must not use under its own code.
// The lobes' errors stop nothing here.
TEST_F(SimTest, EachKindIsRecomputedByItsOwnCalculation)
{
    GenericGradient a, ref, dep;
    build(a, {Kind::Generic, 2.0, 3.1e-3}, "a");
    build(ref, {Kind::Refocus, 1e-3}, "ref");
    build(dep, {Kind::Dephase, 1e-3}, "dep");
    ref.fov = 10.0;
    dep.fov = 10.0;
    takeOutput();
    const double d = calc_sim_gradient(a, ref, dep, 0.0, 0);
    EXPECT_EQ(reportedCodes(output()),
              (std::vector<int>{code(Err::RefocusUnusedField), code(Err::DephaseUnusedField)}));
    EXPECT_NE(output().find("Function:  calcRefocus\n"), std::string::npos);
    EXPECT_NE(output().find("Function:  calcDephase\n"), std::string::npos);
    EXPECT_TRUE(warnings().empty());
    EXPECT_EQ(a.error, 0);
    EXPECT_NEAR(a.duration, d, kRounding);
}

// Where the gate keeps the three lobes the first element computed, it returns the first's
// duration and leaves them; a lobe that no gated block has left (a fresh null record) makes it
// compute all three.
TEST_F(SimTest, StoppedByTheGateItReturnsTheFirstLobesDuration)
{
    GenericGradient a, b, c;
    const auto design = [&] {
        build(a, {Kind::Generic, 2.0, 3.1e-3}, "a");
        build(b, {Kind::Dephase, 1e-3}, "b");
        initNull(c);
    };
    design();
    const double common = calc_sim_gradient(a, b, c, 6e-3, 1);
    const double left = a.duration;  // as the engine rounded it
    // A later element the gate keeps: the lobes as the same calls left them, the first one's
    // duration returned, nothing written back or written.
    host::ix = 2;
    design();
    b.calcFlag = SHORTEST_DURATION_FROM_MOMENT;
    host::clearLog();
    EXPECT_EQ(calc_sim_gradient(a, b, c, 6e-3, 1), left);
    EXPECT_TRUE(host::callLog().empty());
    EXPECT_EQ(a.duration, left);
    EXPECT_EQ(b.calcFlag, AMPLITUDE_FROM_MOMENT_DURATION_RAMP);
    // A fresh lobe among them: all three computed.
    b.calcFlag = SHORTEST_DURATION_FROM_MOMENT;
    GenericGradient fresh;
    initNull(fresh);
    EXPECT_EQ(calc_sim_gradient(a, b, fresh, 6e-3, 1), common);
    EXPECT_EQ(b.calcFlag, AMPLITUDE_FROM_MOMENT_DURATION_RAMP);
    EXPECT_FALSE(host::callLog().empty());
}

}  // namespace
}  // namespace orv::test
