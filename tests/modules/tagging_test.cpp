// RF tagging: the sinc table and the split of the hard pulse's fine power, the stripes of the
// train's small-tip profile, the issued time line against tagtime, the write-back, the designs
// that end the run, the same computation on every array element, and the three builds.
#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <string>
#include <vector>

#include "engine/written_files.h"
#include "module_support.h"
#include "modules/dutycycle.h"
#include "modules/tagging.h"

namespace orv::test {
namespace {

// Fixture that runs setUpTagging before each test; table() copies only the first ntag entries of
// rfamp, so entries left over from a longer train are never compared.
class TaggingTest : public ModuleTest {
protected:
    void prepare() override { setUpTagging(); }
    static std::vector<int> table() { return std::vector<int>(rfamp, rfamp + ntag); }
};

TEST_F(TaggingTest, SincTableBeforeTheSplit)
{
    // With the parameters' fine power equal to the sum of the weights the split keeps them.
    struct Row {
        double dtag, wtag;
        std::vector<int> weights;
    };
    const Row rows[] = {
        {2.25, 1, {-471, -846, 501, 2888, 4095, 2888, 501, -846, -471}},
        {0.75, 1, {-846, 4095, -846}},
        {0.4, 1, {4095}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.dtag);
        again();
        // With orvpower 1 the fine power comes from the tagpwrf parameter, so setting it to the
        // sum of the weights makes each share equal its weight: for the middle row, -846 + 4095 -
        // 846 = 2403.
        orvpower = 1;
        dtag = r.dtag;
        wtag = r.wtag;
        int sum = 0;
        for (int w : r.weights) sum += w;
        setParam("tagpwrf", sum);
        ASSERT_EQ(abortMessage(create_tag), "(no abort)");
        EXPECT_EQ(table(), r.weights);
    }
    // One sub-pulse carries the whole flip's fine power, truncated.
    again();
    orvpower = 1;
    dtag = 0.4;
    setParam("tagpwrf", 3000.75);
    create_tag();
    EXPECT_EQ(table(), std::vector<int>{3000});
}

TEST_F(TaggingTest, SplitPowersAddUpToTheHardPulse)
{
    for (double d : {2.25, 3.6, 10.1}) {
        SCOPED_TRACE(d);
        again();
        dtag = d;
        // Keeps the fixture's ratio of train length to separation, 0.0036 s at 2.25 cm, as d
        // grows.
        ptag = 0.0016 * d;
        ASSERT_EQ(abortMessage(create_tag), "(no abort)");
        // With wtag 1: d = 2.25 gives 2 * 4 + 1 = 9 sub-pulses, 3.6 gives 15 and 10.1 gives 41.
        EXPECT_EQ(ntag, 2 * static_cast<int>(2 * d / wtag) + 1);
        ASSERT_GT(tag_rf.powerFine, 0.0);
        long sum = 0;
        for (int a : table()) sum += a;
        // Each share is truncated toward zero: at most one unit each.
        EXPECT_LE(std::fabs(sum - tag_rf.powerFine), ntag);
        EXPECT_EQ(writtenBack("tagpwrf").back(), tag_rf.powerFine);
        EXPECT_EQ(writtenBack("tagpwr").back(), tag_rf.powerCoarse);
    }
}

TEST_F(TaggingTest, SmallTipProfileHasStripesOfTheTagSeparation)
{
    ASSERT_EQ(abortMessage(create_tag), "(no abort)");
    // Sub-pulse i is dephased by the lobes after it, ntag - i of them: every lobe winds one
    // turn of phase across dtag.
    const double turns = kPrepGamma * tag_grad.m0;  // per cm, per lobe
    EXPECT_NEAR(turns * dtag, 1.0, kIdentity);
    // Small-tip sum: each weight is rotated by the phase its ntag - i later lobes wind at position
    // x, and the magnitude of the total is the tagged signal there.
    auto profile = [&](double x) {
        std::complex<double> m = 0;
        for (int i = 0; i < ntag; ++i)
            m += static_cast<double>(rfamp[i]) *
                 std::polar(1.0, -2 * std::numbers::pi * turns * (ntag - i) * x);
        return std::abs(m);
    };
    double peak = 0;
    // The peak is searched over one period only, in 0.01 cm steps; the periodicity check below
    // extends it to the rest of the range.
    for (double x = 0; x < dtag; x += 0.01) peak = std::max(peak, profile(x));
    // One stripe about wtag wide at every multiple of dtag, nothing between the stripes.
    for (double x = -1.5; x < 1.5; x += 0.01) {
        EXPECT_NEAR(profile(x + dtag), profile(x), kIdentity * peak) << x;
        // Distance to the nearest stripe centre; with dtag 2.25, x = 1.3 gives round(0.578) = 1
        // and a distance of 0.95, beyond 0.7 * wtag, so it must be dark.
        const double distance = std::fabs(x - dtag * std::round(x / dtag));
        // Points between 0.3 and 0.7 wtag lie on the stripe's edge and are not checked.
        if (distance < 0.3 * wtag) {
            EXPECT_GT(profile(x), 0.75 * peak) << x;
        }
        if (distance > 0.7 * wtag) {
            EXPECT_LT(profile(x), 0.1 * peak) << x;
        }
    }
}

TEST_F(TaggingTest, TimeLineAndTagtime)
{
    // A train plays a lobe after every sub-pulse, the last one too: tagtime counts ntag periods
    // per train.
    for (int dir : {0, 1, 2, 3}) {
        SCOPED_TRACE(dir);
        again();
        tagdir = dir;
        BuildScope timing(Build::Timing);
        create_tag();
        // Bit 0 of tagdir plays an x train and bit 1 a y train: dir 0 plays none, 3 plays both.
        const int trains = (dir & 1) + ((dir >> 1) & 1);
        const double period = host::pw + host::rof1 + host::rof2 + tag_grad.duration;
        // The crusher counts once whatever the direction, even when no train plays.
        EXPECT_NEAR(tagtime, trains * ntag * period + tagcrush_grad.duration, kExact);
        host::clearLog();
        tag_sinc();
        const auto issued = issuedStatements();
        // The issued statements must last exactly what create_tag reported as tagtime.
        EXPECT_NEAR(replay(issued), tagtime, kExact);
        EXPECT_EQ(
            static_cast<int>(std::count_if(issued.begin(), issued.end(),
                                           [](const Issued& s) { return s.kind == "pulse"; })),
            trains * ntag);
    }
}

TEST_F(TaggingTest, NegativeWeightsPlayWithPhaseThree)
{
    create_tag();
    host::clearLog();
    tag_sinc();
    const std::vector<std::string> powers = hostCalls("genPowerF");
    const std::vector<std::string> pulses = hostCalls("genRFPulse");
    // The fixture's dtag 2.25 and wtag 1 give 9 sub-pulses.
    ASSERT_EQ(pulses.size(), 9u);
    for (int i = 0; i < ntag; ++i) {
        SCOPED_TRACE(i);
        // The fine power takes the weight's magnitude; the sign goes into the pulse's phase,
        // host::three for negative weights.
        EXPECT_EQ(powers[i], sformat("genPowerF(%d, 1)", std::abs(rfamp[i])));
        EXPECT_EQ(pulses[i], sformat("genRFPulse(2e-05, %d, 1e-05, 2e-05, 1)",
                                     rfamp[i] < 0 ? host::three : host::one));
    }
    EXPECT_LT(rfamp[0], 0);
}

TEST_F(TaggingTest, DutyCycleMirrorsTheGradientStatements)
{
    // Sums each data point scaled by 300 / kPrepGmax, squared and weighted by 4e-6, the same
    // measure used on both the lobe and the crusher.
    auto own = [](const GenericGradient& g) {
        double s = 0;
        for (double v : g.dataPoints) s += std::pow(v * 300.0 / kPrepGmax, 2) * 4e-6;
        return s;
    };
    for (int dir : {0, 1, 3}) {
        SCOPED_TRACE(dir);
        again();
        tagdir = dir;
        checkduty = "y";
        init_duty_cycle();
        create_tag();
        // Logical x and y through the main rotation: the lobes on their axis, the crusher on both.
        const double lobes = own(tag_grad) * ntag;
        const double* m = mainRotationMatrix;
        for (int r = 0; r < 3; ++r) {
            // The logical x and y components of physical axis r, taken from the first two columns
            // of row r of the rotation.
            const double x = m[3 * r], y = m[3 * r + 1];
            // The crusher plays on x and y together, so its components add before squaring.
            const double expected = (dir & 1 ? x * x * lobes : 0) + (dir & 2 ? y * y * lobes : 0) +
                                    (x + y) * (x + y) * own(tagcrush_grad);
            EXPECT_NEAR(msCurrents[r], expected, kRounding) << r;
        }
        EXPECT_EQ(msCurrents[2], 0.0);
    }
}

TEST_F(TaggingTest, WriteBackFollowsOrvpower)
{
    create_tag();
    const std::vector<std::string> names = {"tagpwr", "tagpwrf", "tcrushtag", "gcrushtag"};
    std::vector<std::string> order;
    for (const std::string& line : hostCalls("putCmd"))
        for (const std::string& n : names)
            if (line.rfind("  " + n + " = ", 0) == 0) order.push_back(n);
    EXPECT_EQ(order, names);
    EXPECT_NEAR(writtenBack("tcrushtag")[0], tagcrush_grad.duration, kWriteBack);
    EXPECT_EQ(writtenBack("gcrushtag")[0], tagcrush_grad.amp);
    // With orvpower 1 the powers are the parameters' own and are not written over.
    again();
    orvpower = 1;
    create_tag();
    EXPECT_EQ(tag_rf.powerCoarse, 40);
    EXPECT_EQ(tag_rf.powerFine, 2000);
    EXPECT_TRUE(writtenBack("tagpwr").empty());
    EXPECT_TRUE(writtenBack("tagpwrf").empty());
    // The crusher duration is written back even when the powers are not.
    EXPECT_EQ(writtenBack("tcrushtag").size(), 1u);
}

TEST_F(TaggingTest, EveryElementComputesWhatTheFirstDid)
{
    create_tag();
    const std::string lobe = tag_grad.name, crusher = tagcrush_grad.name;
    const double amp = tag_grad.amp;
    const std::vector<std::string> files = gradList.entries;
    // After the first element the gradient list holds two entries; later elements must add none.
    EXPECT_EQ(files.size(), 2u);
    // Each later element repeats the design and must reach the same names, amplitude and file
    // list.
    for (int element = 2; element <= 4; ++element) {
        SCOPED_TRACE(element);
        host::beginElement(element);
        create_tag();
        EXPECT_EQ(tag_grad.name, lobe);
        EXPECT_EQ(tagcrush_grad.name, crusher);
        EXPECT_EQ(tag_grad.amp, amp);
        EXPECT_EQ(gradList.entries, files);
    }
}

TEST_F(TaggingTest, SwitchedOff)
{
    // With tagging off, tagtime is reset from 0.5 to 0, ntag is 0, and neither step calls the
    // host.
    tag = "n";
    tagtime = 0.5;
    create_tag();
    EXPECT_EQ(tagtime, 0.0);
    EXPECT_EQ(ntag, 0);
    EXPECT_TRUE(host::callLog().empty());
    tag_sinc();
    EXPECT_TRUE(host::callLog().empty());
}

TEST_F(TaggingTest, DesignsTheTrainCannotPlayEndTheRun)
{
    struct Row {
        const char* what;
        void (*prepare)();
        const char* message;
    };
    const Row rows[] = {
        {"no tag width", [] { wtag = 0; },
         "ERROR: the tag width wtag (0 cm), separation dtag (2.25 cm) and train length ptag "
         "(0.0036 s) must be above 0\n"},
        {"negative separation", [] { dtag = -1; },
         "ERROR: the tag width wtag (1 cm), separation dtag (-1 cm) and train length ptag "
         "(0.0036 s) must be above 0\n"},
        {"no train", [] { ptag = 0; },
         "ERROR: the tag width wtag (1 cm), separation dtag (2.25 cm) and train length ptag "
         "(0 s) must be above 0\n"},
        {"more sub-pulses than the table",
         [] {
             // 2 * 256 / 1 = 512 gives 2 * 512 + 1 = 1025 sub-pulses, two more than the table's
             // 1023.
             dtag = 256;
             ptag = 1;
         },
         "ERROR: 2*dtag/wtag (512) asks for more sub-pulses than the 1023 of the amplitude "
         "table: decrease dtag or increase wtag\n"},
        {"a split power beyond the scale",
         [] {
             orvpower = 1;
             dtag = 0.75;
             // The weights sum to 2403, so the centre share is 4095 * 2404 / 2403 ≈ 4096.7,
             // truncated to 4096, above the 4095 limit.
             PrepTest::setParam("tagpwrf", 2404);
         },
         "ERROR: sub-pulse 1 needs the fine power 4096, beyond 4095: the sinc weights sum to "
         "2403, below the fine power 2404 of the whole flip; increase 2*dtag/wtag or lower "
         "fliptag\n"},
        {"sub-pulse longer than its period", [] { PrepTest::setParam("pw", 400e-6); },
         "pulse width too large, decrease spatial tag separation \n"},
        {"gap too short for the lobe", [] { ptag = 0.00054; },
         "Tagging gradient to short, decrease spatial tag separation\n"},
        {"no shape file", [] { tagpat = "none"; },
         "Gradient library RF error --> see text window for more information. \n"},
        {"crusher beyond gmax", [] { gcrushtag = 5; },
         "Gradient library error tagcrush_grad--> see text window for more information. \n"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        again();
        r.prepare();
        EXPECT_EQ(abortMessage(create_tag), r.message);
        // A run that ends early writes nothing back, not even the crusher duration.
        EXPECT_TRUE(writtenBack("tcrushtag").empty());
    }
    // The largest train the table holds.
    again();
    // 2 * 255.9 = 511.8 truncates to 511, giving 2 * 511 + 1 = 1023, exactly the table size.
    dtag = 255.9;
    ptag = 1;
    EXPECT_EQ(abortMessage(create_tag), "(no abort)");
    EXPECT_EQ(ntag, 1023);
}

TEST_F(TaggingTest, BannerAndDumpsWithOrvdisplay)
{
    orvdisplay = 1;
    // The test expects a GENERIC dump after the END banner.
    initGeneric(tag_grad);
    create_tag();
    const std::string& text = output().text();
    const std::size_t begin = text.find(
        "------------------------ RF TAGGGING -----------------------\n"
        "\n---------------------- RF --------------------------");
    const std::size_t end =
        text.find("------------------------ END RF TAGGGING -----------------------\n");
    EXPECT_NE(begin, std::string::npos);
    EXPECT_NE(end, std::string::npos);
    EXPECT_LT(begin, end);
    EXPECT_NE(text.find("------------------- GENERIC ------------------------", end),
              std::string::npos);
}

TEST_F(TaggingTest, StatementsOfTheThreeBuilds)
{
    // Three sub-pulses (the outer two negative) along x, then y.
    const ThreeBuilds builds = recordThreeBuilds([] {
        orvpower = 1;
        dtag = 0.75;
        tagdir = 3;
        create_tag();
        host::clearLog();
        tag_sinc();
    });
    // Each train opens with "60", then "61", "48" and "31" per sub-pulse; a single "31" closes the
    // module after both trains.
    std::vector<std::string> expected;
    for (int train = 0; train < 2; ++train) {
        expected.push_back("60");
        for (int i = 0; i < 3; ++i)
            for (const char* c : {"61", "48", "31"}) expected.push_back(c);
    }
    expected.push_back("31");
    // Every build must issue the same code sequence; the golden file then pins the full text.
    for (const auto& codes : builds.codes) EXPECT_EQ(codes, expected);
    expectGolden(ORV_GOLDEN_DIR "/tagging_builds.txt", builds.text);
}

}  // namespace
}  // namespace orv::test
