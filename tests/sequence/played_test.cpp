// What the acquisition stream plays, timed on a clock (stream_clock.h) and held against what the
// sequence writes back and checks, over the cases where the two once parted: a rephaser longer
// than the echo's first half (a weak gradient set, a low glim), te at its minimum, long and short
// Tf, a receiver rate off the receiver raster, a readout ramp the echo-planar builder finds too
// short (at the test's threshold, beyond it, lengthened), ramp sampling (plain and lowering the
// readout lobe), a crusher time off the raster, segments, the y encoding's sign and share, the
// spoiler, the preparation modules (each water-suppression scheme, fat saturation, both, over
// segments and arrayed elements), and the diffusion lobes (b = 0 alone, on a fast gradient set
// and arrayed with two b-values, a lobe below one DAC step, full strength along z, x and the
// diagonal, long lobes). Below them, the excitation at every flip and width, and a diffusion
// series' b-matrices: the lobes' along their direction, the imaging gradients' by position.
//   - the chirp pair refocuses at te after the excitation centre (two 180-degree pulses: twice
//     the time between their centres), less twice the Tf shift;
//   - the train's centre lies te + 8 us after the excitation centre (the pads after the chirp
//     powers and before the readout prephaser), moved by the Tf shift;
//   - a transient lasts nseg tr and every slice (tr - the preparation/nseg)/ns + five 4 us pads
//     + tep, whatever the Tf rule takes out of the fillers and the spoiler's reserve in TR (the
//     slice's filler plays both); the experiment time counts what is played, and the minimum tr
//     written is the one below which a tr is refused;
//   - the echo loop is never shorter than the train, and no gradient runs into the next slice;
//   - the train is played at its shape's STRENGTH and within the slew rate gmax/trise; with ramp
//     sampling the played moment from the lobe's centre to each sample of the dwell table is
//     (i - (n-1)/2) dk, dk = 1 / (gamma lro);
//   - every acquisition window (np/2 points at its dwell from where acquire is issued) is
//     centred on its readout lobe, and the moments played from the excitation's centre (the
//     sign inverted at each chirp's centre) put k = 0 of the readout axis at each window's
//     middle, its first and last points symmetric about it, and rephase the slice axis at the
//     train's centre and the phase axis at every window.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <numbers>
#include <string>
#include <vector>

#include "base/params.h"
#include "base/text.h"
#include "first_slice.h"
#include "modules/bvalue.h"
#include "modules/globals.h"
#include "modules/prep_support.h"
#include "sequence_fixture.h"
#include "stream_clock.h"
#include "support/grd_fixture.h"

