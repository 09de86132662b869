// The rise time every ramp is designed with: trise, or sqrt(3) trise where an angle is oblique.
//   - An interval whose time a parameter fixes (the chirps' crushers, the spoiler, the diffusion
//     lobe, a module's crusher) holds its ramps at that rise time or the run is refused, with the
//     sequence's warning before the library's text: the interval's amplitude and time, its ramps,
//     the rise time and the angle that lengthened it, and what plays. Each figure offered plays,
//     and one raster step (or 1 %) short of it does not.
//   - A faster gradient system plays what a slower one does: the echo-planar blip of a fast set
//     is designed within its limits, and the played stream stays within gmax and gmax/trise on
//     every physical axis.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <numbers>
#include <string>
#include <vector>

#include "base/output.h"
#include "base/params.h"
#include "base/text.h"
#include "modules/globals.h"
#include "rotated_stream.h"
#include "sequence_fixture.h"

namespace orv::test {
namespace {

using RiseTimeTest = SequenceTest;

constexpr const char* kLibraryEnd = "ERROR(s) in ORV, see list or Text Output";
constexpr double kRaster = 4e-6;

// A run in one build that keeps, beside the call log, the log's length when the library's text
// output first says `report`: the warnings logged before it came before the library's text.
struct Watched {
    std::string end;
    std::vector<std::string> said;
    std::size_t reportAt = std::string::npos;  // entries logged when the report was printed
};

std::vector<Change> with(std::vector<Change> changes, const std::string& name, double value)
{
    changes.emplace_back(name, value);
    return changes;
}

class NamedIntervalTest : public RiseTimeTest {
protected:
    Watched watch(const std::string& set, const std::vector<Change>& changes, Build build,
                  const char* report)
    {
        install(set, changes);
        Watched w;
        const OutputSink previous = setOutputSink([&](std::string_view text) {
            if (w.reportAt == std::string::npos && text.find(report) != std::string_view::npos)
                w.reportAt = host::callLog().size();
        });
        w.end = abortOf(build);
        setOutputSink(previous);
        w.said = messages();
        return w;
    }

