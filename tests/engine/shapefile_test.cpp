#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <cmath>
#include <csignal>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/state.h"
#include "base/text.h"
#include "engine/shapefile.h"
#include "host/standin.h"
#include "support/grd_fixture.h"
#include "support/support.h"

namespace orv {
// Failure messages show a header's fields.
void PrintTo(const GradientHeader& h, std::ostream* os)
{
    *os << "{error " << h.error << ", name \"" << h.name << "\", points " << h.numPoints
        << ", resolution " << h.resolution << ", strength " << h.strength << "}";
}
}  // namespace orv

namespace {

namespace fs = std::filesystem;
using orv::Err;
using orv::test::decodeGrd;
using orv::test::kIdentity;
using orv::test::OrvTest;
using orv::test::readFile;
using orv::test::splitLines;
using orv::test::writeFile;

class ShapeFile : public orv::test::ShapeLibTest {
protected:
    void SetUp() override
    {
        ShapeLibTest::SetUp();
        host::gmax = 4.0;
        host::trise = 1e-6;  // slew limit 4e6 (G/cm)/s
        orv::orvabort = 1;   // report blocks visible in the captured output
    }
    // The codes reported since the output was last cleared, in order.
    std::vector<int> reported() const { return orv::test::reportedCodes(output().text()); }
    std::vector<std::string> dirEntries() const
    {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(shapelib()))
            names.push_back(e.path().filename());
        return names;
    }
    orv::test::CapturedOutput& output() const
    {
        return const_cast<ShapeFile*>(this)->OrvTest::output();
    }
};

TEST_F(ShapeFile, WrittenFileDecodesBackWithinHalfADacStep)
{
    // A trapezoid-like waveform with plateaus long enough to need several lines.
    std::vector<double> w;
    for (int i = 1; i <= 50; ++i) w.push_back(-0.02 * i);
    w.insert(w.end(), 700, -1.0);
    for (int i = 49; i >= 0; --i) w.push_back(-0.02 * i + 0.00037 * (i % 3));
    ASSERT_EQ(orv::writeToDisk(w, static_cast<int>(w.size()), 0.0, 4e-6, 0, "trap_1"), 0);
    const orv::test::Grd d = decodeGrd(grd("trap_1"));
    EXPECT_EQ(d.name, "trap_1");
    EXPECT_EQ(d.points, static_cast<long>(w.size()));
    EXPECT_DOUBLE_EQ(d.resolution, 4e-6);
    EXPECT_NEAR(d.strength, 1.0, kIdentity);
    long total = 0;
    for (long c : d.counts) {
        EXPECT_GE(c, 1);
        EXPECT_LE(c, 255);
        total += c;
    }
    EXPECT_EQ(total, d.points);
    ASSERT_EQ(d.samples.size(), w.size());
    const double halfStep = 0.5 * d.strength / 32767.0;
    for (std::size_t i = 0; i < w.size(); ++i)
        ASSERT_LE(std::fabs(d.samples[i] - w[i]), halfStep + 1e-8 * d.strength) << i;
    // The peak sample is -32767; the header prints RESOLUTION in exponent form.
    EXPECT_EQ(d.values[50 > 0 ? 50 : 0], -32767);
    EXPECT_NE(readFile(grd("trap_1")).find("# RESOLUTION: 4.00000000e-06\n"), std::string::npos);
    EXPECT_EQ(orv::gradList.count, 1);
    EXPECT_EQ(orv::gradList.entries[0], grd("trap_1").string());
}

// Peaks that nine printed digits of STRENGTH do not hold exactly still decode back within half a
// DAC step, run-length coded or one sample per line, whatever the sign of the peak.
TEST_F(ShapeFile, DecodesBackForPeaksThatNineDigitsDoNotHold)
{
    struct Case {
        double peak, start;
        int rollOut;
    };
    const Case cases[] = {
        {1.0 / 3.0, 0.0, 0},   {2.718281828459045, 0.0, 1}, {-0.123456789012345, 0.0, 0},
        {3.999999999, 0.0, 0}, {0.7, -1.234567891234, 1},  // the start amplitude is the peak
    };
    int k = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.peak);
        std::vector<double> w;
        for (int i = 1; i <= 40; ++i) w.push_back(c.peak * i / 40.0);
        w.insert(w.end(), 300, c.peak);
        for (int i = 39; i >= 0; --i) w.push_back(c.peak * std::sin(0.04 * i) / std::sin(1.56));
        const std::string name = "p" + std::to_string(++k);
        ASSERT_EQ(orv::writeToDisk(w, static_cast<int>(w.size()), c.start, 4e-6, c.rollOut, name),
                  0);
        const orv::test::Grd d = decodeGrd(grd(name));
        const double strength = std::fmax(std::fabs(c.peak), std::fabs(c.start));
        EXPECT_NEAR(d.strength, strength, 0.5 * orv::test::kStrengthDigits * strength);
        ASSERT_EQ(d.samples.size(), w.size());
        long total = 0;
        for (long n : d.counts) {
            ASSERT_GE(n, 1);
            ASSERT_LE(n, c.rollOut ? 1 : 255);
            total += n;
        }
        EXPECT_EQ(total, d.points);
        const double halfStep = 0.5 * strength / 32767.0;
        for (std::size_t i = 0; i < w.size(); ++i)
            ASSERT_LE(std::fabs(d.samples[i] - w[i]), halfStep + 5e-9 * strength) << i;
    }
}