namespace orv::test {
namespace {

using PlayedTest = SequenceTest;

constexpr double kPad = 4e-6;

struct PlayCase {
    const char* what;
    const char* set = "default.par";
    std::vector<Change> changes = {};
    double Tf = 0;  // applied on top of the changes
    // The diffusion lobes play 0 on x and y, and the z lobes half the slice rephaser each.
    bool bZero = false;
};

// The shifts the Tf rule documents, from te_delay2 before the rule (d): of the chirps' refocusing
// point and of the train within the slice (the slice's length stays).
struct TfShift {
    double refocus = 0, train = 0;
};
TfShift tfShift(double Tf, double d)
{
    if (Tf > 0 && d > Tf) return {-2 * Tf, -Tf};
    if (Tf >= d) return {-2 * d, Tf - 2 * d};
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

// The gradients one slice pass plays, on the logical axes x (readout), y (phase), z (slice),
// from the gradient statements and the shape files they name. A statement's amplitude on an
// axis is its static value + step x the multiplier's value; the only multiplier the sequence
// uses is vsegsign (+1 in even segments, -1 in odd ones), 0 names none.
class PlayedGradients {
public:
    PlayedGradients(const std::vector<StreamClock::Event>& events, double vsegsign,
                    const std::filesystem::path& shapelib)
    {
        for (const StreamClock::Event& e : events) {
            if (e.entry->call != "phase_encode3_oblshapedgradient") continue;
            for (std::size_t axis = 0; axis < 3; ++axis) {
                std::string name = e.entry->args.at(axis);
                name = name.substr(1, name.size() - 2);  // quoted
                if (name.empty()) continue;
                const int multiplier = std::stoi(e.entry->args.at(10 + axis));
                EXPECT_TRUE(multiplier == 0 || multiplier == host::v29) << e.entry->text;
                const double value = multiplier == host::v29 ? vsegsign : 0.0;
                const double amp = StreamClock::num(e.entry, 4 + axis) +
                                   StreamClock::num(e.entry, 7 + axis) * value;
                auto it = shapes_.find(name);
                if (it == shapes_.end())
                    it = shapes_.emplace(name, decodeGrd(shapelib / (name + ".GRD"))).first;
                const Grd& shape = it->second;
                lobes_[axis].push_back({e.start, &shape, amp / shape.strength, name});
                for (double v : shape.samples)
                    largest_[axis] = std::max(largest_[axis], std::fabs(v * amp / shape.strength));
            }
        }
    }

    // The moment axis `axis` plays over [a, b].
    double integral(std::size_t axis, double a, double b) const
    {
        double m = 0;
        for (const Lobe& l : lobes_[axis])
            m +=
                momentTo(*l.shape, l.scale, b - l.start) - momentTo(*l.shape, l.scale, a - l.start);
        return m;
    }
    // The moment at t from the excitation's centre, its sign inverted at each chirp's centre.
    double moment(std::size_t axis, double excitation, const std::vector<double>& inversions,
                  double t) const
    {
        double m = 0, from = excitation;
        for (double c : inversions) {
            if (c >= t) break;
            m = -(m + integral(axis, from, c));
            from = c;
        }
        return m + integral(axis, from, t);
    }
    double largest(std::size_t axis) const { return largest_[axis]; }
    // The gradient axis `axis` plays at `from` + (n + 1/2) `step`, n = 0 .. count - 1 (G/cm).
    std::vector<double> sampled(std::size_t axis, double from, double step, std::size_t count) const
    {
        std::vector<double> out(count, 0.0);
        for (const Lobe& l : lobes_[axis]) {
            const double end = l.start + l.shape->resolution * double(l.shape->samples.size());
            const double first = std::max(0.0, std::floor((l.start - from) / step - 0.5));
            for (auto n = static_cast<std::size_t>(first); n < count; ++n) {
                const double t = from + (double(n) + 0.5) * step;
                if (t >= end) break;
                out[n] += valueOf(*l.shape, l.scale, t - l.start);
            }
        }
        return out;
    }
    // The gradient axis `axis` plays at t (G/cm).
    double value(std::size_t axis, double t) const
    {
        double v = 0;
        for (const Lobe& l : lobes_[axis]) v += valueOf(*l.shape, l.scale, t - l.start);
        return v;
    }
    // A shape's value `t` after its start, scaled: samples at the ends of their raster steps,
    // linear between them, as momentTo integrates it (0 outside the shape).
    static double valueOf(const Grd& shape, double scale, double t)
    {
        if (!(t > 0)) return 0.0;
        const double at = t / shape.resolution;
        const auto k = static_cast<std::size_t>(at);
        if (k >= shape.samples.size()) return 0.0;
        const double previous = k == 0 ? 0.0 : shape.samples[k - 1];
        return scale * (previous + (shape.samples[k] - previous) * (at - double(k)));
    }

    // Each lobe's steepest step on an axis (G/cm in one raster sample, from and to 0 at its
    // ends), with its raster and one DAC step of its scale.
    struct Slope {
        std::string name;
        double steepest, resolution, dacStep;
    };
    std::vector<Slope> slopes(std::size_t axis) const
    {
        std::vector<Slope> out;
        for (const Lobe& l : lobes_[axis]) {
            double steepest = 0, previous = 0;
            for (double v : l.shape->samples) {
                steepest = std::max(steepest, std::fabs(v - previous));
                previous = v;
            }
            steepest = std::max(steepest, std::fabs(previous));
            const double scale = std::fabs(l.scale);
            out.push_back({l.name, steepest * scale, l.shape->resolution,
                           dacStep(l.shape->strength * scale)});
        }
        return out;
    }

private:
    struct Lobe {
        double start;
        const Grd* shape;
        double scale;  // from the shape's samples to G/cm
        std::string name;
    };
    std::map<std::string, Grd> shapes_;
    std::array<std::vector<Lobe>, 3> lobes_;
    std::array<double, 3> largest_{};
};

// One slice pass as the clock plays it, from `from` until `to`: its events (the loop's own left
// out) and the times its gradients' moments are taken from: the excitation's refocusing point,
// the chirps' centres, the readout train's start and every acquisition's start.
struct Pass {
    std::vector<StreamClock::Event> events;
    double excitation = 0, trainStart = 0;
    std::vector<double> chirps, acquisitions;
};
Pass passBetween(const StreamClock& clock, double from, double to)
{
    Pass p;
    for (const StreamClock::Event& e : clock.events())
        if (e.start >= from && e.start < to && e.entry->call != "msloop") p.events.push_back(e);
    for (const StreamClock::Event& e : p.events) {
        const std::string& call = e.entry->call;
        if (call == "genRFShapedPulse")
            p.excitation = e.start + StreamClock::num(e.entry, 3) +
                           (1 - ss_grad.rfFraction) * StreamClock::num(e.entry, 0);
        if (call == "gen_shapedpulselist")
            p.chirps.push_back(e.start + StreamClock::num(e.entry, 3) +
                               0.5 * StreamClock::num(e.entry, 1));
        if (call == "phase_encode3_oblshapedgradient" &&
            e.entry->args.at(0) == "\"" + epiro_grad.name + "\"")
            p.trainStart = e.start;
        if (call == "acquire") p.acquisitions.push_back(e.start);
    }
    return p;
}

// The windows and moments of the first slice pass of each segment: every window's middle at its
// lobe's centre (tep later); with groa 0, k = 0 of the readout axis at each window's middle and its
// first and last points symmetric about it; the slice axis rephased at the train's centre and the
// phase axis at every window's middle.
void expectWindowsOnTheirLobes(const StreamClock& clock, const std::filesystem::path& shapelib)
{
    constexpr double kStepTol = 0.1;
    const auto& starts = clock.passStarts("msloop");
    const auto& lengths = clock.passes("msloop");
    const double lobe = epiro_grad.duration / epi_grad.etl;
    const double dk = 1 / (host::nuc_gamma() * host::lro);
    const std::size_t slices = static_cast<std::size_t>(host::ns);
    for (std::size_t segment = 0; segment * slices < starts.size(); ++segment) {
        SCOPED_TRACE("segment " + std::to_string(segment));
        const double from = starts[segment * slices];
        const double to = from + lengths[segment * slices];
        const Pass pass = passBetween(clock, from, to);
        const PlayedGradients g(pass.events, segment % 2 == 0 ? 1.0 : -1.0, shapelib);
        const double excitation = pass.excitation, trainStart = pass.trainStart;
        const std::vector<double>&chirps = pass.chirps, &acquisitions = pass.acquisitions;
        ASSERT_EQ(chirps.size(), 2u);
        ASSERT_EQ(acquisitions.size(), static_cast<std::size_t>(epi_grad.etl));
        const double trainCentre = trainStart + 0.5 * epiro_grad.duration;
        EXPECT_LE(std::fabs(g.moment(2, excitation, chirps, trainCentre)),
                  4e-6 * g.largest(2) + 1e-15)
            << "slice axis at the train's centre";
        const double points = host::np / 2, dwell = 1 / host::sw;
        for (std::size_t j = 0; j < acquisitions.size(); ++j) {
            SCOPED_TRACE("echo " + std::to_string(j));
            const double middle = acquisitions[j] + points / 2 * dwell;
            EXPECT_NEAR(middle, trainStart + tep + (static_cast<double>(j) + 0.5) * lobe,
                        kStreamClock);
            // tep delays the acquisitions behind the train by the gradients' lag on the
            // scanner, which the clock does not play: their moments are checked without it.
            if (tep != 0) continue;
            EXPECT_LE(std::fabs(g.moment(1, excitation, chirps, middle)),
                      4e-6 * g.largest(1) + 1e-15)
                << "phase axis";
            if (groa != 0) continue;  // groa moves k by design
            auto k = [&](double t) { return g.moment(0, excitation, chirps, t) / dk; };
            EXPECT_LE(std::fabs(k(middle)), kStepTol) << "k at the window's middle";
            const double first = k(acquisitions[j] + 0.5 * dwell);
            const double last = k(acquisitions[j] + (points - 0.5) * dwell);
            EXPECT_LE(std::fabs(first + last), kStepTol) << "k " << first << " ... " << last;
        }
    }
}

TEST_F(PlayedTest, TheStreamPlaysWhatIsWrittenBack)
{
    // clang-format off
    const PlayCase cases[] = {
        {.what = "default"},
        {.what = "longer te", .changes = {{"minte", "n"}, {"te", 0.07}}},
        {.what = "40 mT/m, 15 cm fields of view",
         .changes = {{"gmax", 4.0}, {"lro", 15.0}, {"lpe", 15.0}}},
        {.what = "40 mT/m, 15 cm, longer te",
         .changes = {{"gmax", 4.0}, {"lro", 15.0}, {"lpe", 15.0}, {"minte", "n"}, {"te", 0.09}}},
        {.what = "glim 5", .changes = {{"glim", 5.0}}},
        {.what = "glim 5, two slices",
         .changes = {{"glim", 5.0}, {"ns", 2.0}, {"pss", {-0.3, 0.3}}}},
        {.what = "Tf 2 ms", .Tf = 0.002},
        {.what = "Tf 5 ms", .Tf = 0.005},
        {.what = "Tf 13 ms, a tr given, fat saturation",
         .changes = {{"mintr", "n"}, {"tr", 2.429}, {"fsat", "y"}}, .Tf = 0.013},
        {.what = "Tf 5.5 ms, two segments, two slices",
         .changes = {{"nseg", 2.0}, {"ns", 2.0}, {"pss", {-0.3, 0.3}}}, .Tf = 0.0055},
        {.what = "Tf 1 s", .Tf = 1.0},
        {.what = "glim 5, Tf 3 ms", .changes = {{"glim", 5.0}}, .Tf = 0.003},
        {.what = "sw 200000", .changes = {{"sw", 200000.0}, {"at", 0.00032}, {"aqtm", 0.00032}}},
        {.what = "sw 300000",
         .changes = {{"sw", 300000.0}, {"at", 0.000213333}, {"aqtm", 0.000213333}}},
        {.what = "sw 300000, two slices",
         .changes = {{"sw", 300000.0}, {"ns", 2.0}, {"pss", {-0.3, 0.3}}}},
        {.what = "half the field of view at half the bandwidth: the ramp test fires at its "
                 "threshold",
         .changes = {{"lro", 1.5}, {"sw", 125000.0}, {"at", 0.000512}, {"aqtm", 0.000512}}},
        {.what = "half the field of view at half the bandwidth, tblip 1.08e-4: the ramp test fires",
         .changes = {{"lro", 1.5}, {"sw", 125000.0}, {"at", 0.000512}, {"aqtm", 0.000512},
                     {"tblip", 1.08e-4}}},
        {.what = "half the field of view at half the bandwidth, tblip 2e-4: the ramp lengthened",
         .changes = {{"lro", 1.5}, {"sw", 125000.0}, {"at", 0.000512}, {"aqtm", 0.000512},
                     {"tblip", 2e-4}}},
        {.what = "ramp sampling", .changes = {{"rampsamp", "y"}}},
        {.what = "ramp sampling turned off by a long blip",
         .changes = {{"rampsamp", "y"}, {"tblip", 3e-4}}},
        {.what = "ramp sampling, lowered lobe", .changes = {{"rampsamp", "y"}, {"trise", 5e-4}}},
        {.what = "ramp sampling, lowered lobe, two slices",
         .changes = {{"rampsamp", "y"}, {"trise", 5e-4}, {"ns", 2.0}, {"pss", {-0.3, 0.3}}}},
        {.what = "ramp sampling, lowered lobe, groa -0.5",
         .changes = {{"rampsamp", "y"}, {"trise", 5e-4}, {"groa", -0.5}}},
        {.what = "ramp sampling, lowered lobe at 500 kHz",
         .changes = {{"rampsamp", "y"}, {"sw", 500000.0}, {"np", 64.0}, {"at", 0.000064},
                     {"aqtm", 0.000064}, {"lro", 4.0}}},
        {.what = "ramp sampling, two slices",
         .changes = {{"rampsamp", "y"}, {"ns", 2.0}, {"pss", {-0.3, 0.3}}}},
        {.what = "two segments", .changes = {{"nseg", 2.0}}},
        {.what = "Gysign -1", .changes = {{"Gysign", -1.0}}},
        {.what = "belta 0.3", .changes = {{"belta", 0.3}}},
        {.what = "tep", .changes = {{"tep", 1e-5}}},
        {.what = "tcrush 0.25 ms, off the raster", .changes = {{"tcrush", 0.00025}}},
        {.what = "three slices, a tr given",
         .changes = {{"ns", 3.0}, {"pss", {-0.5, 0.0, 0.5}}, {"mintr", "n"}, {"tr", 0.5}}},
        {.what = "two segments, a tr given",
         .changes = {{"nseg", 2.0}, {"mintr", "n"}, {"tr", 0.2}}},
        {.what = "spoiler reserved, played by the filler",
         .changes = {{"gspoil", 1.0}, {"tspoil", 0.001}}},
        {.what = "VAPOR", .changes = {{"ws", "y"}}},
        {.what = "VAPOR, a tr given", .changes = {{"ws", "y"}, {"mintr", "n"}, {"tr", 1.0}}},
        {.what = "VAPOR, pulses off", .changes = {{"ws", "y"}, {"wsrf", "n"}}},
        {.what = "WET, d1 0.5", .changes = {{"ws", "y"}, {"wss", "wet"}, {"d1", 0.5}}},
        {.what = "DRY", .changes = {{"ws", "y"}, {"wss", "dry"}}},
        {.what = "single CHESS", .changes = {{"ws", "y"}, {"wss", "1chess"}}},
        {.what = "fat saturation, three slices",
         .changes = {{"fsat", "y"}, {"ns", 3.0}, {"pss", {-0.5, 0.0, 0.5}}}},
        {.what = "fat saturation, three slices, tr arrayed",
         .changes = {{"fsat", "y"}, {"ns", 3.0}, {"pss", {-0.5, 0.0, 0.5}}, {"array", "tr"},
                     {"tr", {0.3, 0.3}}, {"mintr", "n"}}},
        {.what = "water suppression and fat saturation", .changes = {{"ws", "y"}, {"fsat", "y"}}},
        {.what = "water suppression and fat saturation, two segments",
         .changes = {{"ws", "y"}, {"fsat", "y"}, {"nseg", 2.0}}},
        {.what = "diffusion", .set = "diffusion.par"},
        {.what = "diffusion, longer te", .set = "diffusion.par",
         .changes = {{"minte", "n"}, {"te", 0.09}}},
        {.what = "diffusion, long lobes", .set = "diffusion.par", .changes = {{"tDELTA", 0.03}}},
        {.what = "diffusion, b = 0", .set = "diffusion.par", .changes = {{"gdiff", 0.0}},
         .bZero = true},
        {.what = "diffusion, b = 0 on a fast gradient set (trise 20 us)", .set = "diffusion.par",
         .changes = {{"gdiff", 0.0}, {"trise", 2e-5}}, .bZero = true},
        {.what = "diffusion, gdiff 0.001 below one DAC step of gmax 100", .set = "diffusion.par",
         .changes = {{"gmax", 100.0}, {"gdiff", 0.001}}, .bZero = true},
        {.what = "diffusion, b = 0 and two b-values arrayed", .set = "diffusion.par",
         .changes = {{"array", "gdiff"}, {"gdiff", {0, 5, 10}}}},
        {.what = "diffusion along z at gdiff 25, above glim*gmax", .set = "diffusion.par",
         .changes = {{"dro", 0.0}, {"dpe", 0.0}, {"dsl", 1.0}, {"gdiff", 25.0}}},
        {.what = "diffusion along the diagonal at gdiff 30", .set = "diffusion.par",
         .changes = {{"gdiff", 30.0}}},
        {.what = "diffusion along x at gdiff 100, gmax 100", .set = "diffusion.par",
         .changes = {{"gmax", 100.0}, {"dro", 1.0}, {"dpe", 0.0}, {"dsl", 0.0}, {"gdiff", 100.0}}},
        {.what = "diffusion along x at gdiff 30, long lobes", .set = "diffusion.par",
         .changes = {{"dro", 1.0}, {"dpe", 0.0}, {"dsl", 0.0}, {"gdiff", 30.0}, {"tdelta", 0.02},
                     {"tDELTA", 0.04}}},
        {.what = "arrayed", .set = "arrayed.par"},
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
        const TfShift shift = tfShift(c.Tf, d);
        double written = 0;  // the first element's tr, which the refusal below is run for
        for (int ix = 1; ix <= host::arrayElements(); ++ix) {
            SCOPED_TRACE("element " + std::to_string(ix));
            ASSERT_EQ(abortOf(Build::Acquisition, ix), "(no abort)");
            const StreamClock clock(stream());
            const FirstSlice f = firstSlice(clock);

            // What is written back is what the stream was built from.
            EXPECT_NEAR(resultLine("te= "), host::te, kResultLine);
            EXPECT_NEAR(resultLine("tr= "), host::tr, kResultLine);
            if (ix == 1) written = resultLine("tr= ");
            EXPECT_GE(host::te, last().TEmin);
            if (c.bZero) {
                std::size_t lobes = 0;
                for (const host::LogEntry* e : calls("phase_encode3_oblshapedgradient")) {
                    if (e->args.at(0) != "\"" + diff_grad.name + "\"") continue;
                    ++lobes;
                    EXPECT_EQ(StreamClock::num(e, 4), 0.0) << e->text;
                    EXPECT_EQ(StreamClock::num(e, 5), 0.0) << e->text;
                }
                EXPECT_EQ(lobes, 2u);
                EXPECT_EQ(resultLine("Gzd1= "), resultLine("Gzd2= "));
            }
            EXPECT_NEAR(2 * (f.chirp2 - f.chirp1), host::te + shift.refocus, kStreamClock);
            EXPECT_NEAR(f.trainStart + 0.5 * epiro_grad.duration - f.excitation,
                        host::te + 2 * kPad + shift.train, kStreamClock);

            // A transient lasts nseg tr: the preparation plays once, before the segment loop, and
            // each pass over the slices counts a 1/nseg share of it. The pads: the 4 us that opens
            // the stream, five 4 us pads and tep in each slice; neither the Tf shift nor the
            // spoiler's reserve changes the slice's length.
            const auto& slices = clock.passes("msloop");
            const auto& starts = clock.passStarts("msloop");
            ASSERT_EQ(slices.size(), static_cast<std::size_t>(host::ns * nseg));
            const double pads = 5 * kPad + tep;
            const double preparation = clock.passStarts("loop").at(0) - kPad;
            for (double slice : slices)
                EXPECT_NEAR(slice, (host::tr - preparation / nseg) / host::ns + pads, kStreamClock);
            const double transient = clock.end() - kPad - static_cast<double>(slices.size()) * pads;
            EXPECT_NEAR(transient, nseg * host::tr, kStreamClock);
            // The experiment time counts what every transient of every element plays.
            ASSERT_EQ(calls("g_setExpTime").size(), 1u);
            EXPECT_NEAR(StreamClock::num(calls("g_setExpTime")[0], 0),
                        host::nt * host::arrayElements() * transient + ssc * host::tr, kIdentity);

            // The echo pairs acquire over the whole train (the acquisition ends tep after the
            // train does), and nothing plays past its slice.
            EXPECT_GE(f.loopEnd - f.loopStart, epiro_grad.duration - kStreamClock);
            EXPECT_NEAR(f.loopEnd - f.trainStart, epiro_grad.duration + tep, kStreamClock);
            for (const auto& e : clock.of("phase_encode3_oblshapedgradient")) {
                const auto next =
                    std::upper_bound(starts.begin(), starts.end(), e.start + kStreamClock);
                if (next == starts.end()) continue;
                EXPECT_LE(e.start + StreamClock::num(e.entry, 3), *next + kStreamClock)
                    << e.entry->text;
            }

            expectWindowsOnTheirLobes(clock, dirs().user() / "shapelib");

            // The train at its shape's STRENGTH, and with ramp sampling each sample in its place.
            const Grd shape = decodeGrd(dirs().user() / "shapelib" / (epiro_grad.name + ".GRD"));
            EXPECT_NEAR(f.trainAmp, shape.strength, kStrengthDigits * shape.strength);
            // The readout plays within the system's slew rate, up to a DAC step a sample.
            double steepest = 0, previous = 0;
            for (double v : shape.samples) {
                steepest = std::max(steepest, std::fabs(v - previous));
                previous = v;
            }
            EXPECT_LE(steepest * f.trainAmp / shape.strength,
                      host::gmax / host::trise * shape.resolution + f.trainAmp / 32767);
            EXPECT_NEAR(resultLine("Gro= "), f.trainAmp, kResultLine);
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
                constexpr double kHalfLine = 0.5;  // each sample within half a line of k-space
                double t = epi_grad.skip;
                for (std::size_t i = 0; i < dwell.size(); ++i) {
                    const double k = sign * (momentTo(shape, scale, start + t) - atCentre) / dk;
                    EXPECT_NEAR(k, static_cast<double>(i) - (n - 1) / 2, kHalfLine)
                        << "sample " << i;
                    t += dwell[i];
                }
            }
        }
        // The minimum the sequence writes is the one it plays: a tr below it is refused.
        if (!switchedOn(mintr)) continue;
        changes.emplace_back("mintr", "n");
        changes.emplace_back("tr", written - 1e-5);
        install(c.set, changes);
        char expected[128];
        const std::string message = abortOf();
        EXPECT_NEAR(trmin, written, kResultLine);
        std::snprintf(expected, sizeof expected,
                      "orvspen: Requested tr too short.  Min tr = %.2f ms\n",
                      std::ceil(trmin * 100000) / 100);
        EXPECT_EQ(message, expected);
    }
}

// The values of a list argument as the log gives it ("[0, 5981.3]").
std::vector<double> listValues(const std::string& text)
{
    std::vector<double> values;
    for (std::size_t at = 1; at < text.size();) {
        std::size_t used = 0;
        values.push_back(std::stod(text.substr(at), &used));
        at += used + 2;  // ", " or "]"
    }
    return values;
}

// An excitation is designed, at every flip and every width, for the bandwidth it is played at
// (its shape's excite width over the width the host plays, p1 rounded), and the stream plays its
// slice lobe at the amplitude the shape, the offsets and the rephaser are designed for (not
// Gzenc, which follows the unrounded p1; the rounding's share grows as p1 shortens: a high
// Rvalue, few lines, ramp sampling). In slice `slice`:
//   - the gradient played under the whole pulse is the one the offsets are designed for (the
//     position list's and each frequency over gamma * pss), within 1e-4;
//   - from the played gradient, the played offsets and the played bandwidth, each slice lies at
//     its pss and is thk thick, within 0.1 %;
//   - the slice axis is rephased at the train's centre (the rephaser is designed for the lobe);
//   - every lobe of the pass slews within gmax/trise plus one DAC step a raster sample;
//   - p1 and Gzenc are written back as designed (p1 unrounded), and the chirps' z encoding and
//     Gz_acq play Gzenc.
// p1, the timing and the stream but the pulse's power are those of the same protocol at 90
// degrees.
TEST_F(PlayedTest, AnExcitationOfAnyFlipIsDesignedForTheGradientPlayedUnderIt)
{
    struct Row {
        const char* what;
        double flip;
        std::vector<Change> changes;
        std::size_t slice;
    };
    const std::vector<Change> shortPulse = {
        {"nv", 16.0}, {"Rvalue", 120.0}, {"cpcor", 0.6}, {"pss", 3.0}};
    std::vector<Change> thicker = shortPulse;
    thicker.emplace_back("thk", 2.06);
    std::vector<Change> rampSampled = shortPulse;
    rampSampled.emplace_back("rampsamp", "y");
    const std::vector<Change> twoSlices = {{"nv", 16.0},   {"Rvalue", 142.0},
                                           {"cpcor", 0.5}, {"rampsamp", "y"},
                                           {"ns", 2.0},    {"pss", {-2.0, 3.94}}};
    const Row rows[] = {
        {"flip1 90", 90, {}, 0},
        {"flip1 150", 150, {}, 0},
        {"flip1 180", 180, {}, 0},
        {"flip1 150, the second of two slices", 150, {{"ns", 2.0}, {"pss", {0.0, 0.5}}}, 1},
        {"p1 227.59 us played at 230 us, pss 3", 90, shortPulse, 0},
        {"p1 227.59 us played at 230 us, pss 3, flip1 180", 180, shortPulse, 0},
        {"p1 227.59 us played at 230 us, thk 2.06: the slice lobe's ramp at the slew rate", 90,
         thicker, 0},
        {"ramp sampling: p1 211.33 us played at 210 us, pss 3", 90, rampSampled, 0},
        {"ramp sampling, Rvalue 142: p1 178.59 us played at 180 us, the slice at pss 3.94", 90,
         twoSlices, 1},
        {"ramp sampling, Rvalue 142: the slice at pss -2", 90, twoSlices, 0},
    };
    // The stream's timeline and its statements but the powers, which follow the flip.
    const auto timeline = [](const StreamClock& clock) {
        std::vector<std::string> out;
        for (const StreamClock::Event& e : clock.events())
            if (e.entry->call != "genPower" && e.entry->call != "genPowerF")
                out.push_back(sformat("%.12f ", e.start) + e.entry->text);
        return out;
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        std::vector<Change> changes = row.changes;
        changes.emplace_back("flip1", 90.0);
        install("default.par", changes);
        ASSERT_EQ(abortOf(), "(no abort)");
        const double p1At90 = resultLine("p1= ");
        const std::vector<std::string> at90 = timeline(StreamClock(stream()));
        changes.back() = Change("flip1", row.flip);
        install("default.par", changes);
        ASSERT_EQ(abortOf(), "(no abort)");
        EXPECT_EQ(resultLine("p1= "), p1At90);
        const StreamClock clock(stream());
        const std::vector<std::string> played = timeline(clock);
        ASSERT_EQ(played.size(), at90.size());
        for (std::size_t i = 0; i < played.size(); ++i)
            if (played[i] != at90[i]) {
                ADD_FAILURE() << "statement " << i << ": " << played[i] << "\nat 90: " << at90[i];
                break;
            }

        // What is written back is the design: p1 unrounded from the chirps' z bandwidth, Gzenc
        // the slice of thk at that bandwidth; the chirps' z encoding and Gz_acq play Gzenc.
        const double gamma = host::nuc_gamma();
        const double BWz = resultLine("BWz= ");
        EXPECT_NEAR(resultLine("p1= "), p1_rf.header.exciteWidth / BWz * 1e6,
                    1e-6 * resultLine("p1= "));
        const double Gzenc = resultLine("Gzenc= ");
        EXPECT_NEAR(Gzenc, BWz / gamma / (host::thk * 0.1), kResultLine);
        for (const host::LogEntry* e : calls("phase_encode3_oblshapedgradient")) {
            if (e->args.at(2) == "\"" + Gz_enc.name + "\"" ||
                e->args.at(2) == "\"" + Gz_acq.name + "\"") {
                EXPECT_NEAR(StreamClock::num(e, 6), Gzenc, kResultLine) << e->text;
            }
        }

        const double from = clock.passStarts("msloop").at(row.slice);
        const double to = from + clock.passes("msloop").at(row.slice);
        const Pass pass = passBetween(clock, from, to);
        const PlayedGradients g(pass.events, 1.0, dirs().user() / "shapelib");
        const double excitation = pass.excitation;
        const double trainCentre = pass.trainStart + 0.5 * epiro_grad.duration;
        const std::vector<double>& chirps = pass.chirps;
        ASSERT_EQ(chirps.size(), 2u);

        // The gradient played under the whole pulse, at the width played.
        const auto pulses = clock.of("genRFShapedPulse");
        ASSERT_FALSE(pulses.empty());
        const double width = StreamClock::num(pulses[0].entry, 0);
        const double pulseStart = excitation - (1 - ss_grad.rfFraction) * width;
        const double underPulse = g.integral(2, pulseStart, pulseStart + width) / width;
        const double playedBandwidth = p1_rf.header.exciteWidth / width;
        constexpr double kDesignedFor = 1e-4, kSlice = 1e-3;
        const auto positions = calls("S_position_offset_list");
        ASSERT_EQ(positions.size(), 1u);
        EXPECT_NEAR(StreamClock::num(positions[0], 1), underPulse, kDesignedFor * underPulse)
            << "the gradient the position list is designed for";
        EXPECT_NEAR(playedBandwidth / (gamma * underPulse) * 10, host::thk, kSlice * host::thk)
            << "the slice's thickness (mm) from the played gradient and bandwidth";
        const auto lists = calls("gen_shapelist_init");
        ASSERT_FALSE(lists.empty());
        const std::vector<double> offsets = listValues(lists[0]->args.at(2));
        const std::size_t ns = static_cast<std::size_t>(host::ns);
        ASSERT_EQ(offsets.size(), ns);
        for (std::size_t i = 0; i < ns; ++i) {
            SCOPED_TRACE("position " + std::to_string(i));
            const double pss = host::pss[i];
            EXPECT_NEAR(offsets[i] / (gamma * underPulse), pss, kSlice * std::fabs(pss) + 1e-12)
                << "the slice's position (cm) from the played gradient and offset";
            if (pss != 0) {
                EXPECT_NEAR(offsets[i] / (gamma * pss), underPulse, kDesignedFor * underPulse)
                    << "the gradient the offset is designed for";
            }
        }

        // The slice axis rephased at the train's centre: the rephaser balances the lobe played.
        const double moment = g.moment(2, excitation, chirps, trainCentre);
        EXPECT_LE(std::fabs(moment), 1e-5 * std::fabs(ss_grad.m0ref))
            << "the slice axis at the train's centre";

        // Every lobe's steepest step within the slew rate, up to one DAC step of its scale.
        const double slew = host::gmax / host::trise;
        for (std::size_t axis = 0; axis < 3; ++axis)
            for (const PlayedGradients::Slope& s : g.slopes(axis))
                EXPECT_LE(s.steepest, slew * s.resolution + s.dacStep)
                    << s.name << " on axis " << axis;
    }
}

// A spin's diffusion weighting by the gradients it is played: b = (2 pi gamma)^2 times the
// integral of k k^T (s/mm^2), k the moment since the excitation's centre with its sign inverted
// at each of the spin's own inversions. The three axes are sampled at the middles of steps of
// kStep from `from`: k is exact for them, and b to second order in kStep.
using Matrix3 = std::array<std::array<double, 3>, 3>;
class Weighting {
public:
    static constexpr double kStep = 1e-6;
    using Axes = std::array<std::vector<double>, 3>;
    Weighting(const PlayedGradients& g, double from, double to) : from_(from)
    {
        const auto count = static_cast<std::size_t>(std::ceil((to - from) / kStep));
        for (std::size_t axis = 0; axis < 3; ++axis) g_[axis] = g.sampled(axis, from, kStep, count);
    }
    Weighting(Axes g, double from) : g_(std::move(g)), from_(from) {}

