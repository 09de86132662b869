// Constructors of the gradient kinds: defaults, the fixed-ramp rule and the calc-flag rule.
#include "grad_fixture.h"

namespace orv::test {
namespace {

class ConstructorTest : public GradTest {};

// Each row sets the global fixed ramp and the host rise time, then lists the ramp time and the
// crusher and lobe calc flags that every newly initialised record must carry.
struct RampCase {
    const char* what;
    double trampfixed = 0;
    double trise = 0;
    double ramp = 0;           // every ramp time of a new record
    std::int32_t crusher = 0;  // crusher calc flags
    std::int32_t lobe = 0;     // refocus / dephase / phase-encode / flow-compensation calc flag
};

TEST_F(ConstructorTest, DefaultsUnderTheFixedRampRule)
{
    // clang-format off
    const RampCase cases[] = {
        {.what = "no fixed ramp", .trampfixed = 0.0, .trise = 1e-4,
         .ramp = 0.0, .crusher = 0, .lobe = 3},
        {.what = "fixed ramp below 1e-9", .trampfixed = 1e-10, .trise = 1e-4,
         .ramp = 0.0, .crusher = 0, .lobe = 3},
        {.what = "fixed ramp above the rise time", .trampfixed = 2e-4, .trise = 1e-4,
         .ramp = 2e-4, .crusher = 4, .lobe = 7},
        {.what = "rise time above the fixed ramp", .trampfixed = 1e-4, .trise = 1.3e-4,
         .ramp = 1.32e-4, .crusher = 4, .lobe = 7},
    };
    // clang-format on
    for (const RampCase& c : cases) {
        // The row's label is attached to every failure inside the loop, so a mismatch names its
        // case.
        SCOPED_TRACE(c.what);
        trampfixed = c.trampfixed;
        host::trise = c.trise;
        // The expected slew rate is recomputed on each row because it follows the row's rise time:
        // for example, gmax divided by 1e-4.
        const double slew = host::gmax / c.trise;

        SliceSelectGradient ss;
        initSliceSelect(ss);
        EXPECT_EQ(ss.type, TYPE_SLICE_SELECT);
        EXPECT_EQ(ss.name, "slice_");
        EXPECT_EQ(ss.rfName, "slice_");
        EXPECT_DOUBLE_EQ(ss.maxGrad, 4.0);
        EXPECT_DOUBLE_EQ(ss.slewRate, slew);
        EXPECT_DOUBLE_EQ(ss.resolution, 4e-6);
        EXPECT_DOUBLE_EQ(ss.rfFraction, 0.5);
        EXPECT_DOUBLE_EQ(ss.gamma, kGamma);
        EXPECT_EQ(ss.writeToDiskFlag, 1);
        EXPECT_EQ(ss.enableButterfly, 0);
        EXPECT_EQ(ss.error, 0);
        EXPECT_TRUE(ss.dataPoints.empty());
        // All five ramp durations must match the row. The 1e-10 row shows that a fixed ramp below
        // 1e-9 counts as none. In the last row, the rise time of 1.3e-4 is 32.5 steps of 4e-6, and
        // the expected 1.32e-4 is 33 steps.
        for (double t : {ss.tramp, ss.cr1RampToCrDuration, ss.cr1RampToSsDuration,
                         ss.cr2RampToCrDuration, ss.cr2RampToZeroDuration})
            EXPECT_NEAR(t, c.ramp, kExact);
        EXPECT_EQ(ss.cr1calcFlag, c.crusher);
        EXPECT_EQ(ss.cr2calcFlag, c.crusher);

        ReadoutGradient ro;
        initReadout(ro);
        EXPECT_EQ(ro.type, TYPE_READOUT);
        EXPECT_EQ(ro.name, "readout_");
        EXPECT_DOUBLE_EQ(ro.echoFraction, 1.0);
        EXPECT_EQ(ro.rollOut, 1);
        EXPECT_DOUBLE_EQ(ro.slewRate, slew);
        for (double t : {ro.tramp, ro.cr1RampToCrDuration, ro.cr1RampToSsDuration,
                         ro.cr2RampToCrDuration, ro.cr2RampToZeroDuration})
            EXPECT_NEAR(t, c.ramp, kExact);
        EXPECT_EQ(ro.cr1calcFlag, c.crusher);
        EXPECT_EQ(ro.cr2calcFlag, c.crusher);

        // The table lets the refocus, dephase and phase kinds share one set of checks through
        // their init function pointers.
        struct Lobe {
            void (*init)(GenericGradient&);
            std::int32_t type;
            const char* name;
        };
        for (const Lobe& l :
             {Lobe{initRefocus, TYPE_REFOCUS, "refocus_"},
              Lobe{initDephase, TYPE_DEPHASE, "dephase_"}, Lobe{initPhase, TYPE_PHASE, "phase_"}}) {
            SCOPED_TRACE(l.name);
            GenericGradient g;
            l.init(g);
            EXPECT_EQ(g.type, l.type);
            EXPECT_EQ(g.name, l.name);
            EXPECT_EQ(g.calcFlag, c.lobe);
            EXPECT_NEAR(g.tramp, c.ramp, kExact);
            EXPECT_DOUBLE_EQ(g.balancingFactor, 1.0);
            EXPECT_EQ(g.shape, SHAPE_TRAPEZOID);
            EXPECT_EQ(g.rampShape, FUNCTION_LINEAR);
            EXPECT_DOUBLE_EQ(g.slewRate, slew);
            EXPECT_DOUBLE_EQ(g.resolution, 4e-6);
            EXPECT_DOUBLE_EQ(g.gamma, kGamma);
            EXPECT_EQ(g.writeToDiskFlag, 1);
            // The segments' resolution and the plateau's name are checked to show that the nested
            // segment records were initialised too.
            EXPECT_DOUBLE_EQ(g.rampUp.resolution, 4e-6);  // segments constructed
            EXPECT_EQ(g.plateau.name, "primitive_");
        }

        // Both flowcomp initialisers must meet the same expectations. Their lobes take the generic
        // kind's defaults, so lobe 2's flag follows the crusher rule, not the lobe rule.
        for (auto init : {initReadoutFlowcomp, initSliceFlowcomp}) {
            FlowcompGradient fc;
            init(fc);
            EXPECT_EQ(fc.type, TYPE_FLOWCOMP);
            EXPECT_EQ(fc.calcFlag, c.lobe);
            EXPECT_NEAR(fc.lobe1Tramp, c.ramp, kExact);
            EXPECT_NEAR(fc.lobe2Tramp, c.ramp, kExact);
            // The lobes carry the generic kind's defaults.
            EXPECT_EQ(fc.lobe1.name, "generic_");
            EXPECT_EQ(fc.lobe2.calcFlag, c.crusher);
            EXPECT_EQ(fc.separation.name, "primitive_");
        }
    }
}

TEST_F(ConstructorTest, FlowcompNamesAndBandwidthDefaults)
{
    FlowcompGradient fc;
    initReadoutFlowcomp(fc);
    EXPECT_EQ(fc.name, "flowcomp_readout_");
    // The same record is initialised a second time, so the slice name and the later defaults must
    // hold after re-initialisation as well.
    initSliceFlowcomp(fc);
    EXPECT_EQ(fc.name, "flowcomp_slice_");
    EXPECT_DOUBLE_EQ(fc.maxGrad, 4.0);
    EXPECT_DOUBLE_EQ(fc.resolution, 4e-6);
    EXPECT_EQ(fc.writeToDiskFlag, 1);

    // Every field starts away from its default, so the equality check proves that initBandwidth
    // writes each one.
    BandwidthInfo b{.acqTime = 1.0,
                    .bandwidth = 2.0,
                    .error = 3,
                    .numPoints = 4,
                    .readoutFraction = 5.0,
                    .resolution = 6.0};
    initBandwidth(b);
    EXPECT_EQ(b, (BandwidthInfo{.acqTime = 0.0,
                                .bandwidth = 0.0,
                                .error = 0,
                                .numPoints = 0,
                                .readoutFraction = 1.0,
                                .resolution = 4e-6}));
}

TEST_F(ConstructorTest, RolloutIsTruncatedTowardZeroExceptForTheReadout)
{
    // These pairs show truncation toward zero: 1.9 becomes 1, -0.5 becomes 0 and -1.5 becomes -1.
    // The readout ignores the parameter and always holds 1.
    for (auto [value, expected] : {std::pair{1.9, 1}, std::pair{-0.5, 0}, std::pair{-1.5, -1}}) {
        SCOPED_TRACE(value);
        host::setParameter("rollout", value);
        SliceSelectGradient ss;
        initSliceSelect(ss);
        GenericGradient g;
        initPhase(g);
        FlowcompGradient fc;
        initSliceFlowcomp(fc);
        ReadoutGradient ro;
        initReadout(ro);
        EXPECT_EQ(ss.rollOut, expected);
        EXPECT_EQ(g.rollOut, expected);
        EXPECT_EQ(fc.rollOut, expected);
        EXPECT_EQ(ro.rollOut, 1);
    }
}

TEST_F(ConstructorTest, OnlyThePhaseKindZeroesItsAmplitudeSplit)
{
    // The fields are given non-default values first. Refocus and dephase clear the samples, the
    // count, the area offset and the error but keep the amplitude split; only initPhase zeroes it.
    GenericGradient g;
    g.peAmp = 1.5;
    g.offsetAmp = -0.25;
    g.dataPoints = {1.0, 2.0};
    g.numPoints = 2;
    g.userAreaOffset = 1e-4;
    g.error = 12;
    initRefocus(g);
    EXPECT_EQ(g.peAmp, 1.5);
    EXPECT_EQ(g.offsetAmp, -0.25);
    EXPECT_TRUE(g.dataPoints.empty());
    EXPECT_EQ(g.numPoints, 0);
    EXPECT_EQ(g.userAreaOffset, 0.0);
    EXPECT_EQ(g.error, 0);
    initDephase(g);
    EXPECT_EQ(g.peAmp, 1.5);
    initPhase(g);
    EXPECT_EQ(g.peAmp, 0.0);
    EXPECT_EQ(g.offsetAmp, 0.0);
}

TEST_F(ConstructorTest, DisplayLevelIsTakenAtConstruction)
{
    // The global is reset before the check, so the expectation only passes if the record copied
    // the level during init rather than reading it later.
    orvdisplay = 2;
    GenericGradient g;
    initRefocus(g);
    orvdisplay = 0;
    EXPECT_EQ(g.display, 2);
}

}  // namespace
}  // namespace orv::test
