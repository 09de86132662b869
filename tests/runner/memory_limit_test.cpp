// Memory running out for real while an output gradient is sized: the library catches nothing, so
// the allocation's std::bad_alloc leaves the entry point and the runner ends the experiment with
// "Insufficient memory" and its out-of-memory status. The run happens in a child process whose
// address space is limited; only in the unsanitised GCC build, since the sanitizers reserve far
// more address space than any such limit leaves.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "lists/output.h"
#include "runner/runner.h"
#include "sequence/entry.h"
#include "support.h"

namespace {

namespace fs = std::filesystem;

// 4000 s on the 4e-6 s raster: a billion samples, 8 GB; and 0.4 s, 800 kB.
void sizeAHugeOutputGradient()
{
    orv::GenericGradient output;
    orv::initOutputGradient(output, "huge", 4000.0, 4e-6);
}
void sizeASmallOutputGradient()
{
    orv::GenericGradient output;
    orv::initOutputGradient(output, "small", 0.4, 4e-6);
}

// The address space the process holds now, in bytes.
rlim_t addressSpaceInUse()
{
    std::ifstream statm("/proc/self/statm");
    unsigned long pages = 0;
    statm >> pages;
    return static_cast<rlim_t>(pages) * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE));
}

class RunnerMemoryLimit : public orv::test::OrvTest {};

TEST_F(RunnerMemoryLimit, OutputGradientBeyondTheAddressSpaceEndsAsInsufficientMemory)
{
#if defined(ORV_TEST_SANITIZED) || !defined(__GNUC__) || defined(__clang__)
    GTEST_SKIP() << "only in the unsanitised GCC build";
#endif
    const orv::test::TempDirs dirs;
    const fs::path params = dirs.root() / "one.par";
    const fs::path err = dirs.root() / "err.txt";
    orv::test::writeFile(params, "tr 1\n");
    const std::vector<std::string> args = {"--userdir", dirs.user().string(), "--systemdir",
                                           dirs.system().string(), params.string()};
    struct Row {
        const char* what;
        void (*body)();
        int status;
        const char* message;
    };
    // clang-format off
    const Row rows[] = {
        {.what = "a small output gradient fits", .body = sizeASmallOutputGradient,
         .status = host::runner::exitOk, .message = ""},
        {.what = "a huge one does not", .body = sizeAHugeOutputGradient,
         .status = host::runner::exitNoMemory, .message = "Insufficient memory\n"},
    };
    // clang-format on
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        std::fflush(nullptr);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // A quarter of a gigabyte beyond what the process holds: the run itself fits, the
            // huge output gradient does not.
            const rlim_t limit = addressSpaceInUse() + (rlim_t{256} << 20);
            const rlimit lowered{limit, limit};
            if (::setrlimit(RLIMIT_AS, &lowered) != 0) ::_exit(100);
            orv::setSequenceBody(r.body);
            std::FILE* out = std::tmpfile();
            std::FILE* messages = std::fopen(err.c_str(), "w");
            if (!out || !messages) ::_exit(101);
            const int status = host::runner::run(args, out, messages);
            std::fclose(messages);
            ::_exit(status);
        }
        int waited = 0;
        ASSERT_EQ(::waitpid(child, &waited, 0), child);
        ASSERT_TRUE(WIFEXITED(waited)) << waited;
        EXPECT_EQ(WEXITSTATUS(waited), r.status);
        EXPECT_EQ(orv::test::readFile(err), r.message);
    }
}

}  // namespace