TEST_F(ShapeFile, RunLengthAndRollOut)
{
    const std::vector<double> flat(600, 0.5);
    ASSERT_EQ(orv::writeToDisk(flat, 600, 0.0, 4e-6, 0, "flat"), 0);
    orv::test::Grd d = decodeGrd(grd("flat"));
    EXPECT_EQ(d.counts, (std::vector<long>{255, 255, 90}));
    EXPECT_EQ(d.values, (std::vector<long>{32767, 32767, 32767}));

    ASSERT_EQ(orv::writeToDisk(flat, 255, 0.0, 4e-6, 0, "flat255"), 0);
    EXPECT_EQ(decodeGrd(grd("flat255")).counts, (std::vector<long>{255}));

    ASSERT_EQ(orv::writeToDisk(flat, 600, 0.0, 4e-6, 1, "flatro"), 0);
    d = decodeGrd(grd("flatro"));
    EXPECT_EQ(d.counts.size(), 600u);
    for (long c : d.counts) ASSERT_EQ(c, 1);
}

TEST_F(ShapeFile, PeakZeroHalvesAndEmpty)
{
    // All zeros: STRENGTH 0 and zero values, run-length coded.
    const std::vector<double> zeros(10, 0.0);
    ASSERT_EQ(orv::writeToDisk(zeros, 10, 0.0, 4e-6, 0, "z"), 0);
    const std::string z = readFile(grd("z"));
    EXPECT_NE(z.find("# STRENGTH:   0.00000000e+00\n#:\n0\t10\n"), std::string::npos) << z;

    // The start amplitude sets the peak when it is the largest: no sample reaches 32767.
    const std::vector<double> small = {0.5, 1.0};
    ASSERT_EQ(orv::writeToDisk(small, 2, 2.0, 4e-6, 0, "s"), 0);
    orv::test::Grd d = decodeGrd(grd("s"));
    EXPECT_DOUBLE_EQ(d.strength, 2.0);
    EXPECT_EQ(d.values, (std::vector<long>{8192, 16384}));  // floor(8191.75 + .5), 16383.5 + .5

    // Halves go up: -0.5 DAC units is 0; the negative peak is -32767.
    const double unit = 1.0 / 32767.0;
    const std::vector<double> halves = {-0.5 * unit, -1.0};
    ASSERT_EQ(orv::writeToDisk(halves, 2, 0.0, 4e-6, 0, "h"), 0);
    d = decodeGrd(grd("h"));
    EXPECT_EQ(d.values, (std::vector<long>{0, -32767}));

    // No samples: POINTS 0, STRENGTH |start|, no data line.
    ASSERT_EQ(orv::writeToDisk(nullptr, 0, -0.25, 4e-6, 0, "e"), 0);
    EXPECT_EQ(readFile(grd("e")),
              "#\n# NAME:       e\n# POINTS:     0\n# RESOLUTION: 4.00000000e-06\n"
              "# STRENGTH:   2.50000000e-01\n#:\n");
}

TEST_F(ShapeFile, SlewViolationWritesNothing)
{
    const std::vector<double> steep = {0.0, 20.0};  // 5e6 (G/cm)/s
    EXPECT_EQ(orv::writeToDisk(steep, 2, 0.0, 4e-6, 0, "steep"), 13);
    EXPECT_EQ(reported(), std::vector<int>{13});
    EXPECT_FALSE(fs::exists(grd("steep")));
    EXPECT_EQ(orv::gradList.count, 0);
    // Falling steps are not tested.
    const std::vector<double> fall = {20.0, 0.0};
    EXPECT_EQ(orv::writeToDisk(fall, 2, 20.0, 4e-6, 0, "fall"), 0);
}