    // The warning of the row: said once, first of all the messages, before the library's report
    // and its end of the run; "" where none was said and the run played.
    std::string warningOf(const Watched& w, const std::string& marker)
    {
        std::string warning;
        std::size_t at = std::string::npos;
        for (const auto& e : host::callLog())
            if (e.call == "warn_message" && e.args.at(0).find(marker) != std::string::npos) {
                EXPECT_TRUE(warning.empty()) << "said twice: " << e.args.at(0);
                warning = e.args.at(0);
                at = static_cast<std::size_t>(&e - host::callLog().data());
            }
        if (warning.empty()) return "";
        EXPECT_NE(w.reportAt, std::string::npos) << "the warning without the library's report";
        EXPECT_LT(at, w.reportAt) << "the warning after the library's report";
        EXPECT_EQ(w.said.front(), warning);
        EXPECT_EQ(w.end, kLibraryEnd);
        return warning;
    }
};

struct CrusherRow {
    const char* what;
    std::vector<Change> changes;
    std::string warning;  // "" : the set plays
};

// The chirps' crushers at the oblique rise time: the set of default.par with trise 0.0005, psi 10
// and gcrush 10 plays at psi 0 and is refused at psi 10 with the sequence's warning before the
// engine's slew-rate text, in the three builds; on the boundary of tcrush gmax / (2 sqrt(3)
// gcrush) = 0.433 ms at gmax 6 (lro and lpe 19.4), trise 0.00043 plays and 0.00044 is refused.
// The ramp to gcrush is gcrush sqrt(3) trise / gmax on the 4 us raster (recomputed here); each
// figure offered plays, one raster step or 1 % short of it does not.
TEST_F(NamedIntervalTest, TheChirpsCrushersAtTheObliqueRiseTimeAreNamed)
{
    const std::string head = "ERROR orvspen: the chirps' crushers (gcrush ";
    const std::string oblique = "at the oblique rise time sqrt(3)*trise (";
    const std::vector<Change> boundary = {
        {"gmax", 6.0}, {"lro", 19.4}, {"lpe", 19.4}, {"psi", 10.0}};
    // clang-format off
    const CrusherRow rows[] = {
        {"the set: trise 0.0005, psi 10, gcrush 10",
         {{"trise", 0.0005}, {"psi", 10.0}, {"gcrush", 10.0}},
         head + "10 G/cm for tcrush 0.0005 s) ramp up to gcrush in 0.000292 s and on to Gy_enc's "
             "plateau (0.0527 G/cm) in 0.000288 s " + oblique + "0.000866 s, trise 0.0005 s as "
             "set: psi 10 is not a multiple of 90 degrees): 0.00058 s, longer than tcrush; raise "
             "tcrush to 0.00058 s, or lower gcrush to 8.64 G/cm\n"},
        {"the set at psi 0 plays", {{"trise", 0.0005}, {"psi", 0.0}, {"gcrush", 10.0}}, ""},
        {"the set with theta 30", {{"trise", 0.0005}, {"theta", 30.0}, {"gcrush", 10.0}},
         head + "10 G/cm for tcrush 0.0005 s) ramp up to gcrush in 0.000292 s and on to Gy_enc's "
             "plateau (0.0527 G/cm) in 0.000288 s " + oblique + "0.000866 s, trise 0.0005 s as "
             "set: theta 30 is not a multiple of 90 degrees): 0.00058 s, longer than tcrush; "
             "raise tcrush to 0.00058 s, or lower gcrush to 8.64 G/cm\n"},
        {"a plane series psi 0 10: its first element, at psi 0, plays the oblique ramps",
         {{"trise", 0.0005}, {"gcrush", 10.0}, {"array", "psi"}, {"psi", std::vector{0.0, 10.0}}},
         head + "10 G/cm for tcrush 0.0005 s) ramp up to gcrush in 0.000292 s and on to Gy_enc's "
             "plateau (0.0527 G/cm) in 0.000288 s " + oblique + "0.000866 s, trise 0.0005 s as "
             "set: psi 10 is not a multiple of 90 degrees): 0.00058 s, longer than tcrush; raise "
             "tcrush to 0.00058 s, or lower gcrush to 8.64 G/cm\n"},
        {"the boundary: trise 0.00043 plays", with(boundary, "trise", 0.00043), ""},
        {"the boundary: trise 0.00044 is refused", with(boundary, "trise", 0.00044),
         head + "2 G/cm for tcrush 0.0005 s) ramp up to gcrush in 0.000256 s and on to Gy_enc's "
             "plateau (0.011 G/cm) in 0.000256 s " + oblique + "0.000762 s, trise 0.00044 s as "
             "set: psi 10 is not a multiple of 90 degrees): 0.000512 s, longer than tcrush; raise "
             "tcrush to 0.000512 s, or lower gcrush to 1.96 G/cm\n"},
        {"a tcrush too short at the rise time itself", {{"tcrush", 5e-5}, {"gcrush", 10.0}},
         head + "10 G/cm for tcrush 5e-05 s) ramp up to gcrush in 3.6e-05 s and on to Gy_enc's "
             "plateau (0.187 G/cm) in 3.6e-05 s at the rise time trise (0.0001 s): 7.2e-05 s, "
             "longer than tcrush; raise tcrush to 7.2e-05 s, or lower gcrush to 7.38 G/cm\n"},
        {"Gz_enc's plateau above gcrush sets the ramps: no gcrush lower plays",
         {{"thk", 0.3}, {"gcrush", 0.5}, {"tcrush", 8e-6}},
         head + "0.5 G/cm for tcrush 8e-06 s) ramp up to gcrush in 4e-06 s and on to Gz_enc's "
             "plateau (18.7 G/cm) in 6.4e-05 s at the rise time trise (0.0001 s): 6.8e-05 s, "
             "longer than tcrush; raise tcrush to 6.8e-05 s\n"},
    };
    // clang-format on
    const char* report = "Slew rate violation";
    for (const CrusherRow& row : rows) {
        SCOPED_TRACE(row.what);
        for (const Build build : {Build::Acquisition, Build::Display, Build::Timing}) {
            SCOPED_TRACE(static_cast<int>(build));
            const Watched w = watch("default.par", row.changes, build, report);
            const std::string warning = warningOf(w, "the chirps' crushers");
            EXPECT_EQ(warning, row.warning);
            if (row.warning.empty()) {
                EXPECT_EQ(w.end, "(no abort)");
            }
        }
        if (row.warning.empty()) continue;
        // The ramp up to gcrush at the rise time in force, on the raster.
        double trise = host::getvalnwarn("trise");
        if (row.warning.find(oblique) != std::string::npos) trise *= std::numbers::sqrt3;
        const double up = std::ceil(host::gcrush * trise / host::gmax / kRaster - 1e-9) * kRaster;
        EXPECT_NEAR(numberAfter(row.warning, "ramp up to gcrush in "), up, 1e-12);
        // What it offers plays; a raster step less of tcrush, 1 % more of gcrush, does not.
        const double tcrush = numberAfter(row.warning, "raise tcrush to ");
        const double gcrush = numberAfter(row.warning, "lower gcrush to ", Figure::Optional);
        struct Try {
            const char* name;
            double value;
            bool plays;
        };
        std::vector<Try> tries = {{"tcrush", tcrush, true}, {"tcrush", tcrush - kRaster, false}};
        if (!std::isnan(gcrush)) {
            tries.push_back({"gcrush", gcrush, true});
            tries.push_back({"gcrush", gcrush * 1.01, false});
        }
        for (const Try& t : tries) {
            SCOPED_TRACE(testing::Message() << t.name << " " << t.value);
            const Watched w = watch("default.par", with(row.changes, t.name, t.value),
                                    Build::Acquisition, report);
            EXPECT_EQ(w.end == "(no abort)", t.plays) << w.end;
            EXPECT_EQ(warningOf(w, "the chirps' crushers").empty(), t.plays);
        }
    }
}

struct LobeRow {
    const char* what;
    const char* set;
    std::vector<Change> changes;
    std::string warning;
    const char* duration;   // the parameter of its time
    const char* amplitude;  // the parameter of its amplitude
};

// Every other interval given its amplitude and time by parameters (the spoiler, the diffusion
// lobe, the water suppression's and the fat saturation's crushers) is named alike where its two
// ramps outlast its time (the generic calculation's "Duration invalid" says nothing more): each
// ramp is the amplitude over gmax/trise on the raster (recomputed here), and what the warning
// offers plays while a raster step or 1 % short of it does not.
TEST_F(NamedIntervalTest, IntervalsOfAFixedTimeAreNamedAlike)
{
    const std::string oblique =
        "at the oblique rise time sqrt(3)*trise (0.000866 s, trise 0.0005 s as set: psi 10 is not "
        "a multiple of 90 degrees)";
    const std::vector<Change> tilted = {{"psi", 10.0}, {"trise", 0.0005}};
    const auto along = [](std::vector<Change> c, std::vector<Change> more) {
        c.insert(c.end(), more.begin(), more.end());
        return c;
    };
    // clang-format off
    const LobeRow rows[] = {
        {"the spoiler", "default.par", along(tilted, {{"gspoil", 10.0}, {"tspoil", 0.0005}}),
         "ERROR orvspen: the spoiler (gspoil 10 G/cm for tspoil 0.0005 s) ramps up and down in "
         "0.000292 s each " + oblique + ": 0.000584 s, longer than tspoil; raise tspoil to "
         "0.000584 s, or lower gspoil to 8.59 G/cm\n", "tspoil", "gspoil"},
        {"the spoiler whose ramps fit only before they are put on the raster", "default.par",
         along(tilted, {{"gspoil", 8.62}, {"tspoil", 0.0005}}),
         "ERROR orvspen: the spoiler (gspoil 8.62 G/cm for tspoil 0.0005 s) ramps up and down in "
         "0.000252 s each " + oblique + ": 0.000504 s, longer than tspoil; raise tspoil to "
         "0.000504 s, or lower gspoil to 8.59 G/cm\n", "tspoil", "gspoil"},
        {"the spoiler at psi 0", "default.par",
         {{"trise", 0.0005}, {"gspoil", 10.0}, {"tspoil", 0.0005}}, "", "tspoil", "gspoil"},
        {"the diffusion lobe", "diffusion.par",
         along(tilted, {{"gdiff", 20.0}, {"tdelta", 0.001}, {"dsl", 0.0}, {"dro", 1.0},
                        {"dpe", 0.0}}),
         "ERROR orvspen: the diffusion lobe (gdiff 20 G/cm for tdelta 0.001 s) ramps up and down "
         "in 0.00058 s each " + oblique + ": 0.00116 s, longer than tdelta; raise tdelta to "
         "0.00116 s, or lower gdiff to 17.3 G/cm\n", "tdelta", "gdiff"},
        {"the water suppression's crusher", "default.par",
         along(tilted, {{"ws", "y"}, {"gcrushws", 20.0}, {"tcrushws", 0.001}}),
         "ERROR orvspen: create_watersuppress: the crusher (gcrushws 20 G/cm for tcrushws 0.001 "
         "s) ramps up and down in 0.00058 s each " + oblique + ": 0.00116 s, longer than "
         "tcrushws; raise tcrushws to 0.00116 s, or lower gcrushws to 17.3 G/cm\n",
         "tcrushws", "gcrushws"},
        {"the fat saturation's crusher at the rise time itself", "default.par",
         {{"trise", 0.0005}, {"fsat", "y"}, {"gcrushfs", 20.0}, {"tcrushfs", 0.0005}},
         "ERROR orvspen: create_fatsat: the crusher (gcrushfs 20 G/cm for tcrushfs 0.0005 s) "
         "ramps up and down in 0.000336 s each at the rise time trise (0.0005 s): 0.000672 s, "
         "longer than tcrushfs; raise tcrushfs to 0.000672 s, or lower gcrushfs to 14.8 G/cm\n",
         "tcrushfs", "gcrushfs"},
    };
    // clang-format on
    const char* report = "Duration invalid";
    for (const LobeRow& row : rows) {
        SCOPED_TRACE(row.what);
        const Watched w = watch(row.set, row.changes, Build::Acquisition, report);
        const std::string warning = warningOf(w, "ramps up and down");
        EXPECT_EQ(warning, row.warning);
        if (row.warning.empty()) {
            EXPECT_EQ(w.end, "(no abort)");
            continue;
        }
        double trise = host::getvalnwarn("trise");
        if (row.warning.find("oblique") != std::string::npos) trise *= std::numbers::sqrt3;
        const double amplitude = host::getvalnwarn(row.amplitude);
        const double ramp = std::ceil(amplitude * trise / host::gmax / kRaster - 1e-9) * kRaster;
        EXPECT_NEAR(numberAfter(row.warning, "ramps up and down in "), ramp, 1e-12);
        const double least =
            numberAfter(row.warning, std::string("raise ") + row.duration + " to ");
        const double most = numberAfter(row.warning, std::string("lower ") + row.amplitude + " to ",
                                        Figure::Optional);
        EXPECT_NEAR(least, 2 * ramp, 1e-12);
        const struct {
            const char* name;
            double value;
            bool plays;
        } tries[] = {{row.duration, least, true},
                     {row.duration, least - kRaster, false},
                     {row.amplitude, most, true},
                     {row.amplitude, most * 1.01, false}};
        for (const auto& t : tries) {
            SCOPED_TRACE(testing::Message() << t.name << " " << t.value);
            const Watched again =
                watch(row.set, with(row.changes, t.name, t.value), Build::Acquisition, report);
            EXPECT_EQ(again.end == "(no abort)", t.plays) << again.end;
            EXPECT_EQ(warningOf(again, "ramps up and down").empty(), t.plays);
        }
    }
}

// The fast-system set: default.par on a system of gmax 6 with lro 4.1, lpe 1.2, nv 96, np 256,
// sw 100000, at and aqtm 0.00128 and nseg 8. The echo-planar blip's shortest form is shorter than
// tblip; stretched to tblip as a triangle its peak, m0 / (tblip / 2), passes the blip's limit
// glimpe * gmax on the faster systems, which are refused no more than the slower ones: at every
// rise time from 2e-5 to 2e-4 the set plays, its blip at least tblip long, within the limit and
// the slope gmax/trise, carrying the moment of nseg lines of its field of view (integrated from its
// samples), and no longer than a slower system's; and the played stream, rotated onto the
// physical axes, within gmax and gmax/trise.
TEST_F(RiseTimeTest, AFasterSystemPlaysWhatASlowerOneDoes)
{
    const std::vector<Change> set = {{"gmax", 6.0},   {"lro", 4.1},      {"lpe", 1.2},
                                     {"nv", 96.0},    {"np", 256.0},     {"sw", 100000.0},
                                     {"at", 0.00128}, {"aqtm", 0.00128}, {"nseg", 8.0}};
    double longest = 1;  // the blip of the slower system before, s
    for (const double trise : {2e-4, 1e-4, 8e-5, 6e-5, 5e-5, 4e-5, 3.1e-5, 2e-5}) {
        SCOPED_TRACE(trise);
        install("default.par", with(set, "trise", trise));
        ASSERT_EQ(abortOf(), "(no abort)");
        // The first blip of the train: the samples from the first one not 0 to the next 0.
        const std::vector<double>& train = epipe_grad.dataPoints;
        const auto start =
            std::find_if(train.begin(), train.end(), [](double v) { return v != 0; });
        ASSERT_NE(start, train.end());
        const auto end = std::find(start, train.end(), 0.0);
        const double res = epipe_grad.resolution;
        // Samples at the ends of their raster steps, linear between them, 0 at either end.
        const double duration = static_cast<double>(end - start + 1) * res;
        double area = 0, peak = 0, steepest = 0, before = 0;
        for (auto it = start; it != (end == train.end() ? end : end + 1); ++it) {
            area += *it * res;
            peak = std::max(peak, std::fabs(*it));
            steepest = std::max(steepest, std::fabs(*it - before) / res);
            before = *it;
        }
        const double m0 = nseg / (host::nuc_gamma() * 10 * host::lpe);
        EXPECT_NEAR(area, m0, 1e-9 * m0) << "the blip's moment";
        EXPECT_GE(duration, host::getval("tblip") - 1e-12);
        EXPECT_LE(peak, glimpe * host::gmax * (1 + 1e-12));
        EXPECT_LE(steepest, host::gmax / trise * (1 + 1e-8));
        EXPECT_LE(duration, longest + 1e-12) << "longer than a slower system's blip";
        longest = duration;

        const StreamClock clock(stream());
        const std::vector<double>& segments = clock.passStarts("loop");
        const auto vsegsign = [&segments](int handle, double at) {
            EXPECT_EQ(handle, host::v29);
            const auto after = std::upper_bound(segments.begin(), segments.end(), at);
            return (after - segments.begin()) % 2 == 1 ? 1.0 : -1.0;
        };
        const auto gradients = rotatedGradients(clock, dirs().user() / "shapelib", vsegsign);
        EXPECT_FALSE(gradients.empty());
        expectWithinEveryPhysicalAxis(gradients, host::gmax, trise);
    }
}

}  // namespace
}  // namespace orv::test
