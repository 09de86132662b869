// The Bloch simulation of the hyperbolic-secant integrals: rotation identities, the batched
// search against the trial-by-trial one, and the ".sim" tables.
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iomanip>
#include <ostream>
#include <string>
#include <vector>

#include "base/text.h"
#include "gen_fixture.h"
#include "rf/bloch.h"
#include "rf/gen_shapes.h"

namespace orv {

// Failure messages that show the fields.
void PrintTo(const BlochVector& m, std::ostream* os)
{
    *os << std::setprecision(17) << "(" << m.x << ", " << m.y << ", " << m.z << ")";
}
void PrintTo(const BlochSearchResult& r, std::ostream* os)
{
    *os << std::setprecision(17) << "{b1 " << r.b1 << ", reached " << r.reached << ", trials "
        << r.trials << "}";
}

}  // namespace orv

namespace orv::test {
namespace {

class BlochTest : public GenTest {};

struct Pulse {
    std::vector<double> amp, freq;
    double dt = 0;
    int n() const { return static_cast<int>(amp.size()); }
};

Pulse constantPulse(int n, double dt, double amp, double freq)
{
    Pulse p;
    p.amp.assign(n, amp);
    p.freq.assign(n, freq);
    p.dt = dt;
    return p;
}

// A hyperbolic-secant pulse as the generators build it: peak 1 after the pedestal removal.
Pulse hsPulse(int n, double duration, double bw, double cutoff)
{
    Pulse p;
    p.amp.resize(n);
    p.freq.resize(n);
    p.dt = duration / n;
    const double beta = 2 * std::acosh(100 / cutoff) / duration;
    hsSamples(p.amp.data(), p.freq.data(), n, p.dt, duration, beta, pi * bw / beta);
    const auto [lo, hi] = std::minmax_element(p.amp.begin(), p.amp.end());
    const double mn = *lo, mx = *hi;
    for (double& a : p.amp) a = (a - mn) / (mx - mn);
    return p;
}

TEST_F(BlochTest, HardPulseTurnsMagnetisationAboutX)
{
    // A field along x turns (0, 0, 1) by -theta about x: (0, sin theta, cos theta). Fewer than
    // 1000 samples, or a count the stride divides, so the steps cover the whole duration.
    for (int n : {1, 500, 999, 1500, 2001, 3000}) {
        for (double deg : {30.0, 90.0, 180.0, 270.0}) {
            SCOPED_TRACE(testing::Message() << n << " samples, " << deg << " degrees");
            const double dt = 4e-6, theta = deg * pi / 180;
            const Pulse p = constantPulse(n, dt, 1.0, 0.0);
            const double b1 = theta / (n * dt);
            const BlochVector m = blochTrial(p.amp.data(), p.freq.data(), n, dt, b1);
            EXPECT_NEAR(m.x, 0.0, kRounding);
            EXPECT_NEAR(m.y, std::sin(theta), kRounding);
            EXPECT_NEAR(m.z, std::cos(theta), kRounding);
            // The batched rotation takes steps of up to 1 radian (half angle 0.5).
            double z = 0;
            const bool batched = blochBatchZ(p.amp.data(), p.freq.data(), n, dt, &b1, 1, &z);
            EXPECT_EQ(batched, theta / n <= 1.0);
            if (batched) {
                EXPECT_NEAR(z, std::cos(theta), kRounding);
            }
        }
    }
}

TEST_F(BlochTest, TiltedFieldFollowsRodrigues)
{
    // A constant effective field (u, 0, w) turns (0, 0, 1) by -|field| T about its direction n:
    // (nx nz (1 - c), nx s, c + nz^2 (1 - c)) with c, s of |field| T.
    struct Case {
        double u, w;
    };
    const Case cases[] = {{2000, 3000}, {5000, -1200}, {800, 0}, {0, 4000}, {-3000, 700}};
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.u << " " << k.w);
        const int n = 800;
        const double dt = 5e-6, T = n * dt;
        const Pulse p = constantPulse(n, dt, 1.0, k.w);
        const double e = std::hypot(k.u, k.w), nx = k.u / e, nz = k.w / e;
        const double c = std::cos(e * T), s = std::sin(e * T);
        const BlochVector m = blochTrial(p.amp.data(), p.freq.data(), n, dt, k.u);
        EXPECT_NEAR(m.x, nx * nz * (1 - c), kBlochStep);
        EXPECT_NEAR(m.y, nx * s, kBlochStep);
        EXPECT_NEAR(m.z, c + nz * nz * (1 - c), kBlochStep);
        EXPECT_NEAR(m.x * m.x + m.y * m.y + m.z * m.z, 1.0, kRounding);
    }
}