// A waveform written again is held to the slew rate of its own element: the samples a file was
// formed from passed the limit of their element, and a lower limit (gmax or trise arrayed) checks
// them again and refuses them, writing nothing.
TEST_F(ShapeFile, AWaveformWrittenAgainIsHeldToTheSlewRateOfItsElement)
{
    const std::vector<double> ramp = {0.0, 12.0, 12.0};  // 3e6 (G/cm)/s
    ASSERT_EQ(orv::writeToDisk(ramp, 3, 0.0, 4e-6, 0, "ramp"), 0);
    const std::string bytes = readFile(grd("ramp"));
    host::gmax = 2.0;  // the limit is 2e6 (G/cm)/s now
    output().clear();
    EXPECT_EQ(orv::writeToDisk(ramp, 3, 0.0, 4e-6, 0, "ramp"), 13);
    EXPECT_EQ(reported(), std::vector<int>{13});
    EXPECT_EQ(readFile(grd("ramp")), bytes);
    host::gmax = 4.0;
    EXPECT_EQ(orv::writeToDisk(ramp, 3, 0.0, 4e-6, 0, "ramp"), 0);
}

// A long waveform (its samples known to the writer by their digest alone) written again: the same
// samples leave the file in place, one sample changed anywhere writes the file anew, and the
// first samples again write theirs.
TEST_F(ShapeFile, ALongWaveformWrittenAgainIsComparedWhole)
{
    std::vector<double> w(100000);
    for (std::size_t i = 0; i < w.size(); ++i) w[i] = 0.5 * std::sin(1e-3 * static_cast<double>(i));
    const auto written = [this, &w] {
        EXPECT_EQ(orv::writeToDisk(w, static_cast<std::int32_t>(w.size()), 0.0, 4e-6, 1, "long"),
                  0);
        struct stat st {};
        EXPECT_EQ(::lstat(grd("long").c_str(), &st), 0);
        return std::pair{readFile(grd("long")), st.st_ino};
    };
    const auto first = written();
    EXPECT_EQ(written(), first);
    for (const std::size_t at : {std::size_t{0}, w.size() / 2, w.size() - 1}) {
        SCOPED_TRACE(at);
        const double kept = w[at];
        w[at] = kept + 0.25;
        const auto changed = written();
        EXPECT_NE(changed.first, first.first);
        w[at] = kept;
        EXPECT_EQ(written().first, first.first);
    }
}

TEST_F(ShapeFile, UnsafeOrOverlongNamesAreRefused)
{
    const std::vector<double> w = {0.1};
    for (const std::string& name :
         std::vector<std::string>{"../escape", "a/b", "", std::string(260, 'n'), "two\nlines",
                                  std::string("nul\0x", 5), "a blank", "esc\x1b[2J", "del\x7f"}) {
        output().clear();
        EXPECT_EQ(orv::writeToDisk(w, 1, 0.0, 4e-6, 0, name), 15) << name;
        EXPECT_EQ(reported(), std::vector<int>{15}) << name;
    }
    EXPECT_TRUE(dirEntries().empty());
    EXPECT_FALSE(fs::exists(dirs_->user() / "escape.GRD"));
    // A user directory so long that the path would not fit.
    const fs::path deep = dirs_->root() / std::string(240, 'd');
    fs::create_directories(deep / "shapelib");
    host::userdir = deep.string();
    EXPECT_EQ(orv::writeToDisk(w, 1, 0.0, 4e-6, 0, "short"), 15);
    EXPECT_FALSE(fs::exists(deep / "shapelib" / "short.GRD"));
    EXPECT_EQ(orv::gradList.count, 0);
}

TEST_F(ShapeFile, FailedWriteKeepsThePreviousFileAndLeavesNoPartialOne)
{
    const std::vector<double> good = {0.1, 0.2};
    ASSERT_EQ(orv::writeToDisk(good, 2, 0.0, 4e-6, 0, "keep"), 0);
    const std::string before = readFile(grd("keep"));

    // A full disk: the file size limit makes every write beyond 1 kB fail.
    std::vector<double> big(4000);
    for (std::size_t i = 0; i < big.size(); ++i) big[i] = 0.1 + 1e-4 * static_cast<double>(i % 7);
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    rlimit small = old;
    small.rlim_cur = 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const int status = orv::writeToDisk(big, 4000, 0.1, 4e-6, 1, "keep");
    const int status2 = orv::writeToDisk(big, 4000, 0.1, 4e-6, 1, "fresh");
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_EQ(status, 15);
    EXPECT_EQ(status2, 15);
    EXPECT_EQ(reported(), (std::vector<int>{15, 15}));
    EXPECT_EQ(readFile(grd("keep")), before);
    EXPECT_FALSE(fs::exists(grd("fresh")));
    EXPECT_EQ(dirEntries(), (std::vector<std::string>{"keep.GRD"}));  // no temporary left over
    // Only files that exist are listed.
    EXPECT_EQ(orv::gradList.count, 1);
}