    // The moment at `to` (G s/cm).
    std::array<double, 3> k(const std::vector<double>& inversions, double to) const
    {
        std::array<double, 3> k{};
        double sign = 1, from = from_;
        std::vector<double> ends = inversions;
        ends.push_back(to);
        for (double end : ends) {
            const double until = std::min(end, to);
            for (std::size_t a = 0; a < 3; ++a) k[a] += sign * (moment(a, until) - moment(a, from));
            from = until;
            sign = -sign;
            if (end >= to) break;
        }
        return k;
    }

    struct Result {
        Matrix3 b{};
        std::array<double, 3> k{};  // G s/cm at the end
    };
    Result until(const std::vector<double>& inversions, double to) const
    {
        const double gamma = 2 * std::numbers::pi * host::nuc_gamma();
        Result r;
        double sign = 1;
        std::size_t next = 0;
        const auto steps =
            std::min(g_[0].size(),
                     static_cast<std::size_t>(std::max(0.0, std::round((to - from_) / kStep))));
        for (std::size_t n = 0; n < steps; ++n) {
            const double middle = from_ + (double(n) + 0.5) * kStep;
            for (; next < inversions.size() && inversions[next] <= middle; ++next) sign = -sign;
            std::array<double, 3> atMiddle{};
            for (std::size_t a = 0; a < 3; ++a) {
                atMiddle[a] = r.k[a] + 0.5 * sign * g_[a][n] * kStep;
                r.k[a] += sign * g_[a][n] * kStep;
            }
            for (std::size_t i = 0; i < 3; ++i)
                for (std::size_t j = 0; j < 3; ++j) r.b[i][j] += atMiddle[i] * atMiddle[j] * kStep;
        }
        for (auto& row : r.b)
            for (double& x : row) x *= gamma * gamma * 0.01;  // s/cm^2 to s/mm^2
        return r;
    }

private:
    // The moment axis `a` plays from the start to t, to the step t falls in.
    double moment(std::size_t a, double t) const
    {
        const double at = std::max(0.0, (t - from_) / kStep);
        const auto n = std::min(static_cast<std::size_t>(std::round(at)), g_[a].size());
        if (sums_[a].empty()) {
            sums_[a].assign(g_[a].size() + 1, 0.0);
            for (std::size_t i = 0; i < g_[a].size(); ++i)
                sums_[a][i + 1] = sums_[a][i] + g_[a][i] * kStep;
        }
        return sums_[a][n];
    }