TEST_F(BlochTest, FarOffResonanceLeavesZAlone)
{
    const Pulse p = constantPulse(1000, 4e-6, 1.0, 1e7);
    const double b1 = 1e4;
    const BlochVector m = blochTrial(p.amp.data(), p.freq.data(), p.n(), p.dt, b1);
    // The magnetisation circles a field tilted by b1/w from z.
    EXPECT_GT(m.z, 1 - 2 * (b1 / 1e7) * (b1 / 1e7));
    const Pulse hs = hsPulse(1000, 4e-3, 5000, 1);
    Pulse shifted = hs;
    for (double& f : shifted.freq) f += 2e6;
    EXPECT_GT(blochTrial(shifted.amp.data(), shifted.freq.data(), 1000, hs.dt, 5e4).z, 0.99);
}

TEST_F(BlochTest, StrideTakesEveryStrideThSample)
{
    // 1000 samples are stepped two at a time: the same as their 500 even samples at twice the
    // spacing, whatever the odd samples hold.
    Pulse p = hsPulse(1000, 4e-3, 5000, 1);
    Pulse even;
    for (int i = 0; i < 1000; i += 2) {
        even.amp.push_back(p.amp[i]);
        even.freq.push_back(p.freq[i]);
    }
    for (int i = 1; i < 1000; i += 2) p.amp[i] = 7.0;
    const BlochVector a = blochTrial(p.amp.data(), p.freq.data(), 1000, p.dt, 3e4);
    const BlochVector b = blochTrial(even.amp.data(), even.freq.data(), 500, 2 * p.dt, 3e4);
    EXPECT_EQ(a, b);
    // 999 samples use every one of them.
    Pulse q = hsPulse(999, 4e-3, 5000, 1);
    const double before = blochTrial(q.amp.data(), q.freq.data(), 999, q.dt, 3e4).z;
    q.amp[1] = 0.0;
    EXPECT_NE(blochTrial(q.amp.data(), q.freq.data(), 999, q.dt, 3e4).z, before);
    EXPECT_EQ(blochStride(999), 1);
    EXPECT_EQ(blochStride(1000), 2);
    EXPECT_EQ(blochStride(1999), 2);
    EXPECT_EQ(blochStride(2000), 3);
}

struct SearchRecord {
    std::string lines;
    BlochSearchResult result;
};

SearchRecord record(const Pulse& p, const BlochSearch& s, bool fast)
{
    SearchRecord r;
    const auto sink = [&](double b1, double z) { appendf(r.lines, "%f\t%f\n", b1, z); };
    r.result = fast ? blochSearchFast(p.amp.data(), p.freq.data(), p.n(), p.dt, s, sink)
                    : blochSearchPlain(p.amp.data(), p.freq.data(), p.n(), p.dt, s, sink);
    return r;
}