TEST_F(ShapeFile, ReplacingWriteOfOtherFiles)
{
    const fs::path p = dirs_->user() / "tablib" / "table1";
    ASSERT_TRUE(orv::writeFileReplacing(p.string(), "first\n"));
    ASSERT_TRUE(orv::writeFileReplacing(p.string(), "second\n"));
    EXPECT_EQ(readFile(p), "second\n");
    std::string why;
    EXPECT_FALSE(orv::writeFileReplacing((dirs_->user() / "nodir" / "t").string(), "x", &why));
    EXPECT_FALSE(why.empty());
    // A destination name near the length limit still gets its temporary file.
    const std::string longName(250, 'q');
    ASSERT_TRUE(orv::writeFileReplacing((dirs_->user() / "tablib" / longName).string(), "x"));
    std::size_t files = 0;
    for (const auto& e : fs::directory_iterator(dirs_->user() / "tablib"))
        files += e.is_regular_file();
    EXPECT_EQ(files, 2u);
}

TEST_F(ShapeFile, MissingDirectoryIsAFailedOpen)
{
    fs::remove_all(shapelib());
    const std::vector<double> w = {0.1};
    EXPECT_EQ(orv::writeToDisk(w, 1, 0.0, 4e-6, 0, "x"), 15);
    EXPECT_EQ(reported(), std::vector<int>{15});
    EXPECT_EQ(orv::gradList.count, 0);
}

TEST_F(ShapeFile, RegistryReusesIdenticalWaveformsAndNumbersAcrossBaseNames)
{
    std::string name;
    EXPECT_EQ(orv::gradShapeWritten("gx_", "sig-A", name), 0);
    EXPECT_EQ(name, "gx_1");
    const std::vector<double> w = {0.1};
    ASSERT_EQ(orv::writeToDisk(w, 1, 0.0, 4e-6, 0, name), 0);
    EXPECT_EQ(orv::gradShapeWritten("gx_", "sig-A", name), 1);
    EXPECT_EQ(name, "gx_1");
    EXPECT_EQ(orv::gradShapeWritten("gx_", "sig-B", name), 0);
    EXPECT_EQ(name, "gx_2");

    // After base name "a1" got "a11", the eleventh distinct waveform of base "a" gets "a12".
    EXPECT_EQ(orv::gradShapeWritten("a1", "s", name), 0);
    EXPECT_EQ(name, "a11");
    for (int k = 1; k <= 11; ++k) {
        EXPECT_EQ(orv::gradShapeWritten("a", "s" + std::to_string(k), name), 0);
        EXPECT_EQ(name, k <= 10 ? "a" + std::to_string(k) : std::string("a12")) << k;
    }
}

TEST_F(ShapeFile, SignaturesAreComparedExactlyAtAnyLength)
{
    // Requests that differ below the sixth decimal are distinct waveforms.
    const std::string a = orv::sformat("m0 %.17g", 2.0e-4);
    const std::string b = orv::sformat("m0 %.17g", 2.004e-4);
    std::string n1, n2, n3;
    orv::gradShapeWritten("g_", a, n1);
    orv::gradShapeWritten("g_", b, n2);
    EXPECT_NE(n1, n2);
    const std::string longSig(5000, 'x');
    EXPECT_EQ(orv::gradShapeWritten("g_", longSig, n3), 0);
    ASSERT_EQ(orv::writeToDisk(std::vector<double>{0.1}, 1, 0.0, 4e-6, 0, n3), 0);
    std::string again;
    EXPECT_EQ(orv::gradShapeWritten("g_", longSig, again), 1);
    EXPECT_EQ(again, n3);
    EXPECT_EQ(orv::gradShapeWritten("g_", longSig + "y", again), 0);
    EXPECT_NE(again, n3);
}

