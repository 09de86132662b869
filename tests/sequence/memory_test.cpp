// Running out of memory in the parameter frame: the library catches nothing, so std::bad_alloc
// leaves the entry point and the runner ends the experiment with "Insufficient memory" and its
// out-of-memory status (the runner's tests hold that text and status).
//
// The allocations of this test executable go through the replaceable global allocation
// functions below, which a test can make fail: the n-th allocation from now, or every allocation
// of at least a given size. Nothing in the library changes for it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <new>
#include <string>

#include "base/params.h"
#include "host/standin.h"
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

void* allocate(std::size_t size)
{
    const bool nth = injection.countdown > 0 && --injection.countdown == 0;
    if (nth || (injection.atLeast > 0 && size >= injection.atLeast)) {
        injection.failed = true;
        throw std::bad_alloc();
    }
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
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
    std::free(p);
}
void operator delete[](void* p) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept
{
    std::free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept
{
    std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept
{
    std::free(p);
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

}  // namespace