TEST_F(BlochTest, BatchedSearchGivesThePlainSearchesLines)
{
    struct Case {
        const char* what;
        Pulse pulse;
        BlochSearch search;
    };
    const Case cases[] = {
        {"HS 90", hsPulse(1000, 4e-3, 5000, 1), {10, 10000, 0.0}},
        {"HS 180", hsPulse(1000, 4e-3, 5000, 1), {10, 10000, -0.999}},
        {"AFP", hsPulse(1000, 4e-3, 5000, 1), {250, 400, -0.99}},
        {"wide", hsPulse(999, 2e-3, 20000, 5), {250, 400, -0.99}},
        {"strided", hsPulse(1500, 6e-3, 3000, 0.5), {10, 3000, -0.5}},
        {"not reached", hsPulse(200, 1e-3, 5000, 1), {250, 150, -2.0}},
        // Steps too long for the batched rotation: every trial is run plainly.
        {"long steps", hsPulse(400, 40e-3, 2000, 1), {10, 500, -0.9}},
        {"odd count", hsPulse(7, 1e-3, 500, 1), {250, 61, -0.3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const SearchRecord plain = record(c.pulse, c.search, false);
        const SearchRecord fast = record(c.pulse, c.search, true);
        EXPECT_EQ(fast.lines, plain.lines);
        EXPECT_EQ(fast.result, plain.result);
    }

    // A target equal to a trial's own z: both stop at that trial, none after it.
    const Pulse p = hsPulse(1000, 4e-3, 5000, 1);
    for (int k : {37, 40, 41, 44}) {
        SCOPED_TRACE(k);
        const double z = blochTrial(p.amp.data(), p.freq.data(), 1000, p.dt, 250.0 * k).z;
        const BlochSearch s{250, 400, z};
        const SearchRecord plain = record(p, s, false);
        const SearchRecord fast = record(p, s, true);
        EXPECT_EQ(fast.lines, plain.lines);
        EXPECT_LE(plain.result.trials, k);
        EXPECT_EQ(fast.result.trials, plain.result.trials);
    }
}

TEST_F(BlochTest, TrialsNearABoundaryAreRunAgain)
{
    struct Case {
        double z, target;
        bool again;
    };
    const Case cases[] = {
        {0.1234565, -0.99, true}, {-0.2500005, -0.99, true}, {0.1234566, -0.99, false},
        {1e-12, -0.99, true},     {-1e-12, -0.99, true},     {-0.5, -0.5 + 1e-10, true},
        {-0.5, -0.4999, false},   {NAN, 0.0, true},          {0.9, 0.0, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(blochNeedsPlainTrial(c.z, c.target), c.again) << c.z << " " << c.target;
}

TEST_F(BlochTest, BatchedRotationAgreesWithTheTrialsAndKnowsItsRange)
{
    const Pulse p = hsPulse(1200, 4e-3, 8000, 2);
    const double b1[kBlochLanes] = {100, 5e3, 1e4, 2.5e4, 4e4, 6e4, 8e4, 1e5};
    double z[kBlochLanes];
    ASSERT_TRUE(blochBatchZ(p.amp.data(), p.freq.data(), p.n(), p.dt, b1, kBlochLanes, z));
    for (int l = 0; l < kBlochLanes; ++l)
        EXPECT_NEAR(z[l], blochTrial(p.amp.data(), p.freq.data(), p.n(), p.dt, b1[l]).z, kRounding);
    const Pulse slow = hsPulse(100, 40e-3, 2000, 1);
    EXPECT_FALSE(blochBatchZ(slow.amp.data(), slow.freq.data(), slow.n(), slow.dt, b1, 8, z));
}

// A pulse record holding samples for the searches called directly.
RfPulse searchPulse(const Pulse& p, double flip, const std::string& name)
{
    RfPulse rf;
    initRf(rf);
    rf.amplitude = p.amp;
    rf.frequency = p.freq;
    rf.phase.assign(p.amp.size(), 0.0);
    rf.numPoints = p.n();
    rf.resolution = p.dt;
    rf.rfDuration = p.n() * p.dt;
    rf.flip = flip;
    rf.shapeFile = name;
    return rf;
}

TEST_F(BlochTest, SearchTablesAndIntegrals)
{
    const Pulse p = hsPulse(1000, 4e-3, 5000, 1);
    RfPulse rf = searchPulse(p, 90, "HS_tab");
    ASSERT_EQ(simintRf(rf, 0.0), 0);
    const auto lines = splitLines(readFile(userShapes() / "HS_tab.sim"));
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0], "B1/rad\t\tMz");
    double b1 = 0, z = 0;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        char tail = 0;
        ASSERT_EQ(std::sscanf(lines[i].c_str(), "%lf\t%lf%c", &b1, &z, &tail), 2) << lines[i];
        EXPECT_EQ(b1, 10.0 * i);
        EXPECT_EQ(lines[i], sformat("%f\t%f", b1, z));
        if (i + 1 < lines.size()) {
            EXPECT_GT(z, 0.0);
        }
    }
    EXPECT_LE(z, 0.0);
    EXPECT_DOUBLE_EQ(rf.header.integral, (90 / 180.0 * pi) / (b1 * rf.rfDuration));
    // The integral gives that peak field back for 90 degrees.
    EXPECT_NEAR((pi / 2) / (rf.header.integral * rf.rfDuration), b1, kIdentity);

    // The full passage: 250 rad/s steps, target -0.99, 1.3 times the field.
    RfPulse afp = searchPulse(p, 180, "AFP_tab");
    ASSERT_EQ(simAFPintRf(afp), 0);
    const auto afpLines = splitLines(readFile(userShapes() / "AFP_tab.sim"));
    ASSERT_EQ(std::sscanf(afpLines.back().c_str(), "%lf\t%lf", &b1, &z), 2);
    EXPECT_LE(z, -0.99);
    EXPECT_EQ(std::fmod(b1, 250.0), 0.0);
    EXPECT_DOUBLE_EQ(afp.header.integral, pi / (b1 * 1.3 * afp.rfDuration));
    EXPECT_TRUE(host::messages().empty());

    // A first trial that meets the target writes one line; an old table is replaced.
    RfPulse easy = searchPulse(p, 1, "HS_tab");
    ASSERT_EQ(simintRf(easy, 0.9999999), 0);
    const auto one = splitLines(readFile(userShapes() / "HS_tab.sim"));
    ASSERT_EQ(one.size(), 2u);
    EXPECT_EQ(one[1].substr(0, 10), "10.000000\t");
}

TEST_F(BlochTest, ATableIsRewrittenOnlyWhenItsBytesChange)
{
    const Pulse p = hsPulse(400, 2e-3, 5000, 1);
    const std::filesystem::path sim = userShapes() / "HS_same.sim";
    RfPulse rf = searchPulse(p, 180, "HS_same");
    ASSERT_EQ(simAFPintRf(rf), 0);
    const std::string table = readFile(sim);
    const auto inode = [&] {
        struct stat st {};
        EXPECT_EQ(::lstat(sim.c_str(), &st), 0);
        return st.st_ino;
    };
    // The same search again leaves the file as it is.
    const auto first = inode();
    ASSERT_EQ(simAFPintRf(rf), 0);
    EXPECT_EQ(inode(), first);
    EXPECT_EQ(readFile(sim), table);

    // A file that only starts with the table, one that differs in a byte, and a link to a file
    // holding the table are replaced by the table itself.
    const std::filesystem::path other = userShapes() / "elsewhere.txt";
    for (const std::string& held : {table + "1", "C" + table.substr(1), std::string("link")}) {
        SCOPED_TRACE(held.substr(0, 8));
        std::filesystem::remove(sim);
        if (held == "link") {
            writeFile(other, table);
            std::filesystem::create_symlink(other, sim);
        } else {
            writeFile(sim, held);
        }
        ASSERT_EQ(simAFPintRf(rf), 0);
        EXPECT_FALSE(std::filesystem::is_symlink(sim));
        EXPECT_EQ(readFile(sim), table);
    }
    EXPECT_EQ(readFile(other), table);
}

TEST_F(BlochTest, UnreachableTargetsAndEmptyPulses)
{
    orvabort = 1;
    const Pulse p = hsPulse(300, 2e-3, 5000, 1);
    // A flip of 0 or 360 degrees asks for Mz 1: refused, only the heading is written, the
    // integral is not touched.
    for (double target : {1.0, std::cos(2 * pi) + 1e-17, 1.5, std::nan("")}) {
        SCOPED_TRACE(target);
        RfPulse rf = searchPulse(p, 360, "HS_one");
        rf.header.integral = 0.25;
        EXPECT_EQ(simintRf(rf, target), 34);
        EXPECT_EQ(rf.error, 34);
        EXPECT_EQ(rf.header.integral, 0.25);
        EXPECT_EQ(readFile(userShapes() / "HS_one.sim"), "B1/rad\t\tMz\n");
    }

    // No samples: every trial gives Mz 1, the search ends after its last field and warns.
    RfPulse empty = searchPulse(Pulse{}, 90, "HS_empty");
    empty.rfDuration = 1e-3;
    host::clearLog();
    ASSERT_EQ(simintRf(empty, 0.0), 0);
    auto lines = splitLines(readFile(userShapes() / "HS_empty.sim"));
    ASSERT_EQ(lines.size(), 10001u);
    EXPECT_EQ(lines[1], "10.000000\t1.000000");
    EXPECT_EQ(lines.back(), "100000.000000\t1.000000");
    EXPECT_DOUBLE_EQ(empty.header.integral, (90 / 180.0 * pi) / (100010.0 * 1e-3));
    ASSERT_EQ(host::messages().size(), 1u);
    EXPECT_NE(host::messages()[0].find("HS_empty"), std::string::npos);

    RfPulse emptyAfp = searchPulse(Pulse{}, 180, "AFP_empty");
    emptyAfp.rfDuration = 1e-3;
    ASSERT_EQ(simAFPintRf(emptyAfp), 0);
    lines = splitLines(readFile(userShapes() / "AFP_empty.sim"));
    ASSERT_EQ(lines.size(), 401u);
    EXPECT_EQ(lines.back(), "100000.000000\t1.000000");
    EXPECT_DOUBLE_EQ(emptyAfp.header.integral, pi / (100250.0 * 1.3 * 1e-3));

    // Without a duration the integral has no meaning.
    RfPulse none = searchPulse(Pulse{}, 90, "HS_none");
    none.header.integral = 0.5;
    EXPECT_EQ(simAFPintRf(none), 47);
    EXPECT_EQ(simintRf(none, 0.0), 47);
    EXPECT_EQ(none.header.integral, 0.5);
    // Arrays shorter than the sample count, and table names that are no file names.
    RfPulse shortArrays = searchPulse(p, 90, "HS_short");
    shortArrays.numPoints = p.n() + 1;
    EXPECT_EQ(simintRf(shortArrays, 0.0), 36);
    for (const char* name : {"", "../HS", "a/b"}) {
        RfPulse bad = searchPulse(p, 90, name);
        EXPECT_EQ(simAFPintRf(bad), 24) << name;
    }
    EXPECT_FALSE(std::filesystem::exists(userShapes() / "HS_short.sim"));

    // A pulse too weak for the grid: the warning names it and the integral stays finite.
    Pulse weak = p;
    for (double& a : weak.amp) a *= 1e-4;
    RfPulse rf = searchPulse(weak, 180, "HS_weak");
    host::clearLog();
    ASSERT_EQ(simAFPintRf(rf), 0);
    EXPECT_DOUBLE_EQ(rf.header.integral, pi / (100250.0 * 1.3 * rf.rfDuration));
    ASSERT_EQ(host::messages().size(), 1u);
    EXPECT_NE(host::messages()[0].find("HS_weak"), std::string::npos);
}

TEST_F(BlochTest, TableLinesAreThoseOfPrintf)
{
    // Exact binary ties at the seventh decimal (printf rounds them to even), signed zeros,
    // values just either side of a six-decimal boundary, the grids' fields and random Mz.
    std::vector<double> values = {0.0078125, -0.0078125, 0.0234375, -0.0234375, 0.5,
                                  0.0,       -0.0,       -1e-12,    1e-12,      -4.9e-7,
                                  0.9999995, -0.9999995, 1.0,       -1.0,       0.123456500000001,
                                  0.1234565, -0.2500005, 1e300,     -3.5e-310,  100000.0,
                                  100010.0,  100250.0,   2.5e-7,    7.5e-7,     1.0000000000000002};
    unsigned long long state = 88172645463325252ull;
    for (int i = 0; i < 20000; ++i) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        values.push_back(2.0 * static_cast<double>(state >> 11) / 9007199254740992.0 - 1.0);
    }
    for (double z : values) {
        std::string line;
        appendSimTableLine(line, 250.0, z);
        ASSERT_EQ(line, sformat("%f\t%f\n", 250.0, z)) << z;
    }
}