    Axes g_;
    double from_;
    mutable Axes sums_;
};

// When a chirp inverts a spin at y, z (cm): the chirp sweeps linearly from -BW/2 to +BW/2 over its
// width about its list's offset, BW the shape's time-bandwidth product (its INVERTWIDTH, the
// template's pwbw) over the length it was generated for (host/README.md), and the spin inverts as
// the sweep passes gamma (Gy y + Gz z), the gradients played under the pulse.
double inversionTime(const StreamClock::Event& chirp, double offset, const PlayedGradients& g,
                     double y, double z)
{
    const double pw = StreamClock::num(chirp.entry, 1);
    const double start = chirp.start + StreamClock::num(chirp.entry, 3);
    const double band = p2_rf.header.invertWidth / lastSequenceRun().Tp;
    const double centre = start + 0.5 * pw;
    const double f = host::nuc_gamma() * (g.value(1, centre) * y + g.value(2, centre) * z);
    return start + pw * (f - offset + 0.5 * band) / band;
}

// The first slice pass of a diffusion run as one spin at y (cm, at the slice's centre) is played:
// its two inversions, and its read time, its spin echo excitation + 2 (t2 - t1); the positions
// whose echo the train acquires (from its start to its end) are the imaged range along y.
struct SpinPass {
    Pass pass;
    PlayedGradients g;
    std::vector<StreamClock::Event> chirps, lobes;
    std::array<double, 2> offsets{};  // Hz, segment 0's of each chirp's list