TEST_F(ShapeFile, AFailedWriteIsWrittenAgainByTheNextIdenticalRequest)
{
    std::string name;
    ASSERT_EQ(orv::gradShapeWritten("r_", "sig", name), 0);
    ASSERT_EQ(name, "r_1");
    fs::remove_all(shapelib());
    EXPECT_EQ(orv::writeToDisk(std::vector<double>{0.1}, 1, 0.0, 4e-6, 0, name), 15);

    fs::create_directories(shapelib());
    std::string again;
    EXPECT_EQ(orv::gradShapeWritten("r_", "sig", again), 0);  // write it, under the same name
    EXPECT_EQ(again, "r_1");
    ASSERT_EQ(orv::writeToDisk(std::vector<double>{0.1}, 1, 0.0, 4e-6, 0, again), 0);
    EXPECT_TRUE(fs::exists(grd("r_1")));
    EXPECT_EQ(orv::gradShapeWritten("r_", "sig", again), 1);
    // Numbering is unchanged: the node was kept, not duplicated.
    EXPECT_EQ(orv::gradShapeWritten("r_", "other", again), 0);
    EXPECT_EQ(again, "r_2");
}

// A waveform written again (a later array element) leaves its file as it is, inode and times,
// while the file holds its bytes; a file changed by someone (to the same size), cut short,
// removed or replaced by a link is written again whole, and other samples under the name write
// their own bytes.
TEST_F(ShapeFile, AWaveformWrittenAgainIsLeftInPlaceOnlyWhileItsFileHoldsItsBytes)
{
    const std::vector<double> w = {0.1, 0.3, 0.3, 0.2};
    ASSERT_EQ(orv::writeToDisk(w, 4, 0.0, 4e-6, 0, "again"), 0);
    const fs::path path = grd("again");
    const std::string bytes = readFile(path);
    const timespec past[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), past, 0), 0);
    struct stat before {};
    ASSERT_EQ(::lstat(path.c_str(), &before), 0);
    ASSERT_EQ(orv::writeToDisk(w, 4, 0.0, 4e-6, 0, "again"), 0);
    struct stat after {};
    ASSERT_EQ(::lstat(path.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mtim.tv_sec, 1000000000);
    EXPECT_EQ(after.st_ctim.tv_nsec, before.st_ctim.tv_nsec);

    std::string changed = bytes;
    changed[changed.size() - 2] = changed[changed.size() - 2] == '1' ? '2' : '1';
    const fs::path other = dirs_->root() / "other.GRD";
    writeFile(other, bytes);
    const struct {
        const char* what;
        void (*change)(const fs::path& path, const std::string& changed, const fs::path& other);
    } rows[] = {
        {"changed to the same size",
         [](const fs::path& p, const std::string& c, const fs::path&) { writeFile(p, c); }},
        {"cut short",
         [](const fs::path& p, const std::string&, const fs::path&) { fs::resize_file(p, 10); }},
        {"removed", [](const fs::path& p, const std::string&, const fs::path&) { fs::remove(p); }},
        {"a link to the same bytes",
         [](const fs::path& p, const std::string&, const fs::path& o) {
             fs::remove(p);
             fs::create_symlink(o, p);
         }},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        r.change(path, changed, other);
        ASSERT_EQ(orv::writeToDisk(w, 4, 0.0, 4e-6, 0, "again"), 0);
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(path)));
        EXPECT_EQ(readFile(path), bytes);
    }
    EXPECT_EQ(readFile(other), bytes);
    EXPECT_EQ(orv::gradList.count, 1);

    const std::vector<double> w2 = {0.1, 0.3, 0.2, 0.2};
    ASSERT_EQ(orv::writeToDisk(w2, 4, 0.0, 4e-6, 0, "again"), 0);
    EXPECT_NE(readFile(path), bytes);
    ASSERT_EQ(orv::writeToDisk(w, 4, 0.0, 4e-6, 0, "again"), 0);
    EXPECT_EQ(readFile(path), bytes);
    EXPECT_EQ(dirEntries(), (std::vector<std::string>{"again.GRD"}));
}

