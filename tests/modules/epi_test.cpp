// The echo-planar builder: phase-encode coverage of the order tables (held, written and handed
// back), the train's blip areas and centroids and its lobe areas integrated from the held and
// the written samples, the dwell table without ramp sampling, the ramp-sampled train, identical
// elements giving identical files and write-back, the messages that end the run, and the dump.
#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <numeric>
#include <set>

#include "engine/raster.h"
#include "epi_fixture.h"
#include "support/grd_fixture.h"

namespace orv::test {
namespace {

// The blips' area summed over a whole train, against the lines it crosses.
constexpr double kTrainArea = 1e-11;

// The pe_table entries of the write-back lines, in order.
std::vector<long> peTableLines()
{
    std::vector<long> out;
    for (const std::string& line : hostCalls("putCmd")) {
        int index = 0;
        long value = 0;
        if (std::sscanf(line.c_str(), "  pe_table[%d] = %ld", &index, &value) == 2) {
            EXPECT_EQ(index, static_cast<int>(out.size()) + 1);
            out.push_back(value);
        }
    }
    return out;
}

std::vector<long> range(long lo, long hi)
{
    std::vector<long> r(static_cast<std::size_t>(hi - lo + 1));
    std::iota(r.begin(), r.end(), lo);
    return r;
}

// Every file under the user directory, by path relative to it, with its bytes.
std::map<std::string, std::string> userFiles(const std::filesystem::path& user)
{
    std::map<std::string, std::string> files;
    for (const auto& e : std::filesystem::recursive_directory_iterator(user))
        if (e.is_regular_file())
            files[std::filesystem::relative(e.path(), user).string()] = readFile(e.path());
    return files;
}

struct CoverageRow {
    const char* what;
    EpiProtocol protocol;
    double etl, centerEcho;
    const char* name;
    long lo, hi;                     // the ky lines covered, each once
    std::vector<long> firstOfShots;  // the first two entries of each shot
    std::vector<int> shotSign;
    std::size_t warnings = 0;
};

TEST_F(EpiTest, PhaseEncodeOrderCoversEveryLineOnce)
{
    // clang-format off
    const CoverageRow rows[] = {
        {.what = "linear single shot", .protocol = {.kyOrder = "l", .fractKy = 32, .nseg = 1},
         .etl = 64, .centerEcho = 31, .name = "epi_nv64_f32_lin1", .lo = -32, .hi = 31,
         .firstOfShots = {-32, -31}, .shotSign = {1}},
        {.what = "linear partial, two shots",
         .protocol = {.kyOrder = "l", .fractKy = 20, .nseg = 2},
         .etl = 26, .centerEcho = 9, .name = "epi_nv64_f20_lin2", .lo = -20, .hi = 31,
         .firstOfShots = {-20, -18, -19, -17}, .shotSign = {1, 1}},
        {.what = "centric, four shots", .protocol = {.kyOrder = "c", .fractKy = 32, .nseg = 4},
         .etl = 16, .centerEcho = 0, .name = "epi_nv64_f32_cen4", .lo = -32, .hi = 31,
         .firstOfShots = {-2, -4, -1, -3, 0, 2, 1, 3}, .shotSign = {-1, -1, 1, 1}},
        {.what = "centric single shot becomes linear",
         .protocol = {.kyOrder = "c", .fractKy = 32, .nseg = 1},
         .etl = 64, .centerEcho = 31, .name = "epi_nv64_f32_lin1", .lo = -32, .hi = 31,
         .firstOfShots = {-32, -31}, .shotSign = {1}, .warnings = 2},
        {.what = "linear, sign kept", .protocol = {.kyOrder = "lr", .fractKy = 32, .nseg = 1},
         .etl = 64, .centerEcho = 31, .name = "epi_nv64_f32_lin1_rev", .lo = -32, .hi = 31,
         .firstOfShots = {-32, -31}, .shotSign = {1}},
        {.what = "centric, sign kept",
         .protocol = {.nv = 32, .kyOrder = "cr", .fractKy = 16, .nseg = 2},
         .etl = 16, .centerEcho = 0, .name = "epi_nv32_f16_cen2_rev", .lo = -16, .hi = 15,
         .firstOfShots = {-1, -2, 0, 1}, .shotSign = {-1, 1}},
        {.what = "steady-state echoes count in the centre",
         .protocol = {.kyOrder = "l", .fractKy = 32, .nseg = 1, .ssepi = 1.5},
         .etl = 64, .centerEcho = 34, .name = "epi_nv64_f32_lin1", .lo = -32, .hi = 31,
         .firstOfShots = {-32, -31}, .shotSign = {1}},
    };
    // clang-format on
    for (const CoverageRow& r : rows) {
        SCOPED_TRACE(r.what);
        restart();
        run(r.protocol);
        EXPECT_EQ(epi_grad.etl, r.etl);
        EXPECT_EQ(epi_grad.centerEcho, r.centerEcho);
        EXPECT_EQ(messages("warn_message").size(), r.warnings);

        const std::vector<long> held(epi_grad.peTable.begin(), epi_grad.peTable.end());
        std::vector<long> sorted = held;
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(sorted, range(r.lo, r.hi));
        const std::size_t perShot = held.size() / static_cast<std::size_t>(r.protocol.nseg);
        for (std::size_t s = 0; s < r.firstOfShots.size() / 2; ++s) {
            EXPECT_EQ(held[s * perShot], r.firstOfShots[2 * s]) << "shot " << s;
            EXPECT_EQ(held[s * perShot + 1], r.firstOfShots[2 * s + 1]) << "shot " << s;
        }
        EXPECT_EQ(std::vector<int>(epi_grad.shotSign.begin(), epi_grad.shotSign.end()), r.shotSign);

        // File and pe_table hold the entries negated unless the order keeps the sign.
        std::vector<long> expected = held;
        if (r.protocol.kyOrder.size() < 2 || r.protocol.kyOrder[1] != 'r')
            for (long& v : expected) v = -v;
        const std::string file = readFile(tableFile(r.name));
        ASSERT_EQ(splitLines(file).size(), 1u);
        EXPECT_EQ(file.back(), '\n');
        EXPECT_EQ(file[file.size() - 2], ' ');
        EXPECT_EQ(tableValues(file, "t1 = "), expected);
        EXPECT_EQ(peTableLines(), expected);
        EXPECT_EQ(host::petable, r.name);
        const std::vector<std::string> cmds = hostCalls("putCmd");
        const std::string written =
            std::string("if ($ex > 0) then petable='") + r.name + "' endif\n";
        EXPECT_NE(std::find(cmds.begin(), cmds.end(), written), cmds.end());
    }
}

// The file and the commands of a four-line table, byte for byte.
TEST_F(EpiTest, TableFileLayout)
{
    EpiProtocol p;
    p.nv = 4;
    p.fractKy = 2;
    run(p);
    EXPECT_EQ(readFile(tableFile("epi_nv4_f2_lin1")), "t1 = 2 1 0 -1 \n");
    // The pe_table commands follow the write-back of the name.
    const std::vector<std::string> cmds = hostCalls("putCmd");
    ASSERT_GE(cmds.size(), 9u);
    EXPECT_EQ(std::vector<std::string>(cmds.end() - 9, cmds.end()),
              (std::vector<std::string>{
                  "if ($ex > 0) then setvalue('petable','epi_nv4_f2_lin1','processed') endif\n",
                  "exists('pe_table','parameter'):$ex\n", "if ($ex > 0) then\n", "  pe_table = 0\n",
                  "  pe_table[1] = 2\n", "  pe_table[2] = 1\n", "  pe_table[3] = 0\n",
                  "  pe_table[4] = -1\n", "endif\n"}));
}

struct TrainRow {
    const char* what;
    EpiProtocol protocol;
    double blipLines;  // blip area in k-space lines
};

TEST_F(EpiTest, TrainBlipsSitOnLobeBoundariesWithTheirArea)
{
    const TrainRow rows[] = {
        {"linear single shot", {}, 1},
        {"linear, two shots", {.nseg = 2}, 2},
        {"centric, four shots: half the shots", {.kyOrder = "c", .nseg = 4}, 2},
        {"33 echoes: the last lobe positive", {.fractKy = 1}, 1},
        {"two steady-state echoes without blips", {.ssepi = 1}, 1},
        {"groa 0.1 lowers the negative lobes", {.groa = 0.1}, 1},
        {"groa -0.1 lowers the positive lobes", {.groa = -0.1}, 1},
    };
    for (const TrainRow& row : rows) {
        SCOPED_TRACE(row.what);
        restart();
        const EpiProtocol& r = row.protocol;
        run(r);
        const std::int32_t L = nav_grad.numPoints;
        const int etl = static_cast<int>(epi_grad.etl);
        const int v = static_cast<int>(2 * r.ssepi) + etl;
        ASSERT_EQ(epiro_grad.numPoints, v * L);
        ASSERT_EQ(epipe_grad.numPoints, v * L);
        EXPECT_EQ(epi_grad.numPoints, v * L);
        EXPECT_EQ(epiro_grad.dataPoints.size(), static_cast<std::size_t>(v * L));
        EXPECT_EQ(epipe_grad.dataPoints.size(), static_cast<std::size_t>(v * L));
        EXPECT_NEAR(epi_grad.duration, v * nav_grad.duration, kRounding);
        EXPECT_EQ(epipe_grad.duration, epi_grad.duration);

        // Lobes: the lobe and its negation in turn, one polarity lowered by |groa|.
        const double A = nav_grad.amp;
        const double lobeArea = integrate(nav_grad.dataPoints, 0, L).area;
        const double pos = r.groa < 0 ? 1 + r.groa / A : 1, neg = r.groa > 0 ? 1 - r.groa / A : 1;
        EXPECT_NEAR(epi_grad.roAmpPos, A - (r.groa < 0 ? -r.groa : 0), kRounding);
        EXPECT_NEAR(epi_grad.roAmpNeg, -(A - (r.groa > 0 ? r.groa : 0)), kRounding);
        for (int j = 0; j < v; ++j) {
            const double area = integrate(epiro_grad.dataPoints, j * L, (j + 1) * L).area;
            EXPECT_NEAR(area, (j % 2 == 0 ? pos : -neg) * lobeArea, kRounding) << "lobe " << j;
        }
        EXPECT_EQ(epiro_grad.dataPoints[(v - 1) * L + L / 2] > 0.0, v % 2 == 1);

        // Blips: etl - 1 of them, each centred on the boundary of two imaging lobes, each a
        // step of blipLines ky lines; nothing under the steady-state echoes or the last half lobe.
        const double dk = deltaK(r.lpe);
        const int first = static_cast<int>(2 * r.ssepi);
        EXPECT_EQ(integrate(epipe_grad.dataPoints, 0, first * L + L / 2).area, 0.0);
        for (int e = 0; e < etl - 1; ++e) {
            const std::size_t boundary = static_cast<std::size_t>(first + e + 1) * L;
            const Integral blip =
                integrate(epipe_grad.dataPoints, boundary - L / 2, boundary + L / 2);
            EXPECT_NEAR(blip.area, row.blipLines * dk, kRounding) << "blip " << e;
            EXPECT_NEAR(blip.centroid(), boundary * kEpiRes, kRounding) << "blip " << e;
        }
        EXPECT_EQ(integrate(epipe_grad.dataPoints, (v - 1) * L + L / 2, v * L).area, 0.0);
        EXPECT_NEAR(integrate(epipe_grad.dataPoints, 0, v * L).area, (etl - 1) * row.blipLines * dk,
                    kTrainArea);

        // The readout prephaser balances the lobe up to its echo.
        EXPECT_NEAR(ror_grad.m0, nav_grad.m0def, kRounding);

        // The written trains, decoded, carry the same blips within the files' 1/32767 steps.
        const Grd blips = decodeGrd(shapeFile(epipe_grad.name));
        EXPECT_EQ(blips.points, v * L);
        EXPECT_EQ(decodeGrd(shapeFile(epiro_grad.name)).points, v * L);
        EXPECT_EQ(decodeGrd(shapeFile(nav_grad.name)).points, L);
        if (etl > 1) {
            const std::size_t boundary = static_cast<std::size_t>(first + 1) * L;
            EXPECT_NEAR(integrate(blips.samples, boundary - L / 2, boundary + L / 2).area,
                        row.blipLines * dk, L * kEpiRes * dacStep(blips.strength));
        }
    }
}

struct CentreRow {
    const char* what;
    EpiProtocol protocol;
    double centerEcho;
    int shot;  // the shot that acquires ky 0
    int lobe;  // its lobe in the train, from 0, the steady-state lobes counted
};

// centerEcho is the k-space-centre echo as the sequence counts it, not the lobe that crosses
// ky 0: counting the train's lobes from 0 (steady-state ones included), ky 0 is lobe
// centerEcho + 1 in linear order (shot 0; where nseg does not divide fract_ky, the next whole
// lobe, in shot fract_ky mod nseg) and lobe centerEcho in centric order (shot nseg/2). Read
// from the held order table and, for shot 0 in linear order, from the played gradients: the
// blips up to that lobe's middle take back the phase prephaser's moment, the lobe before is one
// blip short of it.
TEST_F(EpiTest, TheEchoOfKyZeroAgainstCenterEcho)
{
    // clang-format off
    const CentreRow rows[] = {
        {"linear single shot, 64 lines", {}, 31, 0, 32},
        {"linear partial, two shots", {.fractKy = 20, .nseg = 2}, 9, 0, 10},
        {"linear, a steady-state pair", {.ssepi = 1}, 33, 0, 34},
        {"linear, three shots that do not divide fract_ky", {.fractKy = 16, .nseg = 3},
         16.0 / 3.0 - 1.0, 1, 5},
        {"centric, four shots", {.kyOrder = "c", .nseg = 4}, 0, 2, 0},
        {"centric, two shots, a steady-state pair", {.kyOrder = "c", .nseg = 2, .ssepi = 1}, 2,
         1, 2},
    };
    // clang-format on
    for (const CentreRow& r : rows) {
        SCOPED_TRACE(r.what);
        restart();
        run(r.protocol);
        EXPECT_EQ(epi_grad.centerEcho, r.centerEcho);
        const int etl = static_cast<int>(epi_grad.etl);
        const int first = static_cast<int>(2 * r.protocol.ssepi);
        const bool linear = r.protocol.kyOrder[0] == 'l';
        // The held order: echo j of shot s plays in lobe first + j.
        std::vector<std::pair<int, int>> zero;
        for (std::size_t i = 0; i < epi_grad.peTable.size(); ++i)
            if (epi_grad.peTable[i] == 0)
                zero.emplace_back(static_cast<int>(i) / etl, first + static_cast<int>(i) % etl);
        ASSERT_EQ(zero.size(), 1u);
        EXPECT_EQ(zero[0], std::make_pair(r.shot, r.lobe));
        EXPECT_EQ(r.lobe, linear ? std::floor(epi_grad.centerEcho) + 1 : epi_grad.centerEcho);
        if (linear && r.shot == 0) {
            EXPECT_EQ(epi_grad.peTable[static_cast<std::size_t>(epi_grad.centerEcho) - first + 1],
                      0);
        }
        if (!linear || r.shot != 0) continue;

        // The prephaser plays its shape scaled to its amplitude, negated: fract_ky lines down.
        const double dk = deltaK(r.protocol.lpe);
        double peak = 0;
        for (double v : per_grad.dataPoints) peak = std::max(peak, std::fabs(v));
        ASSERT_GT(peak, 0.0);
        const double prephaser =
            integrate(per_grad.dataPoints, 0, per_grad.dataPoints.size()).area * per_grad.amp /
            peak;
        EXPECT_NEAR(prephaser, r.protocol.fractKy * dk, kRounding);
        const std::size_t L = static_cast<std::size_t>(nav_grad.numPoints);
        const auto blipsToMiddleOf = [&](int lobe) {
            return integrate(epipe_grad.dataPoints, 0, static_cast<std::size_t>(lobe) * L + L / 2)
                .area;
        };
        EXPECT_NEAR(blipsToMiddleOf(r.lobe), prephaser, kRounding);
        EXPECT_NEAR(blipsToMiddleOf(r.lobe - 1), prephaser - r.protocol.nseg * dk, kRounding);
    }
}

TEST_F(EpiTest, TblipHoldsTheShortestBlipAsATriangle)
{
    EpiProtocol p;
    p.tblip = 50e-6;  // below the 80 us floor
    run(p);
    EXPECT_EQ(epi_grad.tblip, 80e-6);
    EXPECT_EQ(epipe_grad.tramp, 40e-6);
    EXPECT_EQ(epipe_grad.calcFlag, AMPLITUDE_FROM_MOMENT_DURATION_RAMP);
    EXPECT_NEAR(epi_grad.peAmp * 40e-6, deltaK(p.lpe), kExact);
    EXPECT_EQ(epi_grad.ddrsr, 2500000.0);
}

TEST_F(EpiTest, DwellWithoutRampSamplingEndsWithTwiceTheDwell)
{
    const struct {
        double sw, ddrsr, dwell;
    } rows[] = {
        {250e3, 0, 4e-6},    // 4 us exactly on the 0.4 us raster
        {300e3, 0, 3.6e-6},  // 3.33 us raised to the next 0.4 us
        {300e3, 1e6, 4e-6},  // on a 1 us raster
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.sw);
        restart();
        EpiProtocol p;
        p.sw = r.sw;
        p.ddrsr = r.ddrsr;
        p.lro = 30;
        run(p);
        ASSERT_EQ(epi_grad.dwell.size(), 32u);
        for (std::size_t k = 0; k + 1 < 32; ++k) EXPECT_NEAR(epi_grad.dwell[k], r.dwell, kExact);
        EXPECT_NEAR(epi_grad.dwell.back(), 2 * r.dwell, kExact);
        EXPECT_EQ(epi_grad.npRamp, 0);
        EXPECT_EQ(epi_grad.npFlat, 32);
        EXPECT_EQ(epi_grad.skip, (epiro_grad.delayBeforeAcq + epiro_grad.delayAfterAcq) / 2);
    }
}

TEST_F(EpiTest, RampSampledTrainTakesTheReshapedLobe)
{
    EpiProtocol p;
    p.rampsamp = "y";
    run(p);
    // The dead time at each ramp foot is half the 80 us blip.
    ReadoutGradient lobe;
    initReadout(lobe);
    std::vector<double> dwell;
    double skip = 40e-6;
    std::int32_t count = 0;
    calc_readout_rampsamp(lobe, dwell, skip, count);
    EXPECT_GE(count, 1);
    EXPECT_EQ(epi_grad.dwell, dwell);
    EXPECT_EQ(epi_grad.skip, skip);
    EXPECT_EQ(epi_grad.npRamp, count);
    EXPECT_EQ(epi_grad.npFlat, 32 - 2 * count);
    EXPECT_EQ(nav_grad.dataPoints, lobe.dataPoints);
    EXPECT_EQ(nav_grad.duration, lobe.duration);
    EXPECT_EQ(std::vector<double>(epiro_grad.dataPoints.begin(),
                                  epiro_grad.dataPoints.begin() + lobe.numPoints),
              lobe.dataPoints);
    EXPECT_EQ(output().find("ramp sampling turned off"), std::string::npos);
}

TEST_F(EpiTest, LongBlipTurnsRampSamplingOff)
{
    EpiProtocol p;
    p.rampsamp = "y";
    p.skip = 400e-6;
    run(p);
    EXPECT_EQ(output(),
              "Blip duration or Min echo spacing is long (400.00us), ramp sampling "
              "turned off");
    EXPECT_EQ(rampsamp, "n");
    EXPECT_EQ(epi_grad.npRamp, 0);
    EXPECT_EQ(epi_grad.dwell.back(), 8e-6);
    // The ramp is lengthened to cover half the dead time beyond the acquisition.
    EXPECT_NEAR(nav_grad.tramp, 200e-6 + 4e-6, kRounding);
}

TEST_F(EpiTest, GroraZeroWarnsAndBalancesTheWholeLobeToItsEcho)
{
    EpiProtocol p;
    p.grora = 0;
    run(p);
    EXPECT_EQ(messages("warn_message"),
              std::vector<std::string>{
                  "grora tweaker is 0, probably using old protocol - changed to 1.0"});
    EXPECT_EQ(grora, 1.0);
    EXPECT_NEAR(ror_grad.m0, nav_grad.m0def, kRounding);
}

// Element 2 with the blocks gated (orvarray 0) or reconstructing (orvarray 1) computes, names
// and writes exactly what element 1 did.
TEST_F(EpiTest, IdenticalElementsGiveIdenticalFilesAndWriteBack)
{
    for (const char* samp : {"n", "y"})
        for (int array : {0, 1}) {
            SCOPED_TRACE(std::string(samp) + " orvarray " + std::to_string(array));
            restart();
            EpiProtocol p;
            p.rampsamp = samp;
            p.elements = 2;
            p.kyOrder = "c";  // single shot: warnings on element 1 only
            install(p);
            orvarray = array;
            runElement(1);
            const auto files1 = userFiles(user());
            const std::vector<std::string> cmds1 = hostCalls("putCmd");
            const std::string per1 = per_grad.name, ror1 = ror_grad.name;
            const double maxGrad1 = per_grad.maxGrad;
            const std::vector<double> blips1 = epipe_grad.dataPoints;
            EXPECT_EQ(maxGrad1, 4.0 * 1.0 * 0.5);
            host::clearLog();

            orvarray = array;
            runElement(2);
            EXPECT_EQ(userFiles(user()), files1);
            EXPECT_EQ(hostCalls("putCmd"), cmds1);
            EXPECT_TRUE(messages("warn_message").empty());
            EXPECT_EQ(per_grad.name, per1);
            EXPECT_EQ(ror_grad.name, ror1);
            EXPECT_EQ(per_grad.maxGrad, maxGrad1);
            EXPECT_EQ(epipe_grad.dataPoints, blips1);
            EXPECT_EQ(per1, "per1");
            EXPECT_EQ(ror1, "ror1");
        }
}

struct AbortRow {
    const char* what;
    std::function<void(EpiProtocol&)> protocol;
    std::function<void()> afterBlocks = {};  // record or host changes before the builder
    std::string message;
};

TEST_F(EpiTest, MessagesThatEndTheRun)
{
    const std::string longName(230, 's');
    // clang-format off
    const AbortRow rows[] = {
        {.what = "linear train not whole",
         .protocol = [](EpiProtocol& p) { p.fractKy = 9; p.nseg = 2; },
         .message = "epi: Echo train length ((64/2+9)/2 = 20.50) not an integer\n"},
        {.what = "one-sided: 0.001 below a whole number",
         .protocol = [](EpiProtocol& p) { p.nseg = 64 / 20.999; },
         .message = "epi: Echo train length ((64/2+32)/3 = 21.00) not an integer\n"},
        {.what = "centric train not whole",
         .protocol = [](EpiProtocol& p) { p.kyOrder = "c"; p.nseg = 6; },
         .message = "epi: Echo train length (64/6) not an integer\n"},
        {.what = "unknown ky_order", .protocol = [](EpiProtocol& p) { p.kyOrder = "x"; },
         .message = "epi: ky_order xn not recognized, use 'l' (linear) or 'c' (centric)\n"},
        {.what = "centric with an odd shot count",
         .protocol = [](EpiProtocol& p) { p.kyOrder = "c"; p.nseg = 3; },
         .message = "ERROR epi: Must do even number of shots with centric ordering\n"},
        {.what = "centric fract_ky not nv/2",
         .protocol = [](EpiProtocol& p) { p.kyOrder = "c"; p.nseg = 2; p.fractKy = 31; },
         .message = "ERROR epi: fract_ky must be = nv/2 (32) for centric acquisition\n"},
        {.what = "fract_ky above nv/2", .protocol = [](EpiProtocol& p) { p.fractKy = 33; },
         .message = "ERROR epi: fract_ky must be <= nv/2 (32)\n"},
        {.what = "readout too strong", .protocol = [](EpiProtocol& p) { p.lro = 5; },
         .message = "Readout gradient too large, increase FOV to 146.79mm"},
        {.what = "readout calculation fails", .protocol = {},
         .afterBlocks = [] { epiro_grad.resolution = 0; },
         .message = "Error in calculation of readout gradient (error 17)"},
        {.what = "blip calculation fails", .protocol = [](EpiProtocol& p) { p.glimpe = 2; },
         .message = "Error in calculation of phase encoding gradient (error 37)"},
        // The triangle that stretches the shortest blip to tblip passes gmax, and a trapezoid of
        // at least tblip is beyond the 0.01 s one piece of gradient may last: tblip is named.
        {.what = "no blip of at least tblip within the limits",
         .protocol = [](EpiProtocol& p) { p.tblip = 0.012; p.lpe = 0.009; },
         .message = "ERROR epi: no phase-encode blip of at least tblip (0.012 s) and at most 0.01 "
                    "s carries the moment of nseg (1) lines of the blip's field of view (0.09 mm, "
                    "from lpe 0.009 cm), 0.0260969 G/cm*s, within 4 G/cm and gmax/trise (20000 "
                    "G/cm/s): lower tblip to 0.01 s\n"},
        {.what = "phase prephaser fails", .protocol = {},
         .afterBlocks = [] { per_grad.maxGrad = -1; },
         .message = "Error in calculation of phase encoding prephaser (error 37)"},
        {.what = "readout prephaser fails", .protocol = {},
         .afterBlocks = [] { ror_grad.maxGrad = 0; },
         .message = "Error in calculation of readout prephaser (error 37)"},
        // A record of the wrong kind, or without the name of its file, is named by its argument
        // before any calculation.
        {.what = "phase prephaser built with init_dephase", .protocol = {},
         .afterBlocks = [] { per_grad = {}; init_dephase(per_grad, "per"); },
         .message = "ERROR epi: calc_epi: the phase prephaser (argument 5) is a record of kind 3 "
                    "(dephase); it needs a phase-encode record of the phase field of view and nv "
                    "steps: build it with init_phase\n"},
        {.what = "navigator left as constructed", .protocol = {},
         .afterBlocks = [] { nav_grad = {}; },
         .message = "ERROR epi: calc_epi: the navigator (argument 6) is a record of kind 0 (null: "
                    "never constructed, or built with initNull); it needs a readout record: build "
                    "it with init_readout\n"},
        {.what = "readout without a name", .protocol = {},
         .afterBlocks = [] { epiro_grad.name.clear(); },
         .message = "ERROR epi: calc_epi: the readout (argument 2) has no name: build it with "
                    "init_readout and the name its shape file is written under\n"},
        {.what = "no shots", .protocol = [](EpiProtocol& p) { p.nseg = 0; },
         .message = "ERROR epi: nseg must be > 0 (0)\n"},
        {.what = "one phase-encode line",
         .protocol = [](EpiProtocol& p) { p.nv = 1; p.fractKy = 0; },
         .message = "ERROR epi: nv must be >= 2 (1)\n"},
        {.what = "negative steady-state echoes", .protocol = [](EpiProtocol& p) { p.ssepi = -1; },
         .message = "ERROR epi: ssepi must be >= 0 (-1)\n"},
        {.what = "no phase field of view", .protocol = [](EpiProtocol& p) { p.lpe = 0; },
         .message = "ERROR epi: phase-encode field of view must be > 0 (0 mm)\n"},
        {.what = "np 1: no dwell entry", .protocol = [](EpiProtocol& p) { p.np = 1; },
         .message = "ERROR epi: np must be >= 2 (0 complex points per lobe)\n"},
        {.what = "sw 0 at the dwell time", .protocol = {}, .afterBlocks = [] { host::sw = 0; },
         .message = "ERROR epi: sw must be > 0 (0)\n"},
        {.what = "negative receiver rate", .protocol = [](EpiProtocol& p) { p.ddrsr = -1; },
         .message = "ERROR epi: ddrsr must be >= 0 (-1)\n"},
        {.what = "blip longer than a lobe: an acquisition shorter than at shortens the ramps",
         .protocol = [](EpiProtocol& p) { p.tblip = 2e-3; p.aqtmExtra = -300e-6; },
         .message = "ERROR epi: phase-encode blip (500 points) longer than a readout lobe (384 "
                    "points)\n"},
        {.what = "seqfil with a path separator",
         .protocol = [](EpiProtocol& p) { p.seqfil = "a/b"; },
         .message = "ERROR a/b: phase-encode table name 'a/b_nv64_f32_lin1' (from seqfil) must not "
                    "contain '/', '..', a blank or a control byte\n"},
        {.what = "seqfil '..'", .protocol = [](EpiProtocol& p) { p.seqfil = ".."; },
         .message = "ERROR ..: phase-encode table name '.._nv64_f32_lin1' (from seqfil) must not "
                    "contain '/', '..', a blank or a control byte\n"},
        // Quoted escaped, in the prefix too: the terminal title sequence never reaches it raw.
        {.what = "seqfil with control bytes",
         .protocol = [](EpiProtocol& p) { p.seqfil = "or\x1b]0;owned\x07v"; },
         .message = "ERROR or\\x1b]0;owned\\x07v: phase-encode table name "
                    "'or\\x1b]0;owned\\x07v_nv64_f32_lin1' (from seqfil) must not contain '/', "
                    "'..', a blank or a control byte\n"},
        {.what = "seqfil with a blank", .protocol = [](EpiProtocol& p) { p.seqfil = "or v"; },
         .message = "ERROR or v: phase-encode table name 'or v_nv64_f32_lin1' (from seqfil) must "
                    "not contain '/', '..', a blank or a control byte\n"},
        {.what = "table name over 255 characters",
         .protocol = [&](EpiProtocol& p) { p.seqfil = longName + longName; },
         .message = "ERROR " + longName + longName + ": phase-encode table name '" + longName +
                    longName + "_nv64_f32_lin1' (from seqfil) is longer than 255 characters\n"},
    };
    // clang-format on
    for (const AbortRow& r : rows) {
        SCOPED_TRACE(r.what);
        restart();
        EpiProtocol p;
        if (r.protocol) r.protocol(p);
        install(p);
        frame();
        construct();
        if (r.afterBlocks) r.afterBlocks();
        EXPECT_EQ(abortMessage([&] { build(); }), r.message);
        EXPECT_TRUE(std::filesystem::is_empty(user() / "tablib"));
    }
}

// A name that fits the host's petable but a path that does not fit the acquisition build's
// 256 characters: refused there, written in the display build's 512.
TEST_F(EpiTest, TablePathLongerThanTheBuildsBufferIsRefusedNotCut)
{
    EpiProtocol p;
    p.seqfil = std::string(230, 's');
    const std::string name = p.seqfil + "_nv64_f32_lin1";
    install(p);
    const std::string path = (user() / "tablib" / name).string();
    ASSERT_GT(path.size(), 255u);
    ASSERT_LT(path.size(), 512u);
    frame();
    construct();
    EXPECT_EQ(abortMessage([&] { build(); }), "ERROR " + p.seqfil + ": phase-encode table path '" +
                                                  path + "' is longer than 255 characters\n");
    EXPECT_TRUE(std::filesystem::is_empty(user() / "tablib"));

    BuildScope display(Build::Display);
    runElement(1);
    EXPECT_EQ(host::petable, name);
    EXPECT_EQ(readFile(path).rfind("t1 = 32 31 ", 0), 0u);
}

// A train length 0.001 above a whole number passes; the shot count, not whole, would give more
// entries than nv and more shots than it has room for: the tables stop at their room.
TEST_F(EpiTest, FractionalShotCountStaysWithinTheTables)
{
    EpiProtocol p;
    p.nseg = 64 / 21.001;
    run(p);
    EXPECT_LE(epi_grad.peTable.size(), 64u);
    EXPECT_EQ(epi_grad.shotSign.size(), 3u);
    EXPECT_EQ(tableValues(readFile(tableFile("epi_nv64_f32_lin3")), "t1 = ").size(),
              epi_grad.peTable.size());
}

TEST_F(EpiTest, SummaryDump)
{
    EpiProtocol p;
    p.rampsamp = "y";
    p.groa = 0.05;
    run(p);
    takeOutput();
    navigator = "y";
    tep = 12.5e-6;
    displayEPI(epi_grad);
    expectGolden(std::filesystem::path(ORV_GOLDEN_DIR) / "epi_dump.txt", output());
}

}  // namespace
}  // namespace orv::test