    SpinPass(const StreamClock& clock, const std::filesystem::path& shapelib)
        : pass(passBetween(clock, clock.passStarts("msloop").at(0),
                           clock.passStarts("msloop").at(0) + clock.passes("msloop").at(0))),
          g(pass.events, 1.0, shapelib)
    {
        for (const StreamClock::Event& e : pass.events) {
            if (e.entry->call == "gen_shapedpulselist") chirps.push_back(e);
            if (e.entry->call == "phase_encode3_oblshapedgradient" &&
                e.entry->args.at(0) == "\"" + diff_grad.name + "\"")
                lobes.push_back(e);
        }
        EXPECT_EQ(chirps.size(), 2u);
        std::size_t list = 0;
        for (const host::LogEntry& e : host::callLog())
            if (e.call == "gen_shapelist_init" && e.args.at(0) == "\"jHAXOchirp180\"" && list < 2)
                offsets[list++] = listValues(e.args.at(2)).at(0);
        EXPECT_EQ(list, 2u);
    }
    std::vector<double> inversions(double y) const
    {
        return {inversionTime(chirps.at(0), offsets[0], g, y, host::pss[0]),
                inversionTime(chirps.at(1), offsets[1], g, y, host::pss[0])};
    }
    double read(double y) const
    {
        const std::vector<double> t = inversions(y);
        return pass.excitation + 2 * (t[1] - t[0]);
    }
    // The position whose echo is read at t.
    double at(double t) const { return (t - read(0)) / (read(1) - read(0)); }
    double trainEnd() const { return pass.trainStart + epiro_grad.duration; }
};

double trace(const Matrix3& b)
{
    return b[0][0] + b[1][1] + b[2][2];
}

// The diffusion lobes as played, each axis from its statement and shape file: the second lobe
// starts tDELTA + their common ramp after the first (the separation Stejskal-Tanner takes); each
// axis' lobes carry its weight of gdiff's moment (dro, dpe, dsl on x, y, z, the second with the
// sign inverted; on z each also half the slice rephaser); and the lobes' own b-matrix (k from
// the first lobe's start, the z lobes less their rephasing share) is the Stejskal-Tanner b of a
// trapezoid pair times (dro, dpe, dsl) (dro, dpe, dsl)^T, with the lobes' effective duration
// tdelta, their ramp and the played separation: above bval(gdiff, tdelta, tDELTA), which takes
// tDELTA for it (by 0.37 % in diffusion.par, 2.7 % at tDELTA 5 ms). Unequal weights hold each
// axis to its own.
TEST_F(PlayedTest, TheDiffusionLobesPlayTheirBMatrixAlongTheirDirection)
{
    struct Row {
        const char* what;
        std::vector<Change> changes;
        double b;  // s/mm^2, the lobes' (README.md, "Diffusion series")
    };
    const std::vector<Change> longer = {{"tdelta", 0.006}, {"tDELTA", 0.015}, {"gdiff", 21.2}};
    const auto along = [&](double x, double y, double z) {
        std::vector<Change> c = longer;
        c.insert(c.end(), {{"dro", x}, {"dpe", y}, {"dsl", z}});
        return c;
    };
    const Row rows[] = {
        {"diffusion.par: the diagonal at gdiff 10", {}, 122.60},
        {"unequal weights (0.8, -0.48, 0.36)",
         {{"dro", 0.8}, {"dpe", -0.48}, {"dsl", 0.36}},
         122.55},
        {"unequal weights (0.36, 0.8, -0.48), bval 1505", along(0.36, 0.8, -0.48), 1513.67},
        {"along x, bval 1505", along(1, 0, 0), 1513.67},
        {"along -z, bval 1505", along(0, 0, -1), 1515.05},
        {"tDELTA 5 ms, gdiff 30 along y",
         {{"tDELTA", 0.005}, {"gdiff", 30.0}, {"dro", 0.0}, {"dpe", 1.0}, {"dsl", 0.0}},
         388.14},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        install("diffusion.par", row.changes);
        ASSERT_EQ(abortOf(), "(no abort)");
        const StreamClock clock(stream());
        const std::filesystem::path shapelib = dirs().user() / "shapelib";
        const SpinPass spin(clock, shapelib);
        ASSERT_EQ(spin.lobes.size(), 2u);
        const double first = spin.lobes[0].start, second = spin.lobes[1].start;
        const double ramp = diff_grad.tramp, effective = diff_grad.duration - ramp;
        EXPECT_NEAR(second - first, host::tDELTA + ramp, kStreamClock) << "the played separation";
        EXPECT_NEAR(effective, host::tdelta, kRounding);

        // The lobes alone, the z lobes less their half of the rephaser, in the lobe's own shape.
        const PlayedGradients lobes(spin.lobes, 1.0, shapelib);
        const Grd unit = decodeGrd(shapelib / (diff_grad.name + ".GRD"));
        const double rephasing = 0.5 * Gz_per.m0 / momentTo(unit, 1 / unit.strength, 1.0);
        const double end = second + diff_grad.duration;
        const auto count = static_cast<std::size_t>(std::ceil((end - first) / Weighting::kStep));
        Weighting::Axes axes;
        for (std::size_t axis = 0; axis < 3; ++axis)
            axes[axis] = lobes.sampled(axis, first, Weighting::kStep, count);
        for (std::size_t n = 0; n < count; ++n)
            for (double start : {first, second}) {
                const double t = first + (double(n) + 0.5) * Weighting::kStep - start;
                axes[2][n] -= rephasing * PlayedGradients::valueOf(unit, 1 / unit.strength, t);
            }
        const double G = diff_grad.amp, m = G * effective;
        const std::array<double, 3> d = {dro, dpe, dsl};
        for (std::size_t axis = 0; axis < 3; ++axis) {
            SCOPED_TRACE("axis " + std::to_string(axis));
            double m1 = 0, m2 = 0;
            for (std::size_t n = 0; n < count; ++n)
                (first + (double(n) + 0.5) * Weighting::kStep < second ? m1 : m2) +=
                    axes[axis][n] * Weighting::kStep;
            EXPECT_NEAR(m1, d[axis] * m, 1e-4 * m) << "the first lobe's moment";
            EXPECT_NEAR(m2, -d[axis] * m, 1e-4 * m) << "the second lobe's moment";
        }
        const Matrix3 b = Weighting(axes, first).until({}, end).b;
        const double gamma = 2 * std::numbers::pi * host::nuc_gamma();
        const double Delta = second - first;
        const double stejskalTanner = gamma * gamma * G * G *
                                      (effective * effective * (Delta - effective / 3) +
                                       std::pow(ramp, 3) / 30 - effective * ramp * ramp / 6) *
                                      0.01;
        for (std::size_t i = 0; i < 3; ++i)
            for (std::size_t j = 0; j < 3; ++j)
                EXPECT_NEAR(b[i][j], stejskalTanner * d[i] * d[j], 1e-4 * stejskalTanner)
                    << "b[" << i << "][" << j << "]";
        EXPECT_NEAR(stejskalTanner, row.b, 0.005);
        EXPECT_GT(stejskalTanner, bval(host::gdiff, host::tdelta, host::tDELTA));
    }
}

// Under minte "y" each element of a diffusion series takes (and writes back) its own minimum te,
// which grows with the lobes' common ramp (README.md's figures, "Diffusion series"); under
// minte "n" every element takes the one te given, and one below an element's minimum ends the
// run naming that minimum.
TEST_F(PlayedTest, UnderMinteEachElementOfADiffusionSeriesPlaysItsOwnTe)
{
    const std::vector<Change> series = {{"tdelta", 0.006},
                                        {"tDELTA", 0.015},
                                        {"gdiff", {0.0, 12.2, 21.2, 21.2}},
                                        {"dro", {0.57735, 0.57735, 1.0, 0.0}},
                                        {"dpe", {0.57735, 0.57735, 0.0, 0.0}},
                                        {"dsl", {0.57735, 0.57735, 0.0, 1.0}},
                                        {"array", "(gdiff,dro,dpe,dsl)"}};
    const double minimum[] = {0.069136, 0.069264, 0.069376, 0.069424};
    install("diffusion.par", series);
    ASSERT_EQ(host::arrayElements(), 4);
    for (int ix = 1; ix <= 4; ++ix) {
        SCOPED_TRACE(ix);
        ASSERT_EQ(abortOf(Build::Acquisition, ix), "(no abort)");
        EXPECT_NEAR(last().TEmin, minimum[ix - 1], 5e-7);
        EXPECT_EQ(host::te, last().TEmin) << "written back as the element's minimum";
    }
    std::vector<Change> one = series;
    one.insert(one.end(), {{"minte", "n"}, {"te", 0.0695}});
    install("diffusion.par", one);
    for (int ix = 1; ix <= 4; ++ix) {
        SCOPED_TRACE(ix);
        ASSERT_EQ(abortOf(Build::Acquisition, ix), "(no abort)");
        EXPECT_EQ(host::te, 0.0695);
        EXPECT_NEAR(last().TEmin, minimum[ix - 1], 5e-7);
    }
    one.back() = {"te", 0.0694};
    install("diffusion.par", one);
    EXPECT_EQ(abortOf(Build::Acquisition, 3), "(no abort)") << "element 3's minimum is 0.069376";
    EXPECT_EQ(abortOf(Build::Acquisition, 4),
              sformat("ERROR orvspen: te is too short, minimum is %fms\n", 69.424));
}

// The imaging gradients weight a spin by where it lies along y: each chirp inverts it when its
// sweep passes the spin's offset, so its spin echo, and so the time the train reads it, moves
// with y across the train, and its moments with it (the chirps' z encoding and Gz_acq, half the
// slice rephaser in each z lobe). At every position of the imaged range the y moment is 0 at its
// read time and the slice is rephased the two 4 us pads after it (the train's centre lies te +
// 8 us after the excitation's), as the sequence is designed. A spin's inversions follow from its
// read time alone (the two chirps sweep alike under opposite y gradients), so its b is that of
// the time the train reads it, whatever the band that maps the times onto positions. The
// b-matrices read first, at the centre and read last are README.md's figures ("Diffusion
// series"): diffusion.par's b = 0 element, and the cross terms of lobes along x at bval 1505
// with the imaging moments (the slice axis', and the phase axis' away from the centre).
TEST_F(PlayedTest, TheImagingGradientsWeightEachPositionAlongY)
{
    struct Row {
        const char* what;
        std::vector<Change> changes;
        // At the position read first (the train's start), at y -1, -0.5, 0, 0.5, 1 cm and at the
        // position read last.
        std::array<double, 7> trace, xy, xz;
    };
    const std::vector<Change> longer = {{"gdiff", 0.0}, {"tdelta", 0.006}, {"tDELTA", 0.015}};
    std::vector<Change> alongX = longer;
    alongX.front() = {"gdiff", 21.2};
    alongX.insert(alongX.end(), {{"dro", 1.0}, {"dpe", 0.0}, {"dsl", 0.0}});
    const Row rows[] = {
        // clang-format off
        {"diffusion.par's b = 0 element", {{"gdiff", 0.0}},
         {78, 97, 169, 296, 490, 762, 956}, {}, {}},
        {"diffusion.par's b = 0 element, tdelta 6 ms, tDELTA 15 ms", longer,
         {81, 102, 184, 331, 555, 867, 1089}, {}, {}},
        {"lobes along x at bval 1505", alongX,
         {1595, 1616, 1698, 1846, 2071, 2383, 2606},
         {16, 13, 6, 0, -6, -13, -16},
         {-18, 35, 129, 223, 317, 411, 465}},
        // clang-format on
    };
    constexpr double kFigure = 0.5;  // s/mm^2: the README's figures are rounded to units
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        install("diffusion.par", row.changes);
        ASSERT_EQ(abortOf(), "(no abort)");
        const StreamClock clock(stream());
        const SpinPass spin(clock, dirs().user() / "shapelib");
        const Weighting w(spin.g, spin.pass.excitation, spin.trainEnd() + 1e-3);
        const double lower = spin.at(spin.pass.trainStart), upper = spin.at(spin.trainEnd());
        const std::array<double, 7> ys = {lower, -1.0, -0.5, 0.0, 0.5, 1.0, upper};
        for (std::size_t i = 0; i < 7; ++i) {
            SCOPED_TRACE("y " + std::to_string(ys[i]));
            const Matrix3 b = w.until(spin.inversions(ys[i]), spin.read(ys[i])).b;
            EXPECT_NEAR(trace(b), row.trace[i], kFigure);
            EXPECT_NEAR(b[0][1], row.xy[i], kFigure);
            EXPECT_NEAR(b[0][2], row.xz[i], kFigure);
        }
        // Inside the range, clear of Gz_acq's ramps: the spin's y moment is 0 at its read time,
        // its slice moment 0 the pads later.
        const double pads =
            spin.pass.trainStart + 0.5 * epiro_grad.duration - (spin.pass.excitation + host::te);
        const double ramp = Gz_acq.tramp;
        for (double y = lower; y <= upper; y += (upper - lower) / 16) {
            SCOPED_TRACE("y " + std::to_string(y));
            const double read = spin.read(y);
            if (read < spin.pass.trainStart + ramp || read > spin.trainEnd() - ramp) continue;
            const std::vector<double> inversions = spin.inversions(y);
            EXPECT_NEAR(w.k(inversions, read)[1], 0.0, 1e-6 * Gy_enc.m0)
                << "the y moment at the read time";
            EXPECT_NEAR(w.k(inversions, read + pads)[2], 0.0, 1e-6 * ss_grad.m0ref)
                << "the slice moment the pads after it";
        }
    }
}

}  // namespace
}  // namespace orv::test
