// A program of its own, as a host runs its array in the acquisition build: each element begun
// afresh (host::beginElement), the frame's part run (retrieve_parameters), then the building
// blocks, over the bundled default set. A program of its own declares nothing unread, so every
// element's records hold what its own arguments ask, to the raster; a record made fresh each
// element is computed on each; and where the gate keeps the records, a block given other values
// ends the run naming it and orvarray.
#include <cmath>
#include <limits>
#include <string>
#include <tuple>
#include <vector>

#include "base/params.h"
#include "base/state.h"
#include "modules/blocks.h"
#include "modules/epi.h"
#include "modules/globals.h"
#include "rf/rffile.h"
#include "sequence/frame.h"
#include "sequence_fixture.h"

namespace orv::test {
namespace {

constexpr double kRaster = 4e-6;

// The lobe a block computed holds the amplitude and the duration asked (to the raster), and its
// samples carry its moment.
void expectHolds(const GenericGradient& g, double duration, double amp = 2.0)
{
    EXPECT_NEAR(g.duration, std::round(duration / kRaster) * kRaster, 1e-12);
    EXPECT_EQ(g.amp, amp);
    double area = 0;
    for (double v : g.dataPoints) area += v * g.resolution;
    EXPECT_GT(g.m0, 0.0);
    EXPECT_NEAR(area, g.m0, 1e-9);
}

// An echo-planar readout of the program's own, its records locals made fresh each element.
struct OwnEpi {
    ReadoutGradient readout, navigator;
    GenericGradient readoutPrephaser, blip, phasePrephaser;
    EpiGradient epi;
};

void designEpi(OwnEpi& r)
{
    init_readout(r.readout, "myro", host::lro, host::np, host::sw);
    init_readout(r.navigator, "mynav", host::lro, host::np, host::sw);
    init_readout_refocus(r.readoutPrephaser, "myror");
    init_phase(r.blip, "mype", host::lpe, host::nv);
    init_phase(r.phasePrephaser, "myper", host::lpe, host::nv);
    init_epi(r.epi);
    ky_order = 'l';
    fract_ky = host::nv * 0.5;
    calc_epi(r.epi, r.readout, r.blip, r.readoutPrephaser, r.phasePrephaser, r.navigator, 1);
}

class OwnProgramTest : public SequenceTest {
protected:
    // Element `e` begun as the host begins it, and the frame's part.
    static void begin(int e)
    {
        host::beginElement(e);
        retrieve_parameters();
    }
    // The lobe `g` designed by the blocks for `duration`.
    static void design(GenericGradient& g, double duration)
    {
        init_generic(g, "dl", 2.0, duration);
        calc_generic(g, 0, "", "");
    }
    // A tr array of equal values, which the gate keeps.
    void installEqualTrs() { install("default.par", kEqualTrs); }
    static inline const std::vector<Change> kEqualTrs = {
        {"array", "tr"}, {"tr", {5, 5, 5}}, {"mintr", "n"}, {"orvarray", 0.0}};
    GenericGradient kept;  // one record over the elements, as a program's global is
};

// The arrays of the cases: te (which changes the lobe below) and tr of equal values (which the
// gate keeps).
const std::vector<std::vector<Change>>& arrays()
{
    static const std::vector<std::vector<Change>> kArrays = {
        {{"array", "te"}, {"te", {0.05, 0.08}}, {"minte", "n"}},
        {{"array", "tr"}, {"tr", {5, 5, 5}}, {"mintr", "n"}},
    };
    return kArrays;
}

std::string arrayed(const std::vector<Change>& changes)
{
    return std::get<std::vector<std::string>>(changes[0].value)[0] + " arrayed";
}

// A lobe whose duration follows te, kept over the elements: designed again for each element's
// te, kept where te does not change.
TEST_F(OwnProgramTest, ALobeFromTeFollowsEachElementsTe)
{
    for (const std::vector<Change>& changes : arrays()) {
        SCOPED_TRACE(arrayed(changes));
        restart();
        kept = {};
        install("default.par", changes);
        for (int e = 1; e <= 2; ++e) {
            SCOPED_TRACE(e);
            begin(e);
            const double asked = (host::te - 0.03) / 2;
            ASSERT_EQ(abortMessage([&] { design(kept, asked); }), "(no abort)");
            expectHolds(kept, asked);
        }
    }
}

// Records made fresh each element, the guide's own pattern, on a te array and on a tr array of
// equal values (which the gate keeps): each element computes its own, the echo-planar readout
// of the program's own too.
TEST_F(OwnProgramTest, ARecordMadeFreshEachElementIsComputedOnEach)
{
    for (const std::vector<Change>& changes : arrays()) {
        SCOPED_TRACE(arrayed(changes));
        restart();
        install("default.par", changes);
        double train = 0;
        for (int e = 1; e <= 2; ++e) {
            SCOPED_TRACE(e);
            begin(e);
            GenericGradient lobe;
            OwnEpi epi;
            ASSERT_EQ(abortMessage([&] {
                          design(lobe, 3e-3);
                          designEpi(epi);
                      }),
                      "(no abort)");
            expectHolds(lobe, 3e-3);
            EXPECT_EQ(epi.epi.etl, host::nv / nseg);
            EXPECT_GT(epi.readout.duration, 0.0);
            if (e == 1) train = epi.readout.duration;
            EXPECT_EQ(epi.readout.duration, train);
        }
    }
}

// A tr array of equal values with values of the program's own passed straight to a block: where
// the gate keeps the record (orvarray 0) the run ends naming the block, the record, the element
// and orvarray; with orvarray 1 every element holds its own.
TEST_F(OwnProgramTest, ValuesOfItsOwnEndTheRunWhereTheGateKeepsTheRecord)
{
    install("default.par", {{"array", "tr"}, {"tr", {5, 5, 5}}, {"mintr", "n"}});
    begin(1);
    design(kept, 1e-3);
    expectHolds(kept, 1e-3);
    begin(2);
    EXPECT_EQ(abortMessage([&] { design(kept, 2e-3); }),
              "ERROR orvspen: init_generic: element 2 gives the gradient 'dl' other values than "
              "element 1 computed it from, and later elements whose parameters are unchanged keep "
              "the records: orvarray 1 computes every element\n");
    expectHolds(kept, 1e-3);

    restart();
    install("default.par", {{"array", "tr"}, {"tr", {5, 5, 5}}, {"mintr", "n"}, {"orvarray", 1}});
    for (int e = 1; e <= 3; ++e) {
        SCOPED_TRACE(e);
        begin(e);
        ASSERT_EQ(abortMessage([&] { design(kept, e * 1e-3); }), "(no abort)");
        expectHolds(kept, e * 1e-3);
    }
}

// The record as it enters a call is part of what the call is given. A program of its own sets a
// field of a global record by element (k, on a tr array of equal values the gate keeps): a
// field the block reads (a generic lobe's duration, between its init and its calculation) ends
// the run on element 2 naming it, both values, the record and orvarray; a field no block
// computes (peAmp, after or before the init) holds on every element what the program set, the
// lobe kept; with orvarray 1 every element holds its own.
TEST_F(OwnProgramTest, AFieldTheProgramSetsIsHeldOrEndsTheRunNamingIt)
{
    struct Row {
        const char* what;
        void (*program)(GenericGradient& g, int k);
        const char* refusal;  // on element 2, or null: every element holds its own
        double amp;
        double duration;  // of every element's lobe, or 0: k ms
        double peAmp;     // times k
    };
    // clang-format off
    const Row rows[] = {
        {"the duration set between the init and the calculation",
         [](GenericGradient& g, int k) {
             init_generic(g, "fw", 2.0, 1e-3);
             g.duration = k * 1e-3;
             calc_generic(g, 0, "", "");
         },
         "ERROR orvspen: calc_generic: element 2 gives the gradient 'fw' other values than "
         "element 1 computed it from (its duration enters as 0.002, on element 1 as 0.001), and "
         "later elements whose parameters are unchanged keep the records: orvarray 1 computes "
         "every element\n", 2.0, 0, 0},
        {"peAmp set between the init and the calculation",
         [](GenericGradient& g, int k) {
             init_generic(g, "gp", 1.0, 1e-3);
             g.peAmp = 10.0 * k;
             calc_generic(g, 0, "", "");
         },
         nullptr, 1.0, 1e-3, 10},
        {"peAmp set before the init",
         [](GenericGradient& g, int k) {
             g.peAmp = 5.0 * k;
             init_generic(g, "gp", 1.0, 1e-3);
             calc_generic(g, 0, "", "");
         },
         nullptr, 1.0, 1e-3, 5},
    };
    // clang-format on
    for (const Row& r : rows) {
        for (const double array : {0.0, 1.0}) {
            SCOPED_TRACE(testing::Message() << r.what << ", orvarray " << array);
            restart();
            install("default.par",
                    {{"array", "tr"}, {"tr", {5, 5, 5}}, {"mintr", "n"}, {"orvarray", array}});
            kept = {};
            for (int k = 1; k <= 3; ++k) {
                SCOPED_TRACE(k);
                begin(k);
                const std::string message = abortMessage([&] { r.program(kept, k); });
                if (r.refusal && array == 0 && k == 2) {
                    EXPECT_EQ(message, r.refusal);
                    break;
                }
                ASSERT_EQ(message, "(no abort)");
                expectHolds(kept, r.duration > 0 ? r.duration : k * 1e-3, r.amp);
                EXPECT_EQ(kept.peAmp, r.peAmp * k);
                // Kept where the gate keeps, computed where orvarray asks.
                EXPECT_EQ(computedThisElement(kept.blocks), k == 1 || array != 0);
            }
        }
    }
}

// A synthesised pulse of a global record takes the settings its settings array does not give
// from the record (the sinc's lobes; none here) and leaves them normalised there: a later element
// enters with what the same call left and keeps the design; where the program sets the lobes
// alike on every element the design is kept too, and where it sets them by element the run ends
// naming them.
TEST_F(OwnProgramTest, ASynthesisedPulseKeepsTheSettingsItLeftInTheRecord)
{
    struct Row {
        const char* what;
        int (*lobes)(int k);  // set before each element's design (0: not set)
        int designed;         // the lobes every element plays
        const char* refusal;  // on element 2, or null
    };
    const Row rows[] = {
        {"the lobes left to the record", [](int) { return 0; }, 5, nullptr},
        {"the lobes set alike", [](int) { return 7; }, 7, nullptr},
        {"the lobes set by element", [](int k) { return 5 + 2 * k; }, 7,
         "ERROR orvspen: shape_rf: element 2 gives the RF pulse 'ORVsinc_ownp' other values than "
         "element 1 computed it from (its lobes enters as 9, on element 1 as 7), and later "
         "elements whose parameters are unchanged keep the records: orvarray 1 computes every "
         "element\n"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        restart();
        installEqualTrs();
        RfPulse& pulse = mt_rf;  // a global of the library's
        pulse = {};
        for (int k = 1; k <= 3; ++k) {
            SCOPED_TRACE(k);
            begin(k);
            if (r.lobes(k) != 0) pulse.lobes = r.lobes(k);
            const std::string message = abortMessage(
                [&] { shape_rf(pulse, "ownp", "ORVsinc", 2e-3, 90.0, host::rof1, host::rof2); });
            if (r.refusal && k == 2) {
                EXPECT_EQ(message, r.refusal);
                break;
            }
            ASSERT_EQ(message, "(no abort)");
            EXPECT_EQ(pulse.lobes, r.designed);
            EXPECT_EQ(pulse.pulseName, "ORVsinc_ownp");
            EXPECT_GT(pulse.header.exciteWidth, 0.0);
            EXPECT_EQ(computedThisElement(pulse.blocks), k == 1);
        }
    }
}

// A copy of a kept record is a record of its own: designed on, it is computed on every element
// (a 4 ms lobe of a 4 ms lobe's moment), never kept as the record it was copied from.
TEST_F(OwnProgramTest, ACopyOfAKeptRecordIsComputedOnEveryElement)
{
    installEqualTrs();
    for (int e = 1; e <= 3; ++e) {
        SCOPED_TRACE(e);
        begin(e);
        GenericGradient twice;
        ASSERT_EQ(abortMessage([&] {
                      init_generic(kept, "lobe", 2.0, 0.002);
                      calc_generic(kept, 0, "", "");
                      twice = kept;
                      twice.duration = 2 * kept.duration;
                      calc_generic(twice, 0, "", "");
                  }),
                  "(no abort)");
        expectHolds(kept, 2e-3);
        expectHolds(twice, 4e-3);
        EXPECT_NEAR(twice.m0, 0.007984, 1e-9);
        // A copy made by construction too, and one moved: the same record elsewhere.
        GenericGradient copied = kept;
        copied.duration = 3 * kept.duration;
        ASSERT_EQ(abortMessage([&] { calc_generic(copied, 0, "", ""); }), "(no abort)");
        expectHolds(copied, 6e-3);
        GenericGradient moved = std::move(copied);
        expectHolds(moved, 6e-3);
    }
}

// One record designed twice an element holds, after each design, that design, on every element:
// the gate keeps each call as the same call left it. A call more than the element that computed
// it made ends the run naming orvarray.
TEST_F(OwnProgramTest, ARecordDesignedTwiceAnElementHoldsEachDesignInTurn)
{
    installEqualTrs();
    for (int e = 1; e <= 3; ++e) {
        SCOPED_TRACE(e);
        begin(e);
        init_generic(kept, "ru", 2.0, 1e-3);
        calc_generic(kept, 0, "", "");
        expectHolds(kept, 1e-3, 2.0);
        init_generic(kept, "ru", 3.0, 2e-3);
        calc_generic(kept, 0, "", "");
        expectHolds(kept, 2e-3, 3.0);
    }
    EXPECT_EQ(abortMessage([&] { init_generic(kept, "ru", 2.0, 1e-3); }),
              "ERROR orvspen: init_generic: element 3 gives the gradient 'ru' other values than "
              "element 1 computed it from, and later elements whose parameters are unchanged keep "
              "the records: orvarray 1 computes every element\n");
    expectHolds(kept, 2e-3, 3.0);
}

// A design given an amplitude that is not a finite number is computed on every element: a kept
// record holds on each element what a fresh record designed there with the same values holds
// (the same message the run ends with, the same error, reports and lobe), whatever the
// elements before were given.
TEST_F(OwnProgramTest, AnAmplitudeThatIsNotFiniteIsComputedOnEveryElement)
{
    constexpr double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Outcome {
        std::string message, reports;
        int error;
        double amp, duration, m0;
        bool operator==(const Outcome&) const = default;
    };
    const auto design = [this](GenericGradient& g, double amp) {
        output().clear();
        Outcome o;
        o.message = abortMessage([&] {
            init_generic(g, "inf", amp, 1e-3);
            calc_generic(g, 0, "", "");
        });
        o.reports = output().text();
        o.error = g.error;
        o.amp = g.amp;
        o.duration = g.duration;
        o.m0 = g.m0;
        return o;
    };
    const std::vector<std::vector<double>> rows = {
        {2.0, inf, 2.0}, {2.0, -inf, 2.0},   {2.0, nan, 2.0},
        {inf, inf, inf}, {-inf, -inf, -inf}, {nan, nan, nan},
    };
    for (const std::vector<double>& amps : rows) {
        SCOPED_TRACE(testing::Message() << amps[0] << " " << amps[1] << " " << amps[2]);
        restart();
        installEqualTrs();
        kept = {};
        for (int e = 1; e <= 3; ++e) {
            SCOPED_TRACE(e);
            begin(e);
            const double amp = amps[static_cast<std::size_t>(e - 1)];
            const Outcome held = design(kept, amp);
            GenericGradient fresh;
            const Outcome asked = design(fresh, amp);
            // NaN fields compare unequal: compared as the text they print.
            EXPECT_EQ(
                testing::PrintToString(std::make_tuple(held.message, held.reports, held.error,
                                                       held.amp, held.duration, held.m0)),
                testing::PrintToString(std::make_tuple(asked.message, asked.reports, asked.error,
                                                       asked.amp, asked.duration, asked.m0)));
            if (std::isfinite(amp) && asked.message == "(no abort)") expectHolds(kept, 1e-3, amp);
        }
    }
    // A number, where the element that computed the record was given one that is not: other
    // values than it was computed from.
    restart();
    installEqualTrs();
    kept = {};
    begin(1);
    design(kept, -inf);
    begin(2);
    EXPECT_EQ(design(kept, 2.0).message,
              "ERROR orvspen: init_generic: element 2 gives the gradient 'inf' other values than "
              "element 1 computed it from, and later elements whose parameters are unchanged keep "
              "the records: orvarray 1 computes every element\n");
}

}  // namespace
}  // namespace orv::test
