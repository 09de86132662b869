// Oblique planes: the played stream rotated onto the magnet's physical axes (rotated_stream.h)
// holds every axis within gmax and the system's slew rate gmax/trise, or the run is refused
// before the stream, naming the parameters of the interval that would exceed them, the
// orientation and the figures. A row per interval that plays on several logical axes at once
// (the echo train, the chirps with their encoding gradients, the diffusion lobes, a preparation
// module's crusher), on both sides of the limit.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "base/gate.h"
#include "host/host.h"
#include "modules/globals.h"
#include "rotated_stream.h"
#include "sequence/chirp.h"
#include "sequence/entry.h"
#include "sequence/sequence.h"
#include "sequence_fixture.h"

namespace orv::test {
namespace {

using ObliqueTest = SequenceTest;

// Takes the changes by value and appends psi, phi and theta after them, so the orientation is the
// last thing each row sets, and lists shared by several rows, such as train, are left untouched.
std::vector<Change> withAngles(std::vector<Change> changes, double psi, double phi, double theta)
{
    changes.emplace_back("psi", psi);
    changes.emplace_back("phi", phi);
    changes.emplace_back("theta", theta);
    return changes;
}

// A refusal as a build gives it: a module's builder is named with the build's prefix.
std::string inBuild(std::string refusal, Build build)
{
    // The expected refusals are written as the acquisition build prints them. In the display and
    // timing builds, a reason that starts with "create_" gets "x_" or "t_" inserted right after
    // this head, so "ERROR orvspen: create_fatsat: ..." becomes "ERROR orvspen: x_create_fatsat:
    // ..." in the display build. Any other refusal, such as the chirps' text or the block's own
    // report, comes back unchanged in every build.
    const std::string head = "ERROR orvspen: ";
    if (build != Build::Acquisition && refusal.compare(head.size(), 7, "create_") == 0)
        refusal.insert(head.size(), build == Build::Display ? "x_" : "t_");
    return refusal;
}

// The played stream's gradients, rotated as the magnet plays them, in the acquisition build.
std::vector<RotatedGradient> playedGradients(const std::filesystem::path& shapelib,
                                             const StreamClock& clock)
{
    // The start times of the passes through "loop" mark where segments begin. A gradient's sign is
    // chosen by how many of those starts lie at or before its own start.
    const std::vector<double>& segments = clock.passStarts("loop");
    // vsegsign, the one multiplier the sequence uses: +1 in even segments, -1 in odd ones.
    const auto vsegsign = [&segments](int handle, double start) {
        // Any other multiplier handle fails the test here, though it still receives a sign from
        // the segment count.
        EXPECT_EQ(handle, host::v29);
        // upper_bound counts the pass starts at or before `start`. With starts {0, 10}, a gradient
        // at 5 counts 1 and takes +1 (segment 0), and one at 12 counts 2 and takes -1. A gradient
        // starting before the first pass counts 0 and also takes -1.
        const auto after = std::upper_bound(segments.begin(), segments.end(), start);
        return (after - segments.begin()) % 2 == 1 ? 1.0 : -1.0;
    };
    // The rotated list this returns feeds both the physical-axis limit check and the lookup of the
    // row's interval below.
    return rotatedGradients(clock, shapelib, vsegsign);
}

// Each row installs a parameter set with changes. A row either plays, and its rotated stream must
// then stay within gmax and gmax/trise on every physical axis, or it is refused with the exact
// text in all three builds before any status is issued.
TEST_F(ObliqueTest, EveryPhysicalAxisPlaysWithinItsLimitsOrTheRunIsRefused)
{
    // interval points at a record's name instead of copying it, so the name compared is the one
    // the record holds after the run. adds defaults to true; only the two rows that set it false
    // expect each gradient to stay on one physical axis's worth.
    struct Row {
        const char* what;
        const char* set;
        std::vector<Change> changes;
        const std::string* interval;  // the name of a record its gradient plays
        const char* refusal;          // "": it plays
        // Played: the rotation asks more of one physical axis than any logical axis plays.
        bool adds = true;
    };
    // gmax 10 with lro 5.9 puts the readout lobes at 9.952 G/cm on x, just under the limit. A
    // rotation that mixes Gz_acq's 1.811 G/cm into the same physical axis crosses 10 (10.071 on Y
    // at psi 58, phi 10, theta 59), while psi 45, phi 0, theta 45 keeps Gz_acq alone on Z.
    const std::vector<Change> train = {{"gmax", 10.0}, {"lro", 5.9}};
    // The drawn protocol's refusal shows Gz_acq at 3.621 G/cm rather than the train's 1.811, which
    // gives 10.233 on Y at the same angles.
    const std::vector<Change> drawn = {{"gmax", 10.0}, {"lro", 5.9},
                                       {"lpe", 2.3},   {"nseg", 2.0},
                                       {"ns", 5.0},    {"pss", {-0.4, -0.2, 0, 0.2, 0.4}},
                                       {"fsat", "y"}};
    // The chirps' plateaus near gmax on their own (the crushers low): a strip of 0.5 mm, a
    // slice of 0.35 mm.
    const std::vector<Change> plateaus = {
        {"gmax", 18.0}, {"lro", 10.0}, {"lpe", 0.05}, {"thk", 0.35}, {"gcrush", 1.0}};
    // The same plateaus under Resmod "FT". Rvalue disappears from the named parameters and from
    // the advice, and the plateaus rise to 11.743 and 16.776 G/cm.
    std::vector<Change> plateausFT = plateaus;
    plateausFT.emplace_back("Resmod", "FT");
    // Replaces the last entry of plateaus, gcrush 1, with gcrush 12, so this depends on gcrush
    // staying last in that list. Gy_enc's peak becomes the crusher's 12 G/cm, while Gz_enc keeps
    // its 15.728 G/cm plateau.
    std::vector<Change> crusherAndPlateau = plateaus;
    crusherAndPlateau.back() = {"gcrush", 12.0};
    // A unit direction off the diagonal: 0.61237 squared, taken twice, is 0.75, and adding (-0.5)
    // squared gives 1. The first lobe stays within the limit at psi 45, phi 45, theta 45; the
    // second, with Gzd2 less gdiff, crosses it at psi 70, phi 40, theta 290.
    const std::vector<Change> diagonal = {
        {"dro", 0.61237}, {"dpe", 0.61237}, {"dsl", -0.5}, {"gdiff", 30.0}};
    // clang-format off
    const Row rows[] = {
        {"the train at psi 45, phi 0, theta 45: Gz_acq alone on Z", "default.par",
         withAngles(train, 45, 0, 45), &epiro_grad.name, "", false},
        {"the train, lro 6.1, at psi 58, phi 10, theta 59", "default.par",
         withAngles({{"gmax", 10.0}, {"lro", 6.1}}, 58, 10, 59), &epiro_grad.name, ""},
        {"the train at psi 58, phi 10, theta 59", "default.par", withAngles(train, 58, 10, 59),
         &epiro_grad.name,
         "ERROR orvspen: the echo train plays its readout lobes (lro 5.9 cm, sw 250000 Hz) at "
         "9.952 G/cm on x and Gz_acq (thk 2 mm) at 1.811 G/cm on z together: 10.071 G/cm on "
         "physical axis Y at psi 58, phi 10, theta 59, above gmax (10 G/cm): raise lro or thk, or "
         "lower sw\n"},
        {"the train at psi 45, phi 10, theta 45", "default.par", withAngles(train, 45, 10, 45),
         &epiro_grad.name,
         "ERROR orvspen: the echo train plays its readout lobes (lro 5.9 cm, sw 250000 Hz) at "
         "9.952 G/cm on x and Gz_acq (thk 2 mm) at 1.811 G/cm on z together: 10.099 G/cm on "
         "physical axis Y at psi 45, phi 10, theta 45, above gmax (10 G/cm): raise lro or thk, or "
         "lower sw\n"},
        {"the drawn protocol: lpe 2.3, two segments, five slices, fat saturation", "default.par",
         withAngles(drawn, 58, 10, 59), &epiro_grad.name,
         "ERROR orvspen: the echo train plays its readout lobes (lro 5.9 cm, sw 250000 Hz) at "
         "9.952 G/cm on x and Gz_acq (thk 2 mm) at 3.621 G/cm on z together: 10.233 G/cm on "
         "physical axis Y at psi 58, phi 10, theta 59, above gmax (10 G/cm): raise lro or thk, or "
         "lower sw\n"},
        {"the chirps, gcrush 22, at psi 45, phi 45, theta 45", "default.par",
         withAngles({{"gcrush", 22.0}}, 45, 45, 45), &Gy_enc.name, ""},
        {"the chirps, gcrush 22, two segments, Gysign -1", "default.par",
         withAngles({{"gcrush", 22.0}, {"nseg", 2.0}, {"Gysign", -1.0}}, 45, 45, 45), &Gy_enc.name,
         ""},
        {"the chirps, gcrush 25", "default.par", withAngles({{"gcrush", 25.0}}, 45, 45, 45),
         &Gy_enc.name,
         "ERROR orvspen: the chirps' encoding gradients play Gy_enc (lpe 3 cm, nseg 1, Rvalue 60, "
         "belta 0.5, crushers gcrush 25 G/cm) at +-25.000 G/cm on y and Gz_enc (thk 2 mm, the "
         "same crushers) at 25.000 G/cm on z together: 33.839 G/cm on physical axis X at psi 45, "
         "phi 45, theta 45, above gmax (30 G/cm): lower gcrush\n"},
        {"the chirps, gcrush 25.74, two segments: the crushers set the peak", "default.par",
         withAngles({{"nseg", 2.0}, {"gcrush", 25.74}}, 233, 60.7, 40.8), &Gy_enc.name,
         "ERROR orvspen: the chirps' encoding gradients play Gy_enc (lpe 3 cm, nseg 2, Rvalue 60, "
         "belta 0.5, crushers gcrush 25.74 G/cm) at +-25.740 G/cm on y and Gz_enc (thk 2 mm, the "
         "same crushers) at 25.740 G/cm on z together: 32.967 G/cm on physical axis X at psi 233, "
         "phi 60.7, theta 40.8, above gmax (30 G/cm): lower gcrush\n"},
        {"the same with lpe 8 and thk 8: the crushers set the same peak", "default.par",
         withAngles({{"nseg", 2.0}, {"gcrush", 25.74}, {"lpe", 8.0}, {"thk", 8.0}}, 233, 60.7,
                    40.8),
         &Gy_enc.name,
         "ERROR orvspen: the chirps' encoding gradients play Gy_enc (lpe 8 cm, nseg 2, Rvalue 60, "
         "belta 0.5, crushers gcrush 25.74 G/cm) at +-25.740 G/cm on y and Gz_enc (thk 8 mm, the "
         "same crushers) at 25.740 G/cm on z together: 32.967 G/cm on physical axis X at psi 233, "
         "phi 60.7, theta 40.8, above gmax (30 G/cm): lower gcrush\n"},
        {"the chirps' plateaus set the peak", "default.par", withAngles(plateaus, 120, 60, 105),
         &Gy_enc.name,
         "ERROR orvspen: the chirps' encoding gradients play Gy_enc (lpe 0.05 cm, nseg 1, Rvalue "
         "60, belta 0.5, crushers gcrush 1 G/cm) at +-11.009 G/cm on y and Gz_enc (thk 0.35 mm, "
         "the same crushers) at 15.728 G/cm on z together: 19.186 G/cm on physical axis X at psi "
         "120, phi 60, theta 105, above gmax (18 G/cm): raise lpe or thk, or lower nseg, Rvalue or "
         "belta\n"},
        {"the plateaus under Resmod \"FT\": Rvalue follows from nv/nseg", "default.par",
         withAngles(plateausFT, 120, 60, 105), &Gy_enc.name,
         "ERROR orvspen: the chirps' encoding gradients play Gy_enc (lpe 0.05 cm, nseg 1, belta "
         "0.5, crushers gcrush 1 G/cm) at +-11.743 G/cm on y and Gz_enc (thk 0.35 mm, the same "
         "crushers) at 16.776 G/cm on z together: 20.465 G/cm on physical axis X at psi 120, phi "
         "60, theta 105, above gmax (18 G/cm): raise lpe or thk, or lower nseg or belta\n"},
        {"Gy_enc's crusher with Gz_enc's plateau", "default.par",
         withAngles(crusherAndPlateau, 120, 60, 105), &Gy_enc.name,
         "ERROR orvspen: the chirps' encoding gradients play Gy_enc (lpe 0.05 cm, nseg 1, Rvalue "
         "60, belta 0.5, crushers gcrush 12 G/cm) at +-12.000 G/cm on y and Gz_enc (thk 0.35 mm, "
         "the same crushers) at 15.728 G/cm on z together: 19.186 G/cm on physical axis X at psi "
         "120, phi 60, theta 105, above gmax (18 G/cm): lower gcrush, or raise thk\n"},
        {"the train and the chirps beyond, the train the worst", "default.par",
         withAngles({{"gmax", 10.0}, {"lro", 5.9}, {"gcrush", 8.82}}, 58, 10, 59), &Gy_enc.name,
         "ERROR orvspen: 2 intervals play beyond a physical axis's limits, the worst first: the "
         "echo train plays its readout lobes (lro 5.9 cm, sw 250000 Hz) at 9.952 G/cm on x and "
         "Gz_acq (thk 2 mm) at 1.811 G/cm on z together: 10.071 G/cm on physical axis Y at psi "
         "58, phi 10, theta 59, above gmax (10 G/cm): raise lro or thk, or lower sw; the chirps' "
         "encoding gradients play Gy_enc (lpe 3 cm, nseg 1, Rvalue 60, belta 0.5, crushers "
         "gcrush 8.82 G/cm) at +-8.820 G/cm on y and Gz_enc (thk 2 mm, the same crushers) at "
         "8.820 G/cm on z together: 10.034 G/cm on physical axis X at psi 58, phi 10, theta 59, "
         "above gmax (10 G/cm): lower gcrush\n"},
        {"the train and the chirps beyond, the chirps the worst", "default.par",
         withAngles({{"gmax", 10.0}, {"lro", 5.9}, {"gcrush", 8.97}}, 58, 10, 59), &Gy_enc.name,
         "ERROR orvspen: 2 intervals play beyond a physical axis's limits, the worst first: the "
         "chirps' encoding gradients play Gy_enc (lpe 3 cm, nseg 1, Rvalue 60, belta 0.5, "
         "crushers gcrush 8.97 G/cm) at +-8.970 G/cm on y and Gz_enc (thk 2 mm, the same "
         "crushers) at 8.970 G/cm on z together: 10.205 G/cm on physical axis X at psi 58, phi "
         "10, theta 59, above gmax (10 G/cm): lower gcrush; the echo train plays its readout "
         "lobes (lro 5.9 cm, sw 250000 Hz) at 9.952 G/cm on x and Gz_acq (thk 2 mm) at 1.811 "
         "G/cm on z together: 10.071 G/cm on physical axis Y at psi 58, phi 10, theta 59, above "
         "gmax (10 G/cm): raise lro or thk, or lower sw\n"},
        {"the diffusion lobes, gdiff 25, along the diagonal", "diffusion.par",
         withAngles({{"gdiff", 25.0}}, 45, 45, 45), &diff_grad.name, ""},
        {"the diffusion lobes, gdiff 30, along the diagonal", "diffusion.par",
         withAngles({{"gdiff", 30.0}}, 45, 45, 45), &diff_grad.name,
         "ERROR orvspen: the first diffusion lobe plays gdiff (30 G/cm) along dro 0.57735 and dpe "
         "0.57735 on x and y and Gzd1 (22.022 G/cm: half the slice rephaser and gdiff along dsl "
         "0.57735) on z together: 32.892 G/cm on physical axis Z at psi 45, phi 45, theta 45, "
         "above gmax (30 G/cm): lower gdiff\n"},
        {"the diffusion lobes, gdiff 30, dsl -0.5: the first within", "diffusion.par",
         withAngles(diagonal, 45, 45, 45), &diff_grad.name, ""},
        {"the diffusion lobes, gdiff 30, dsl -0.5: the second beyond", "diffusion.par",
         withAngles(diagonal, 70, 40, 290), &diff_grad.name,
         "ERROR orvspen: the second diffusion lobe plays -gdiff (30 G/cm) along dro 0.61237 and "
         "dpe 0.61237 on x and y and Gzd2 (19.701 G/cm: half the slice rephaser less gdiff along "
         "dsl -0.5) on z together: 32.605 G/cm on physical axis X at psi 70, phi 40, theta 290, "
         "above gmax (30 G/cm): lower gdiff\n"},
        {"fat saturation, gcrushfs 17", "default.par",
         withAngles({{"fsat", "y"}, {"gcrushfs", 17.0}}, 45, 45, 45), &fsatcrush_grad.name, ""},
        {"fat saturation, gcrushfs 20", "default.par",
         withAngles({{"fsat", "y"}, {"gcrushfs", 20.0}}, 45, 45, 45), &fsatcrush_grad.name,
         "ERROR orvspen: create_fatsat: the crusher (gcrushfs 20 G/cm) plays 20 G/cm "
         "on x, y and z together: 34.142 G/cm on physical axis Z at psi 45, phi 45, theta 45, "
         "above gmax (30 G/cm): lower gcrushfs\n"},
        {"fat saturation, gcrushfs 35: above gmax on each axis alone, the block's own report",
         "default.par", withAngles({{"fsat", "y"}, {"gcrushfs", 35.0}}, 45, 45, 45),
         &fsatcrush_grad.name, "ERROR(s) in ORV, see list or Text Output"},
        {"WET, gcrushws 20", "default.par",
         withAngles({{"ws", "y"}, {"wss", "wet"}, {"gcrushws", 20.0}}, 45, 45, 45),
         &wscrush_grad.name,
         "ERROR orvspen: create_watersuppress: the crusher after pulse 1 (gcrushws 20 "
         "G/cm) plays 20 G/cm on x, y and z together: 34.142 G/cm on physical axis Z at psi 45, "
         "phi 45, theta 45, above gmax (30 G/cm): lower gcrushws\n"},
        {"VAPOR, gcrushws 25: one axis at a time", "default.par",
         withAngles({{"ws", "y"}, {"gcrushws", 25.0}}, 45, 45, 45), &wscrush_grad.name, "",
         false},
    };
    // clang-format on
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        install(row.set, row.changes);
        // abortOf() gives the run's abort text, or "(no abort)" when the run went through. A run
        // that played has its stream checked whatever the row expects, so a row meant to be
        // refused that played fails both here and below.
        const std::string message = abortOf();
        if (message == "(no abort)") {
            // What plays is held on every physical axis, a row to be refused too.
            const StreamClock clock(stream());
            const auto gradients = playedGradients(dirs().user() / "shapelib", clock);
            // The slew limit is gmax/trise, with trise read from the host, so a trise changed in
            // the parameter set is the one checked.
            expectWithinEveryPhysicalAxis(gradients, host::gmax, host::getvalnwarn("trise"));
            // The row's interval plays, and the rotation asks more of one physical axis than any
            // logical axis plays in one of its gradients.
            const std::string& name = *row.interval;
            bool found = false, adds = false;
            // Only gradients whose shapes include the row's record are considered. adds turns true
            // when any of them peaks on a physical axis above the amplitude its logical axes play,
            // a sign that the rotation combined axes.
            for (const RotatedGradient& g : gradients) {
                if (std::find(g.shapes.begin(), g.shapes.end(), name) == g.shapes.end()) continue;
                found = true;
                adds = adds || std::max({g.peak[0], g.peak[1], g.peak[2]}) > g.logical;
            }
            EXPECT_TRUE(found) << "no gradient plays " << name;
            // The rows with adds false, the train at psi 45, phi 0, theta 45 and VAPOR with one
            // axis at a time, check that no such combining happened.
            EXPECT_EQ(adds, row.adds);
        }
        // An empty refusal marks a row that must play; the stream check above has already run on
        // it.
        if (!*row.refusal) {
            EXPECT_EQ(message, "(no abort)");
            continue;
        }
        // Before anything plays, in every build.
        for (Build build : {Build::Acquisition, Build::Display, Build::Timing}) {
            EXPECT_EQ(abortOf(build), inBuild(row.refusal, build));
            EXPECT_FALSE(issued("status"));
        }
    }
}

// An orientation or gmax arrayed across the limit: the element beyond it is refused with the
// interval's own text, whichever element it is, in every build, and the element within plays.
TEST_F(ObliqueTest, ALimitCrossedAtALaterElementIsRefusedThere)
{
    // This is the refusal the train gives at psi 58, phi 10, theta 59 with gmax 10. Each row's
    // refused element reaches exactly that orientation and limit.
    const std::string train =
        "ERROR orvspen: the echo train plays its readout lobes (lro 5.9 cm, sw 250000 Hz) at "
        "9.952 G/cm on x and Gz_acq (thk 2 mm) at 1.811 G/cm on z together: 10.071 G/cm on "
        "physical axis Y at psi 58, phi 10, theta 59, above gmax (10 G/cm): raise lro or thk, or "
        "lower sw\n";
    // gmax is the first entry, so the gmax row can overwrite it with its arrayed values.
    const std::vector<Change> base = {{"gmax", 10.0}, {"lro", 5.9}, {"phi", 10.0}, {"theta", 59.0}};
    struct Row {
        const char* what;
        std::vector<Change> changes;
        int refused;  // the element refused; the one before it plays
    };
    // psi 45 then 58 refuses the second element. psi 58 then 45 refuses the first, so nothing
    // after it is checked. gmax 30 then 10 at psi 58 refuses the second element, where gmax drops
    // to 10.
    std::vector<Change> psi4558 = base, psi5845 = base, gmax3010 = base;
    psi4558.emplace_back("array", "psi");
    psi4558.emplace_back("psi", std::vector<double>{45, 58});
    psi5845.emplace_back("array", "psi");
    psi5845.emplace_back("psi", std::vector<double>{58, 45});
    // Overwrites base's gmax 10 with the array {30, 10} rather than adding a second gmax entry.
    gmax3010.front() = {"gmax", std::vector<double>{30, 10}};
    gmax3010.emplace_back("array", "gmax");
    gmax3010.emplace_back("psi", 58.0);
    const Row rows[] = {{"psi 45 58", psi4558, 2},
                        {"psi 58 45", psi5845, 1},
                        {"gmax 30 10 at psi 58", gmax3010, 2}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        for (Build build : {Build::Acquisition, Build::Display, Build::Timing}) {
            SCOPED_TRACE(static_cast<int>(build));
            // Each build starts from restart() and a fresh install of the row's changes.
            restart();
            install("default.par", row.changes);
            // Elements before the refused one must run with no abort; elements after it are never
            // asked.
            for (int ix = 1; ix <= row.refused; ++ix)
                EXPECT_EQ(abortOf(build, ix), ix == row.refused ? train : "(no abort)") << ix;
            EXPECT_FALSE(issued("status"));
        }
    }
}

// The chirps' refusal names what the design of each lobe takes: a crusher of Gz_enc's own added
// to its design (the amplitude the same as Gy_enc's, so the lobes play as before) is shown with
// the lobe and offered where the crushers set the peak.
void withACrusherOfItsOwn()
{
    // A sequence body that keeps the usual order: check the chirp paths, design, set Gz_enc's
    // crushers, then time and play.
    declareUnreadByBlocks({"te", "tr", "nt"});
    SequenceRun run;
    checkChirpPaths();
    designSequence(run);
    // Set after design and before timing, with host::gcrush as its value. Gz_enc's crusher
    // therefore equals Gy_enc's, the lobes play as they would without it, and the refusal names
    // gcrushz beside Gz_enc.
    run.zEncoding.crushers = {{"gcrushz", host::gcrush, "G/cm"}};
    timeSequence(run);
    playSequence(run);
}

TEST_F(ObliqueTest, AParameterAddedToALobesDesignIsNamed)
{
    // setSequenceBody returns the body it replaces, kept here so it can be put back at the end.
    const SequenceBody previous = setSequenceBody(withACrusherOfItsOwn);
    install("default.par", withAngles({{"nseg", 2.0}, {"gcrush", 25.74}}, 233, 60.7, 40.8));
    // The angles and gcrush match the row where the crushers set the peak, so the figures match
    // too (32.967 G/cm on X). Only Gz_enc's crusher text and the offered "lower gcrush or gcrushz"
    // differ.
    for (Build build : {Build::Acquisition, Build::Display, Build::Timing})
        EXPECT_EQ(abortOf(build),
                  "ERROR orvspen: the chirps' encoding gradients play Gy_enc (lpe 3 cm, nseg 2, "
                  "Rvalue 60, belta 0.5, crushers gcrush 25.74 G/cm) at +-25.740 G/cm on y and "
                  "Gz_enc (thk 2 mm, crushers gcrushz 25.74 G/cm) at 25.740 G/cm on z together: "
                  "32.967 G/cm on physical axis X at psi 233, phi 60.7, theta 40.8, above gmax "
                  "(30 G/cm): lower gcrush or gcrushz\n");
    // Restores the previous sequence body. The EXPECT checks above do not return early, so this
    // runs even when they fail.
    setSequenceBody(previous);
}

}  // namespace
}  // namespace orv::test