TEST_F(ShapeFile, WrittenListCountsDistinctPathsOnly)
{
    const std::vector<double> w = {0.1};
    for (int run = 0; run < 5; ++run)
        for (const char* n : {"epiro", "epinav", "epipe"})
            ASSERT_EQ(orv::writeToDisk(w, 1, 0.0, 4e-6, 1, n), 0);
    EXPECT_EQ(orv::gradList.count, 3);

    orv::initGradFormList(orv::gradList);
    for (int i = 0; i < orv::kGradListCapacity; ++i)
        ASSERT_EQ(orv::gradAdmin("/p/" + std::to_string(i), orv::GRAD_LIST_ADD), 0);
    EXPECT_EQ(orv::gradList.count, 20000);
    EXPECT_EQ(orv::gradAdmin("/p/7", orv::GRAD_LIST_ADD), 0);  // held already: no error
    EXPECT_TRUE(reported().empty());
    EXPECT_EQ(orv::gradAdmin("/p/new", orv::GRAD_LIST_ADD), 2);
    EXPECT_EQ(reported(), std::vector<int>{2});
    EXPECT_EQ(orv::gradList.count, 20000);
    // A full list still lets the writer write (error 2 reported, file there).
    output().clear();
    EXPECT_EQ(orv::writeToDisk(w, 1, 0.0, 4e-6, 0, "late"), 0);
    EXPECT_EQ(reported(), std::vector<int>{2});
    EXPECT_TRUE(fs::exists(grd("late")));
}

TEST_F(ShapeFile, AdministrationActions)
{
    const std::vector<double> w = {0.1};
    for (const char* n : {"d1", "d2", "d3"}) ASSERT_EQ(orv::writeToDisk(w, 1, 0.0, 4e-6, 0, n), 0);
    EXPECT_EQ(orv::gradAdmin("/nowhere", orv::GRAD_LIST_DELETE_ONE), 26);
    EXPECT_EQ(orv::gradAdmin(grd("d2").string(), orv::GRAD_LIST_DELETE_ONE), 0);
    EXPECT_FALSE(fs::exists(grd("d2")));
    ASSERT_EQ(orv::gradList.count, 2);
    EXPECT_EQ(orv::gradList.entries[1], grd("d3").string());

    EXPECT_EQ(orv::gradAdmin("", 9), 27);
    EXPECT_EQ(reported(), (std::vector<int>{26, 27}));
    EXPECT_EQ(orv::deleteFile(grd("missing").string()), 51);

    // Delete all: stops with 51 at a file that is gone, the others keep their entries.
    fs::remove(grd("d1"));
    EXPECT_EQ(orv::removeFiles(), 51);
    EXPECT_EQ(orv::gradList.count, 2);
    EXPECT_TRUE(fs::exists(grd("d3")));
    orv::test::writeFile(grd("d1"), "x");
    EXPECT_EQ(orv::removeFiles(), 0);
    EXPECT_EQ(orv::gradList.count, 0);
    EXPECT_TRUE(dirEntries().empty());
    EXPECT_EQ(orv::gradAdmin("", orv::GRAD_LIST_CLEAR), 0);
}

// A file that can be opened but not removed (here a directory that is not empty) is a failed
// deletion, not a success; the list keeps its entry.
TEST_F(ShapeFile, AFailedRemovalIsReported)
{
    const fs::path dir = shapelib() / "busy.GRD";
    fs::create_directories(dir);
    orv::test::writeFile(dir / "inside", "x");
    EXPECT_EQ(orv::deleteFile(dir.string()), 51);
    EXPECT_EQ(reported(), std::vector<int>{51});
    EXPECT_TRUE(fs::exists(dir / "inside"));

    ASSERT_EQ(orv::gradAdmin(dir.string(), orv::GRAD_LIST_ADD), 0);
    output().clear();
    EXPECT_EQ(orv::gradAdmin(dir.string(), orv::GRAD_LIST_DELETE_ONE), 51);
    EXPECT_EQ(reported(), std::vector<int>{51});
    EXPECT_EQ(orv::gradList.count, 1);
    EXPECT_EQ(orv::removeFiles(), 51);
    EXPECT_EQ(orv::gradList.count, 1);
    EXPECT_EQ(orv::gradList.entries[0], dir.string());
}

