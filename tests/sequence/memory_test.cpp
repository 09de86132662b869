// Running out of memory in the parameter frame: the library catches nothing, so std::bad_alloc
// leaves the entry point and the runner ends the experiment with "Insufficient memory" and its
// out-of-memory status (the runner's tests hold that text and status). And the engine's records
// asked for a waveform longer than one may be: refused before anything of its size is allocated.
//
// The allocations of this test executable go through the replaceable global allocation
// functions below, which a test can make fail: the n-th allocation from now, or every allocation
// of at least a given size, and which count the bytes alive. Nothing in the library changes for
// it.
#include <gtest/gtest.h>
#include <malloc.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/params.h"
#include "base/state.h"
#include "engine/butterfly.h"
#include "engine/calc_generic.h"
#include "engine/generic.h"
#include "engine/primitive.h"
#include "engine/shapefile.h"
#include "engine/zerofill.h"
#include "gradients/kinds.h"
#include "host/host.h"
#include "host/standin.h"
#include "modules/epi.h"
#include "sequence/array.h"
#include "sequence/entry.h"
#include "sequence/frame.h"
#include "support/support.h"

namespace {

struct Injection {
    long countdown = 0;       // > 0: the allocation that brings it to 0 fails
    std::size_t atLeast = 0;  // > 0: every allocation of this many bytes or more fails
    bool failed = false;      // an allocation was made to fail
};
Injection injection;
std::size_t alive = 0;  // bytes allocated through operator new and not deleted

void* allocate(std::size_t size)
{
    const bool nth = injection.countdown > 0 && --injection.countdown == 0;
    if (nth || (injection.atLeast > 0 && size >= injection.atLeast)) {
        injection.failed = true;
        throw std::bad_alloc();
    }
    if (void* p = std::malloc(size ? size : 1)) {
        alive += ::malloc_usable_size(p);
        return p;
    }
    throw std::bad_alloc();
}

void release(void* p) noexcept
{
    if (p) alive -= ::malloc_usable_size(p);
    std::free(p);
}

}  // namespace