TEST_F(BlochTest, SamplesThatAreNotNumbersAreRefused)
{
    orvabort = 1;
    const Pulse p = hsPulse(300, 2e-3, 5000, 1);
    struct Case {
        const char* what;
        int index;  // sample changed, -1 for the resolution
        bool frequency;
        double value;
    };
    // clang-format off
    const Case cases[] = {
        {.what = "amplitude NaN", .index = 17, .frequency = false, .value = NAN},
        {.what = "frequency inf", .index = 299, .frequency = true, .value = INFINITY},
        {.what = "resolution NaN", .index = -1, .frequency = false, .value = NAN},
        // Finite, but too large for the rotation to stay a number.
        {.what = "amplitude 1e160", .index = 150, .frequency = false, .value = 1e160},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RfPulse rf = searchPulse(p, 90, "HS_bad");
        if (c.index < 0)
            rf.resolution = c.value;
        else
            (c.frequency ? rf.frequency : rf.amplitude)[c.index] = c.value;
        rf.header.integral = 0.25;
        EXPECT_EQ(simintRf(rf, 0.0), 4);
        EXPECT_EQ(simAFPintRf(rf), 4);
        EXPECT_EQ(rf.error, 4);
        EXPECT_EQ(rf.header.integral, 0.25);
        EXPECT_FALSE(std::filesystem::exists(userShapes() / "HS_bad.sim"));
    }
}

}  // namespace
}  // namespace orv::test