TEST_F(ShapeFile, HeaderReadsKeywordsInAnyOrderAndRefusesBadHeaders)
{
    struct Case {
        const char* text;
        Err error;
    };
    const std::string longToken(300, 'L');
    const std::string withLong =
        "# NAME: a\n# " + longToken + "\n# POINTS: 3\n# RESOLUTION: 4e-6\n# STRENGTH: 1\n";
    const Case cases[] = {
        {"# STRENGTH:   1.5\n# POINTS: 12\n#NAME: my shape\n# RESOLUTION: 8e-06\n#:\n5\t1\n",
         Err::None},
        {"# NAME: a\n# POINTS: 3\n# RESOLUTION: 4e-6\n", Err::GradientHeaderIncomplete},
        {"# NAME: a\n# POINTS: 3\n# RESOLUTION: 4e-6\n# STRENGTH:", Err::GradientHeaderIncomplete},
        {"# NAME: a\n# POINTS: many\n# RESOLUTION: 4e-6\n# STRENGTH: 1\n",
         Err::GradientHeaderIncomplete},
        {"# NAME: a\n# POINTS: 99999999999\n# RESOLUTION: 4e-6\n# STRENGTH: 1\n",
         Err::GradientHeaderIncomplete},
        {"# NAME: a\n# POINTS: 3\n# RESOLUTION: 4e-6\n# STRENGTH: nan\n",
         Err::GradientHeaderIncomplete},
        {withLong.c_str(), Err::GradientHeaderIncomplete},
        {"", Err::GradientHeaderIncomplete},
    };
    for (const Case& c : cases) {
        const fs::path p = shapelib() / "h.GRD";
        orv::test::writeFile(p, c.text);
        orv::FilePtr f(std::fopen(p.c_str(), "r"));
        ASSERT_TRUE(f);
        orv::GradientHeader h;
        orv::initGradientHeader(h);
        orv::readGradientHeader(h, f.get());
        EXPECT_EQ(h.error, orv::code(c.error)) << c.text;
        if (c.error == Err::None) {
            // The name is only the first word.
            EXPECT_EQ(h, (orv::GradientHeader{
                             .name = "my", .numPoints = 12, .resolution = 8e-6, .strength = 1.5}));
        }
    }
    // Fields found before the missing keyword keep their new values.
    orv::test::writeFile(shapelib() / "p.GRD", "# NAME: part\n# POINTS: 7\n");
    orv::FilePtr f(std::fopen((shapelib() / "p.GRD").c_str(), "r"));
    orv::GradientHeader h;
    orv::initGradientHeader(h);
    orv::readGradientHeader(h, f.get());
    EXPECT_EQ(h, (orv::GradientHeader{.error = orv::code(Err::GradientHeaderIncomplete),
                                      .name = "part",
                                      .numPoints = 7,
                                      .resolution = 4e-6,
                                      .strength = 2.3}));
}

// The header's numbers as written by other tools: a leading '+' reads, as in POINTS; a second
// sign, hexadecimal and non-finite values do not.
TEST_F(ShapeFile, HeaderNumbersMayCarryAPlusSign)
{
    struct Case {
        const char* resolution;
        const char* strength;
        Err error = Err::None;
        double readResolution = 0, readStrength = 0;
    };
    // clang-format off
    const Case cases[] = {
        {.resolution = "+4e-6", .strength = "+2.5", .readResolution = 4e-6, .readStrength = 2.5},
        {.resolution = "+.5e-5", .strength = "-2.5", .readResolution = 5e-6, .readStrength = -2.5},
        {.resolution = "4e-6", .strength = "+0", .readResolution = 4e-6, .readStrength = 0},
        {.resolution = "4e-6", .strength = "+-2.5", .error = Err::GradientHeaderIncomplete},
        {.resolution = "4e-6", .strength = "++2.5", .error = Err::GradientHeaderIncomplete},
        {.resolution = "4e-6", .strength = "-+2.5", .error = Err::GradientHeaderIncomplete},
        {.resolution = "+", .strength = "1", .error = Err::GradientHeaderIncomplete},
        {.resolution = "4e-6", .strength = "0x1p1", .error = Err::GradientHeaderIncomplete},
        {.resolution = "4e-6", .strength = "+0x1p1", .error = Err::GradientHeaderIncomplete},
        {.resolution = "+inf", .strength = "1", .error = Err::GradientHeaderIncomplete},
        {.resolution = "4e-6", .strength = "+nan", .error = Err::GradientHeaderIncomplete},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.resolution) + " " + c.strength);
        const fs::path p = shapelib() / "s.GRD";
        orv::test::writeFile(p, std::string("# NAME: s\n# POINTS: +100\n# RESOLUTION: ") +
                                    c.resolution + "\n# STRENGTH: " + c.strength + "\n#:\n");
        orv::FilePtr f(std::fopen(p.c_str(), "r"));
        ASSERT_TRUE(f);
        orv::GradientHeader h;
        orv::initGradientHeader(h);
        orv::readGradientHeader(h, f.get());
        EXPECT_EQ(h.error, orv::code(c.error));
        if (c.error == Err::None) {
            EXPECT_EQ(h, (orv::GradientHeader{.name = "s",
                                              .numPoints = 100,
                                              .resolution = c.readResolution,
                                              .strength = c.readStrength}));
        }
    }
}

