// What the acquisition stream plays, timed on a clock (stream_clock.h) and held against what the
// sequence writes back and checks, over the cases where the two once parted: a rephaser longer
// than the echo's first half (a weak gradient set, a low glim), te at its minimum, long and short
// Tf, a receiver rate off the receiver raster, and ramp sampling that lowers the readout lobe.
//   - the chirp pair refocuses at te after the excitation centre (two 180-degree pulses: twice
//     the time between their centres), less twice the Tf shift;
//   - the train's centre lies te + 8 us after the excitation centre (the pads after the chirp
//     powers and before the readout prephaser), moved by the Tf shift;
//   - every slice lasts tr/ns + five 4 us pads + tep, less what the Tf rule takes out;
//   - the echo loop is never shorter than the train, and no gradient runs into the next slice;
//   - the train is played at its shape's STRENGTH; with ramp sampling the played moment from the
//     lobe's centre to each sample of the dwell table is (i - (n-1)/2) dk, dk = 1 / (gamma lro).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "base/params.h"
#include "engine/grd_fixture.h"
#include "first_slice.h"
#include "modules/globals.h"
#include "sequence_fixture.h"
#include "stream_clock.h"

namespace orv::test {
namespace {

using PlayedTest = SequenceTest;

constexpr double kPad = 4e-6;
constexpr double kTol = 1e-11;

struct PlayCase {
    const char* what;
    const char* set;
    std::vector<Change> changes;
    double Tf = 0;  // applied on top of the changes
};

// The shifts the Tf rule documents, from te_delay2 before the rule (d).
struct TfShift {
    double refocus = 0, train = 0, slice = 0;
};
TfShift tfShift(double Tf, double d)
{
    if (Tf > 0 && d > Tf) return {-2 * Tf, -Tf, -Tf};
    if (Tf >= d) return {-2 * d, Tf - 2 * d, std::min(0.0, Tf - 2 * d)};
    return {};
}

// The played moment of the train from its start up to t, from its shape file scaled by the
// statement's amplitude: samples at the ends of their raster steps, linear between them.
double momentTo(const Grd& shape, double scale, double t)
{
    const double step = shape.resolution;
    double m = 0, previous = 0;
    for (std::size_t k = 0; k < shape.samples.size(); ++k) {
        const double a = static_cast<double>(k) * step;
        if (a >= t) break;
        const double v = shape.samples[k] * scale;
        const double span = std::min(step, t - a);
        m += span * (previous + (v - previous) * span / (2 * step));
        previous = v;
    }
    return m;
}

TEST_F(PlayedTest, TheStreamPlaysWhatIsWrittenBack)
{
    // clang-format off
    const PlayCase cases[] = {
        {.what = "default", .set = "default.par", .changes = {}},
        {.what = "longer te", .set = "default.par", .changes = {{"minte", "n"}, {"te", 0.07}}},
        {.what = "40 mT/m, 15 cm fields of view", .set = "default.par", .changes = {{"gmax", 4.0}, {"lro", 15.0}, {"lpe", 15.0}}},
        {.what = "40 mT/m, 15 cm, longer te", .set = "default.par", .changes = {{"gmax", 4.0}, {"lro", 15.0}, {"lpe", 15.0}, {"minte", "n"}, {"te", 0.09}}},
        {.what = "glim 5", .set = "default.par", .changes = {{"glim", 5.0}}},
        {.what = "glim 5, two slices", .set = "default.par", .changes = {{"glim", 5.0}, {"ns", 2.0}, {"pss", {-0.3, 0.3}}}},
        {.what = "Tf 2 ms", .set = "default.par", .changes = {}, .Tf = 0.002},
        {.what = "Tf 1 s", .set = "default.par", .changes = {}, .Tf = 1.0},
        {.what = "glim 5, Tf 3 ms", .set = "default.par", .changes = {{"glim", 5.0}}, .Tf = 0.003},
        {.what = "sw 200000", .set = "default.par", .changes = {{"sw", 200000.0}, {"at", 0.00032}, {"aqtm", 0.00032}}},
        {.what = "sw 300000", .set = "default.par", .changes = {{"sw", 300000.0}, {"at", 0.000213333}, {"aqtm", 0.000213333}}},
        {.what = "sw 300000, two slices", .set = "default.par", .changes = {{"sw", 300000.0}, {"ns", 2.0}, {"pss", {-0.3, 0.3}}}},
        {.what = "ramp sampling", .set = "default.par", .changes = {{"rampsamp", "y"}}},
        {.what = "ramp sampling turned off by a long blip", .set = "default.par", .changes = {{"rampsamp", "y"}, {"tblip", 3e-4}}},
        {.what = "ramp sampling, lowered lobe", .set = "default.par", .changes = {{"rampsamp", "y"}, {"trise", 5e-4}}},
        {.what = "ramp sampling, lowered lobe, two slices", .set = "default.par", .changes = {{"rampsamp", "y"}, {"trise", 5e-4}, {"ns", 2.0}, {"pss", {-0.3, 0.3}}}},
        {.what = "ramp sampling, lowered lobe, groa -0.5", .set = "default.par", .changes = {{"rampsamp", "y"}, {"trise", 5e-4}, {"groa", -0.5}}},
        {.what = "diffusion", .set = "diffusion.par", .changes = {}},
        {.what = "diffusion, longer te", .set = "diffusion.par", .changes = {{"minte", "n"}, {"te", 0.09}}},
        {.what = "arrayed", .set = "arrayed.par", .changes = {}},
    };
    // clang-format on
    for (const PlayCase& c : cases) {
        SCOPED_TRACE(c.what);
        double d = 0;  // te_delay2 before the Tf rule
        if (c.Tf != 0) {
            install(c.set, c.changes);
            run();
            d = last().te_delay2;
        }
        std::vector<Change> changes = c.changes;
        changes.emplace_back("Tf", c.Tf);
        install(c.set, changes);
        ASSERT_EQ(abortOf(), "(no abort)");
        const TfShift shift = tfShift(c.Tf, d);
        const StreamClock clock(stream());
        const FirstSlice f = firstSlice(clock);

        // What is written back is what the stream was built from.
        EXPECT_NEAR(resultLine("te= "), host::te, 5e-7);
        EXPECT_NEAR(resultLine("tr= "), host::tr, 5e-7);
        EXPECT_GE(host::te, last().TEmin);
        EXPECT_NEAR(2 * (f.chirp2 - f.chirp1), host::te + shift.refocus, kTol);
        EXPECT_NEAR(f.trainStart + 0.5 * epiro_grad.duration - f.excitation,
                    host::te + 2 * kPad + shift.train, kTol);

        const auto& slices = clock.passes("msloop");
        const auto& starts = clock.passStarts("msloop");
        ASSERT_EQ(slices.size(), static_cast<std::size_t>(host::ns * nseg));
        for (double slice : slices)
            EXPECT_NEAR(slice, host::tr / host::ns + 5 * kPad + tep + shift.slice, kTol);

        // The echo pairs acquire over the whole train, and nothing plays past its slice.
        EXPECT_GE(f.loopEnd - f.loopStart, epiro_grad.duration - kTol);
        for (const auto& e : clock.of("phase_encode3_oblshapedgradient")) {
            const auto next = std::upper_bound(starts.begin(), starts.end(), e.start + kTol);
            if (next == starts.end()) continue;
            EXPECT_LE(e.start + StreamClock::num(e.entry, 3), *next + kTol) << e.entry->text;
        }

        // The train at its shape's STRENGTH, and with ramp sampling each sample in its place.
        const Grd shape = decodeGrd(dirs().user() / "shapelib" / (epiro_grad.name + ".GRD"));
        EXPECT_NEAR(f.trainAmp, shape.strength, 1e-7 * shape.strength);
        EXPECT_NEAR(resultLine("Gro= "), f.trainAmp, 5e-7);
        if (epi_grad.npRamp > 0) {
            // A negative groa lowers the positive lobes on purpose: take the first lobe played
            // at the full amplitude (a negative one runs through k backwards).
            const int j = groa < 0 ? 1 : 0;
            const double sign = j == 0 ? 1.0 : -1.0;
            const auto& dwell = epi_grad.dwell;
            const double lobe = epiro_grad.duration / epi_grad.etl;
            const double dk = 1 / (host::nuc_gamma() * host::lro);
            const double scale = f.trainAmp / shape.strength;
            const double start = j * lobe;
            const double atCentre = momentTo(shape, scale, start + 0.5 * lobe);
            const double n = static_cast<double>(dwell.size());
            double t = epi_grad.skip;
            for (std::size_t i = 0; i < dwell.size(); ++i) {
                const double k = sign * (momentTo(shape, scale, start + t) - atCentre) / dk;
                EXPECT_NEAR(k, static_cast<double>(i) - (n - 1) / 2, 0.5) << "sample " << i;
                t += dwell[i];
            }
        }
    }
}

}  // namespace
}  // namespace orv::test