void* operator new(std::size_t size)
{
    return allocate(size);
}
void* operator new[](std::size_t size)
{
    return allocate(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    try {
        return allocate(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept
{
    return operator new(size, tag);
}
void operator delete(void* p) noexcept
{
    release(p);
}
void operator delete[](void* p) noexcept
{
    release(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    release(p);
}
void operator delete[](void* p, std::size_t) noexcept
{
    release(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept
{
    release(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept
{
    release(p);
}

namespace {

// Injection for the lifetime of the guard.
class FailingAllocations {
public:
    FailingAllocations(long nth, std::size_t atLeast) { injection = {nth, atLeast, false}; }
    ~FailingAllocations() { injection = {}; }
    FailingAllocations(const FailingAllocations&) = delete;
    FailingAllocations& operator=(const FailingAllocations&) = delete;
};

// Runs `call` with its first allocation failing, then its second, and so on until a run gets
// through; every failure must leave it as std::bad_alloc, never swallowed nor turned into
// anything else. `prepare` runs before each run, so that every run starts alike (a run that
// failed may have left arrays that the next one would reuse). Returns the number of allocations
// that were made to fail.
long failEveryAllocationOf(const std::function<void()>& prepare, const std::function<void()>& call)
{
    for (long n = 1; n < 100000; ++n) {
        bool allocationFailed = false;
        prepare();
        try {
            FailingAllocations fail(n, 0);
            call();
            allocationFailed = injection.failed;
        } catch (const std::bad_alloc&) {
            continue;
        } catch (const std::exception& e) {
            ADD_FAILURE() << "allocation " << n << " failed as: " << e.what();
            return n;
        }
        // The run got through: its allocations all succeeded, or one failed and was swallowed.
        EXPECT_FALSE(allocationFailed) << "the failure of allocation " << n << " was swallowed";
        return n - 1;
    }
    ADD_FAILURE() << "no run got through";
    return 0;
}

// tr arrayed over many values and nt over two, in a host and library fresh from the reset: the
// means read every value.
void load()
{
    orv::test::resetAll();
    std::string text = "array \"tr,nt\"\nnt 2 4\ntr";
    for (int i = 1; i <= 5000; ++i) text += " " + std::to_string(i);
    host::loadParameterSet(host::ParameterSet::parseText(text + "\n"));
}

class OutOfMemory : public orv::test::OrvTest {};

TEST_F(OutOfMemory, EveryFailedAllocationOfTheMeansAndTheArrayParserLeavesAsBadAlloc)
{
    orv::ArrayInfo info{};
    const long parser = failEveryAllocationOf(
        [&info] {
            load();
            info = {};
        },
        [&info] { orv::parse_array(info); });
    EXPECT_GT(parser, 0);
    EXPECT_EQ(info.numParams, 2);
    EXPECT_EQ(info.cycle, (std::vector<int>{2, 1}));

    // The means parse the array, then allocate the values they read.
    EXPECT_GT(failEveryAllocationOf(load, orv::calc_mean_nt_tr), parser);
    // Once no allocation fails, the means are those of the values.
    EXPECT_DOUBLE_EQ(orv::trmean, 2500.5);
    EXPECT_DOUBLE_EQ(orv::ntmean, 3);
}

// The values of tr are the run's one large allocation: its failure leaves the entry point.
TEST_F(OutOfMemory, AFailedAllocationOfTheArrayedValuesLeavesTheEntryPoint)
{
    load();
    const orv::test::TempDirs dirs;  // the sequence's paths begin with its user directory
    bool reached = false;
    try {
        FailingAllocations fail(0, 5000 * sizeof(double));
        pulsesequence();
    } catch (const std::bad_alloc&) {
        reached = true;
    }
    EXPECT_TRUE(reached);
    // The frame had read its parameters; the means were not reached.
    EXPECT_DOUBLE_EQ(orv::glim, 0.2);
    EXPECT_DOUBLE_EQ(orv::trmean, 0);
}

// A phase-encode order is a table of nv lines: an nv above the lines the hardware plays
// (host::maxLines) is refused naming it before the table is sized, so that no request for
// gigabytes is made (every allocation of 64 MiB or more fails here), for either built order.
TEST_F(OutOfMemory, APhaseEncodeOrderOfAnyNvIsRefusedBeforeItsTableIsAllocated)
{
    const orv::test::TempDirs dirs;
    for (const char* petype : {"2", "3"}) {
        for (const char* nv : {"2147483647", "1e+300"}) {
            SCOPED_TRACE(std::string("petype ") + petype + ", nv " + nv);
            host::loadParameterSet(host::ParameterSet::parseText(std::string("petype ") + petype +
                                                                 "\nnv " + nv + "\n"));
            std::string message;
            {
                FailingAllocations fail(0, std::size_t{64} << 20);
                message = orv::test::abortMessage([] { (void)orv::set_pe_order(); });
                EXPECT_FALSE(injection.failed) << "the table was asked for";
            }
            EXPECT_EQ(message, std::string("ERROR: nv ") + nv +
                                   " is above 4096, the most this system plays\n");
        }
    }
}

// Requests of the library's records for more samples than one waveform may hold
// (maxWaveformSamples, 4 s on the raster), each once allowed: they end with error 36 in the
// record, reported, and nothing as large as one waveform is allocated on the way (every such
// allocation fails here).
class LongWaveforms : public orv::test::OrvTest {
protected:
    void SetUp() override
    {
        OrvTest::SetUp();
        dirs_ = std::make_unique<orv::test::TempDirs>();
        host::setParameter("rollout", 0.0);
        host::setParameter("nucgamma", 4257.64);
        host::gmax = 4.0;
        host::trise = 200e-6;
        orv::orvabort = 1;  // print report blocks and go on
    }
    void TearDown() override
    {
        dirs_.reset();
        OrvTest::TearDown();
    }
    std::unique_ptr<orv::test::TempDirs> dirs_;
};

orv::ReadoutGradient readout(double at, std::int32_t points, double fov)
{
    orv::ReadoutGradient g;
    orv::initReadout(g);
    g.acqTime = at;
    g.numPointsFreq = points;
    g.fov = fov;
    g.writeToDiskFlag = 0;
    return g;
}

// A waveform of `samples` samples at `level` throughout, written as <name>.GRD.
void writeShape(const std::string& name, std::int32_t samples, double level)
{
    const std::vector<double> values(static_cast<std::size_t>(samples), level);
    ASSERT_EQ(orv::writeToDisk(values, samples, level, 4e-6, 0, name), 0);
}

// What the writer of shape files keeps of a long waveform it wrote, to leave the file in place
// when the same waveform is written again (a later array element): nothing of its size, neither
// its samples nor its file's bytes, and nothing more for writing it again.
TEST_F(LongWaveforms, AWrittenWaveformLeavesNoCopyOfItselfBehind)
{
    constexpr std::int32_t n = 500000;  // 4 MB of samples, a file of about 3.6 MB
    const auto write = [] {
        std::vector<double> w(static_cast<std::size_t>(n));
        for (std::int32_t i = 0; i < n; ++i) w[static_cast<std::size_t>(i)] = std::sin(1e-3 * i);
        return orv::writeToDisk(w, n, 0.0, 4e-6, 1, "long");
    };
    const std::size_t before = alive;
    ASSERT_EQ(write(), 0);
    const std::size_t kept = alive - before;
    EXPECT_LT(kept, 64u * 1024) << "of " << n * sizeof(double) << " bytes of samples";
    struct stat first {};
    ASSERT_EQ(::stat((dirs_->user() / "shapelib" / "long.GRD").c_str(), &first), 0);
    ASSERT_EQ(write(), 0);
    EXPECT_LT(alive - before, 64u * 1024);
    struct stat again {};
    ASSERT_EQ(::stat((dirs_->user() / "shapelib" / "long.GRD").c_str(), &again), 0);
    EXPECT_EQ(again.st_ino, first.st_ino);  // left in place
}

TEST_F(LongWaveforms, AreRefusedWithError36BeforeTheyAreAllocated)
{
    // Two shapes each within one waveform, together beyond it.
    writeShape("firstHalf", 600000, 1.0);
    writeShape("secondHalf", 600000, 1.0);
    struct Row {
        const char* what;
        std::function<std::int32_t()> request;  // the record's error
    };
    // clang-format off
    const Row rows[] = {
        {.what = "a readout of bandwidth 0.5 Hz, 52772 points, fov 0.5 mm, ramps of 0.5 s",
         .request = [] {
             orv::ReadoutGradient g = readout(0, 52772, 0.5);
             g.bandwidth = 0.5;
             g.tramp = 0.5;
             orv::trampfixed = 0.5;
             orv::calcReadout(g);
             orv::trampfixed = 0;
             return g.error;
         }},
        {.what = "a readout of 68.8 s", .request = [] {
             orv::ReadoutGradient g = readout(68.8, 128, 250);
             g.tramp = 4e-4;  // the shortest ramp of so weak a lobe lies below the raster
             orv::calcReadout(g);
             return g.error;
         }},
        {.what = "a readout with ramps of 56 s", .request = [] {
             orv::ReadoutGradient g = readout(3.2e-3, 128, 250);
             g.tramp = 56;
             orv::calcReadout(g);
             return g.error;
         }},
        {.what = "a butterfly crusher of 4e-6 G/cm for a moment of 1.519e-3", .request = [] {
             orv::ButterflyGradient b;
             orv::initButterfly(b);
             b.cr1amp = 4e-6;
             b.cr1calcFlag = orv::DURATION_FROM_MOMENT_AMPLITUDE;
             b.cr1m0 = 1.519e-3;
             b.ssamp = 0.4;
             b.ssTotalDuration = 400e-6;
             b.writeToDiskFlag = 0;
             orv::calcButterfly(b);
             return b.error;
         }},
        {.what = "a trapezoid of three segments of 1.6 s", .request = [] {
             orv::GenericGradient g;
             orv::initGeneric(g);
             g.calcFlag = orv::MOMENT_FROM_DURATION_AMPLITUDE_RAMP;
             g.amp = 1e-3;
             g.tramp = 1.6;
             g.duration = 4.8;
             g.writeToDiskFlag = 0;
             orv::calcGeneric(g);
             return g.error;
         }},
        {.what = "ten samples padded by 8 s of zeros", .request = [] {
             orv::ZeroFillGradient z;
             orv::initZeroFillGradient(z);
             z.dataPoints.assign(10, 1.0);
             z.numPoints = 10;
             z.timeToPad = 8;
             z.writeToDiskFlag = 0;
             orv::zeroFillGradient(z);
             return z.error;
         }},
        {.what = "a concatenation of two waveforms of 600000 samples", .request = [] {
             const std::vector<double> half(600000, 1.0);
             orv::WaveformSamples out;
             orv::concatenateGradients(half, 600000, half, 600000, out);
             // No record: nothing joined, the code reported.
             const bool refused = out.numPoints == 0 && out.dataPoints.empty();
             return refused ? orv::code(orv::Err::InvalidPointCount) : 0;
         }},
        {.what = "a merge of two shapes of 600000 samples", .request = [] {
             std::string name = "merged_";
             // No record: the count written, 0 after a failure (its code is reported).
             const bool refused = orv::mergeGradient("firstHalf", "secondHalf", name) == 0;
             return refused ? orv::code(orv::Err::InvalidPointCount) : 0;
         }},
    };
    // clang-format on
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        output().clear();
        std::int32_t error = 0;
        {
            FailingAllocations fail(0, sizeof(double) * host::maxWaveformSamples + 1);
            error = row.request();
            EXPECT_FALSE(injection.failed) << "a waveform's worth was allocated";
        }
        EXPECT_EQ(error, orv::code(orv::Err::InvalidPointCount)) << output().text();
        const std::vector<int> codes = orv::test::reportedCodes(output().text());
        ASSERT_FALSE(codes.empty()) << output().text();
        EXPECT_EQ(codes.front(), orv::code(orv::Err::InvalidPointCount)) << output().text();
        EXPECT_NE(output().text().find("Number of points not valid."), std::string::npos);
    }
}

}  // namespace