TEST_F(ShapeFile, WrittenFileHeaderReadsBack)
{
    ASSERT_EQ(orv::writeToDisk(std::vector<double>{0.3, 0.6}, 2, 0.0, 4e-6, 0, "rb"), 0);
    orv::FilePtr f(std::fopen(grd("rb").c_str(), "r"));
    orv::GradientHeader h;
    orv::initGradientHeader(h);
    orv::readGradientHeader(h, f.get());
    EXPECT_EQ(h, (orv::GradientHeader{
                     .name = "rb", .numPoints = 2, .resolution = 4e-6, .strength = 0.6}));

    h.name = "merged";
    EXPECT_EQ(orv::formatGradientHeader(h),
              "#\n# NAME:       merged\n# POINTS:     2\n# RESOLUTION: 0.000004\n# STRENGTH:   "
              "0.600000\n#:\n");
}

TEST_F(ShapeFile, CheckForFilenameFindsTheFirstFreeNumber)
{
    orv::test::writeFile(grd("m1"), "x");
    // A FIFO of a name counts as taken: the probe opens without waiting for a writer.
    ASSERT_EQ(::mkfifo(grd("m2").c_str(), 0600), 0);
    std::string name = "m", path;
    EXPECT_EQ(orv::checkForFilename(name, path), 0);
    EXPECT_EQ(name, "m3");
    EXPECT_EQ(path, grd("m3").string());
    // The removal's probe does not wait on it either: it is removed.
    EXPECT_EQ(orv::deleteFile(grd("m2").string()), 0);
    EXPECT_FALSE(fs::exists(fs::symlink_status(grd("m2"))));
    std::string bad = "../m";
    EXPECT_EQ(orv::checkForFilename(bad, path), 15);
    EXPECT_EQ(bad, "../m");
}

// A peak so small that 32767/peak is not finite cannot be scaled to DAC values: a failed write
// (error 15, reported, a warning naming the file and the peak), with no file, no temporary and
// the previous file's bytes kept; never a cast of a value beyond the DAC range.
TEST_F(ShapeFile, APeakTooSmallToScaleFailsTheWrite)
{
    const std::vector<double> good = {0.1, 0.2};
    ASSERT_EQ(orv::writeToDisk(good, 2, 0.0, 4e-6, 0, "keep"), 0);
    const std::string before = readFile(grd("keep"));
    const std::vector<double> tiny = {1e-310, 5.6e-308};
    output().clear();
    host::clearLog();
    EXPECT_EQ(orv::writeToDisk(tiny, 2, 0.0, 4e-6, 0, "tiny"), 15);
    EXPECT_EQ(orv::writeToDisk(tiny, 2, 0.0, 4e-6, 1, "keep"), 15);
    EXPECT_EQ(reported(), (std::vector<int>{15, 15}));
    EXPECT_EQ(readFile(grd("keep")), before);
    EXPECT_EQ(dirEntries(), (std::vector<std::string>{"keep.GRD"}));
    EXPECT_EQ(orv::gradList.count, 1);
    const std::vector<std::string> warnings = orv::test::hostCalls("warn_message");
    ASSERT_EQ(warnings.size(), 2u);
    EXPECT_EQ(warnings[0], "warn_message: Gradient shape file \"" + grd("tiny").string() +
                               "\" could not be written: its peak 5.6e-308 G/cm is too small to "
                               "scale to DAC values");
}

TEST_F(ShapeFile, NonFiniteSamplesEndTheRun)
{
    const std::vector<double> w = {0.1, NAN};
    EXPECT_THROW(orv::writeToDisk(w, 2, 0.0, 4e-6, 0, "nan"), host::RunAborted);
    EXPECT_FALSE(fs::exists(grd("nan")));
    EXPECT_TRUE(dirEntries().empty());
}

TEST_F(ShapeFile, NonFiniteStartOrRasterEndTheRun)
{
    const std::vector<double> w = {0.1, 0.2};
    struct Case {
        double start, resolution;
    };
    for (const Case& c :
         {Case{NAN, 4e-6}, Case{INFINITY, 4e-6}, Case{0.0, NAN}, Case{0.0, -INFINITY}}) {
        EXPECT_THROW(orv::writeToDisk(w, 2, c.start, c.resolution, 0, "nf"), host::RunAborted)
            << c.start << " " << c.resolution;
    }
    EXPECT_TRUE(dirEntries().empty());
    EXPECT_EQ(orv::gradList.count, 0);
}

}  // namespace
