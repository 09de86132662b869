// The shape generator on its own, run as the host runs it: every bad input gives a message and a
// non-zero status and leaves no file; and what the host's tool run hands back.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "host/internal.h"
#include "host/standin.h"
#include "support/processes.h"
#include "support/support.h"

namespace orv::test {
namespace {

namespace fs = std::filesystem;

class Generator : public OrvTest {
protected:
    void SetUp() override
    {
        OrvTest::SetUp();
        dirs_ = std::make_unique<TempDirs>();
        fs::create_directories(wavelib());
        const char* bin = std::getenv("ORV_BIN_DIR");
        const fs::path tools = fs::path(bin && *bin ? bin : ORV_BINARY_DIR) / "generator";
        ASSERT_TRUE(fs::exists(tools / "Rudo")) << "the generator is not built in " << tools;
        host::setToolDirectory(tools.string());
    }
    void TearDown() override
    {
        dirs_.reset();
        OrvTest::TearDown();
    }
    fs::path wavelib() const { return dirs_->user() / "wavelib" / "decoupling"; }
    fs::path shapes() const { return dirs_->user() / "shapelib"; }
    const TempDirs& dirs() const { return *dirs_; }

    // Runs Rudo with these arguments after its name.
    int rudo(const std::vector<std::string>& args, std::string& output)
    {
        std::vector<std::string> argv{"Rudo"};
        argv.insert(argv.end(), args.begin(), args.end());
        return host::runTool("Rudo ...", argv, output);
    }

private:
    std::unique_ptr<TempDirs> dirs_;
};

const std::string kTemplate = "shape \t= wurst\nwurst \t= 20\npwbw \t= 51.444000\t(product)\n";

TEST_F(Generator, BadInputGivesAMessageANonZeroStatusAndNoFile)
{
    struct Case {
        const char* what;
        std::string templateText = kTemplate;  // of "T"
        std::vector<std::string> args;
        std::string message;  // a part of what Rudo prints
    };
    const std::vector<std::string> good = {"c.RF", "-w", "T 0.010000 ", "-s",      "4.0", "-p",
                                           "50",   "-l", "20",          "-header", "i",   "-0"};
    auto with = [&good](std::size_t index, const std::string& value) {
        std::vector<std::string> a = good;
        a[index] = value;
        return a;
    };
    // clang-format off
    const Case cases[] = {
        {.what = "missing template", .templateText = "", .args = with(2, "NONE 0.01"),
         .message = "cannot read the template"},
        {.what = "template without pwbw", .templateText = "shape \t= wurst\n", .args = good,
         .message = "has no pwbw key"},
        {.what = "negative pwbw (a negative Rvalue)", .templateText = "pwbw \t= -8.574000\t(x)\n",
         .args = good, .message = "pwbw -8.574000 is not above 0"},
        {.what = "pwbw not a number", .templateText = "pwbw \t= nan\n", .args = good,
         .message = "pwbw 'nan' is not a finite number"},
        {.what = "pwbw infinite", .templateText = "pwbw \t= inf\n", .args = good,
         .message = "pwbw 'inf' is not a finite number"},
        {.what = "an unknown key", .templateText = kTemplate + "speed = 3\n", .args = good,
         .message = "line 4: unknown key 'speed'"},
        {.what = "a line without a value", .templateText = kTemplate + "sweep =\n", .args = good,
         .message = "not a 'key = value' line"},
        {.what = "another shape", .templateText = "shape = sinc\npwbw = 5\n", .args = good,
         .message = "shape 'sinc': only wurst"},
        {.what = "a key twice", .templateText = kTemplate + "pwbw = 3\n", .args = good,
         .message = "pwbw is given twice"},
        {.what = "length not a number", .args = with(2, "T abc"),
         .message = "the pulse length 'abc'"},
        {.what = "length not above 0", .args = with(2, "T -0.010000 "),
         .message = "pulse length -0.01 s is not"},
        {.what = "length 0", .args = with(2, "T 0.000000 "),
         .message = "pulse length 0 s is not above 0"},
        {.what = "-w without its length", .args = with(2, "T"),
         .message = "-w needs \"TEMPLATE LENGTH\""},
        {.what = "step not a number", .args = with(4, "four"),
         .message = "-s (step, us): 'four' is not"},
        {.what = "step not above 0", .args = with(4, "0"), .message = "step 0 us is not above 0"},
        {.what = "reference length not a number", .args = with(8, "x"),
         .message = "-l (reference length, us)"},
        {.what = "reference length not above 0", .args = with(8, "-20"),
         .message = "reference length -20 us"},
        {.what = "power -inf", .args = with(6, "-inf"),
         .message = "-p (reference power, dB): '-inf' is not"},
        {.what = "power nan", .args = with(6, "nan"), .message = "'nan' is not a finite number"},
        {.what = "an unknown option", .args = with(11, "-q"), .message = "unknown option -q"},
        {.what = "an option without its value", .args = {"c.RF", "-w"},
         .message = "option -w needs a value"},
        {.what = "no reference length", .args = {"c.RF", "-w", "T 0.01", "-s", "4", "-p", "50"},
         .message = "no reference length (-l)"},
        {.what = "another header", .args = with(10, "x"), .message = "-header: only 'i'"},
        {.what = "output without .RF", .args = with(0, "c"), .message = "does not end in .RF"},
        {.what = "output outside the shape library", .args = with(0, "../c.RF"),
         .message = "is not a plain file name"},
        // The record holds the name as one word: getRsh would read it back cut short.
        {.what = "output name with a vertical tab", .args = with(0, "c\vd.RF"),
         .message = "output name 'c\\x0bd.RF' is not a plain file name"},
        {.what = "output name with a form feed", .args = with(0, "c\fd.RF"),
         .message = "output name 'c\\x0cd.RF' is not a plain file name"},
        {.what = "output name with an escape", .args = with(0, "c\x1b.RF"),
         .message = "output name 'c\\x1b.RF' is not a plain file name"},
        {.what = "output name that holds '..' with its suffix", .args = with(0, "c..RF"),
         .message = "output name 'c..RF' is not a plain file name"},
        // Quoted outside text is escaped, never printed raw.
        {.what = "a template key with control bytes",
         .templateText = kTemplate + "sp\x1b[2Jeed = 3\n", .args = good,
         .message = "line 4: unknown key 'sp\\x1b[2Jeed'"},
        {.what = "a template name with control bytes", .args = with(2, "T\x07 0.01"),
         .message = "template name 'T\\x07' is not a plain file name"},
        {.what = "template outside the wave library", .args = with(2, "../T 0.01"),
         .message = "is not a plain file name"},
        {.what = "fewer than two steps", .args = with(2, "T 0.000005 "),
         .message = "fewer than 2 steps"},
        // The length is quoted as given, not rounded onto the longest pulse it exceeds.
        {.what = "one step more than the longest pulse", .args = with(2, "T 4.000004 "),
         .message = "pulse length 4.000004 s needs more than 1000000 steps of 4 us"},
        {.what = "a band the step cannot sweep", .templateText = "pwbw = 1000\n",
         .args = with(2, "T 0.004000 "),
         .message = "a band of 250000 Hz cannot be swept in steps of 4 us"},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(wavelib() / "T");
        if (!c.templateText.empty()) writeFile(wavelib() / "T", c.templateText);
        std::string output;
        EXPECT_NE(rudo(c.args, output), 0);
        EXPECT_NE(output.find(c.message), std::string::npos) << output;
        EXPECT_EQ(output.rfind("Rudo: ", 0), 0u) << output;
        for (const char ch : output)
            EXPECT_TRUE(ch == '\n' || (ch >= 0x20 && ch < 0x7f)) << "a raw byte in " << output;
        EXPECT_TRUE(fs::is_empty(shapes())) << "a file was left";
    }
    writeFile(wavelib() / "T", kTemplate);
    std::string output;
    EXPECT_EQ(rudo(good, output), 0) << output;
    EXPECT_EQ(output, "");
    EXPECT_TRUE(fs::exists(shapes() / "c.RF"));
}

TEST_F(Generator, TemplateThatIsADirectoryOrAMissingUserDirectory)
{
    fs::create_directories(wavelib() / "T");
    std::string output;
    EXPECT_EQ(rudo({"c.RF", "-w", "T 0.01", "-s", "4", "-p", "50", "-l", "20"}, output), 1);
    EXPECT_EQ(output, "Rudo: the template " + (wavelib() / "T").string() + " is not a file");
    host::setDirectories("", dirs().system().string());
    EXPECT_EQ(rudo({"c.RF", "-w", "T 0.01", "-s", "4", "-p", "50", "-l", "20"}, output), 1);
    EXPECT_EQ(output, "Rudo: ORV_USERDIR (the user directory) is not set");
}

// A FIFO (which a blocking open would wait on for ever), a link to a device (read without end)
// or an oversized file as the template is refused at once, naming it.
TEST_F(Generator, TemplateThatIsAFifoADeviceOrTooLargeIsRefusedAtOnce)
{
    const fs::path t = wavelib() / "T";
    struct Case {
        const char* what;
        std::function<void()> plant;
        std::string message;
    };
    const Case cases[] = {
        {"a FIFO", [&] { ASSERT_EQ(::mkfifo(t.c_str(), 0600), 0); },
         "Rudo: the template " + t.string() + " is not a file"},
        {"a link to /dev/zero", [&] { fs::create_symlink("/dev/zero", t); },
         "Rudo: the template " + t.string() + " is not a file"},
        {"a file larger than a template can be",
         [&] {
             writeFile(t, kTemplate);
             fs::resize_file(t, (1u << 20) + 1);
         },
         "Rudo: the template " + t.string() +
             " is larger than 1048576 bytes, the most a template may hold"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(t);
        c.plant();
        std::string output;
        EXPECT_EQ(rudo({"c.RF", "-w", "T 0.01", "-s", "4", "-p", "50", "-l", "20"}, output), 1);
        EXPECT_EQ(output, c.message);
        EXPECT_TRUE(fs::is_empty(shapes()));
    }
}

// The host's tool run: the program's own output comes back (bounded), its standard input is
// empty, and the user directory reaches it through the environment.
TEST_F(Generator, ToolRunHandsBackWhatTheToolPrinted)
{
    const fs::path tools = dirs().root() / "tools";
    fs::create_directories(tools);
    writeFile(tools / "talker",
              "#!/bin/sh\necho \"user $ORV_USERDIR\"\ncat\n"
              "i=0; while [ $i -lt 500 ]; do echo 0123456789 >&2; i=$((i+1)); done\nexit 7\n");
    ::chmod((tools / "talker").c_str(), 0755);
    host::setToolDirectory(tools.string());
    std::string output;
    EXPECT_EQ(host::runTool("talker now", {"talker", "now"}, output), 7);
    EXPECT_EQ(output.rfind("user " + dirs().user().string() + "\n0123456789\n", 0), 0u);
    EXPECT_EQ(output.size(), 4096u + 3);
    EXPECT_EQ(output.substr(4096), "...");
    EXPECT_EQ(hostCalls("system"), std::vector<std::string>{"talker now"});

    EXPECT_EQ(host::runTool("../talker", {"../talker"}, output), -1);
    EXPECT_EQ(output, "the tool to run is not a plain program name");
}

// The tools' watcher: one for the process, in a process group of its own, holding nothing but
// its end of the watch socket; one found killed is reaped and replaced at the next tool run, and
// the tool runs as ever.
TEST_F(Generator, AKilledWatcherIsReplacedAtTheNextToolRun)
{
    const fs::path tools = dirs().root() / "tools";
    fs::create_directories(tools);
    writeFile(tools / "said", "#!/bin/sh\necho said\nexit 3\n");
    ::chmod((tools / "said").c_str(), 0755);
    host::setToolDirectory(tools.string());
    const pid_t self = ::getpid();
    const auto watchers = [self] {
        return runningProcesses([self](pid_t pid) { return parentAndGroupOf(pid).first == self; });
    };
    std::vector<pid_t> seen;
    for (int run = 0; run < 3; ++run) {
        SCOPED_TRACE(run);
        std::string output;
        EXPECT_EQ(host::runTool("said", {"said"}, output), 3);
        EXPECT_EQ(output, "said");
        const std::vector<pid_t> now = watchers();
        ASSERT_EQ(now.size(), 1u) << "one watcher, the tool reaped";
        const pid_t watcher = now[0];
        EXPECT_EQ(groupOf(watcher), watcher);
        std::vector<std::string> open;
        for (const auto& e : fs::directory_iterator("/proc/" + std::to_string(watcher) + "/fd"))
            open.push_back(e.path().filename().string() + " " +
                           fs::read_symlink(e.path()).string().substr(0, 7));
        EXPECT_EQ(open, std::vector<std::string>{"0 socket:"});
        if (!seen.empty()) {
            EXPECT_NE(watcher, seen.back()) << "a new watcher";
            EXPECT_EQ(statAfterName(seen.back()), "") << "the killed one reaped";
        }
        seen.push_back(watcher);
        ASSERT_EQ(::kill(watcher, SIGKILL), 0);
        while (alive(watcher)) ::usleep(1000);
    }
}

// The watcher sleeps through every tool run: a tool's start and end are no work of its own (no
// switch of it, and no CPU taken from the tool: the kernel counts every time it was woken).
TEST_F(Generator, ToolRunsNeverWakeTheWatcher)
{
    const fs::path tools = dirs().root() / "tools";
    fs::create_directories(tools);
    writeFile(tools / "said", "#!/bin/sh\necho said\n");
    ::chmod((tools / "said").c_str(), 0755);
    host::setToolDirectory(tools.string());
    const pid_t self = ::getpid();
    std::string output;
    ASSERT_EQ(host::runTool("said", {"said"}, output), 0);
    const std::vector<pid_t> watcher =
        runningProcesses([self](pid_t pid) { return parentAndGroupOf(pid).first == self; });
    ASSERT_EQ(watcher.size(), 1u);
    // The switches of the watcher so far (its start included).
    const auto switches = [pid = watcher[0]] {
        std::ifstream status("/proc/" + std::to_string(pid) + "/status");
        long total = 0;
        for (std::string line; std::getline(status, line);)
            if (line.find("ctxt_switches:") != std::string::npos)
                total += std::stol(line.substr(line.find(':') + 1));
        return total;
    };
    const long before = switches();
    for (int run = 0; run < 5; ++run) {
        ASSERT_EQ(host::runTool("said", {"said"}, output), 0);
        EXPECT_EQ(output, "said");
    }
    EXPECT_EQ(switches(), before) << "the watcher was woken by a tool run";
}

// The signals the tool's child puts back to their default before it takes the caller's mask are
// found in one read of the kernel's list: the same as asking each signal, with handlers of both
// kinds, a real-time signal's among them, and an ignored signal left out.
TEST_F(Generator, TheCaughtSignalsListedAreThoseWithAHandler)
{
    struct Restore {
        int signal;
        struct sigaction before;
        ~Restore() { ::sigaction(signal, &before, nullptr); }
    };
    struct sigaction plain {
    }, withInfo{}, ignored{};
    plain.sa_handler = [](int) {};
    withInfo.sa_flags = SA_SIGINFO;
    withInfo.sa_sigaction = [](int, siginfo_t*, void*) {};
    ignored.sa_handler = SIG_IGN;
    std::vector<std::unique_ptr<Restore>> restored;
    for (const auto& [signal, action] :
         {std::pair{SIGUSR1, &plain}, std::pair{SIGUSR2, &ignored},
          std::pair{SIGRTMIN + 5, &withInfo}, std::pair{SIGRTMAX, &plain}}) {
        restored.push_back(std::make_unique<Restore>(Restore{signal, {}}));
        ASSERT_EQ(::sigaction(signal, action, &restored.back()->before), 0);
    }
    std::uint64_t caught = 0;
    ASSERT_TRUE(host::detail::caughtSignals(caught));
    std::uint64_t asked = 0;
    for (int signal = 1; signal <= 64; ++signal) {
        struct sigaction now {};
        if (::sigaction(signal, nullptr, &now) == 0 &&
            ((now.sa_flags & SA_SIGINFO) != 0 ||
             (now.sa_handler != SIG_DFL && now.sa_handler != SIG_IGN)))
            asked |= std::uint64_t{1} << (signal - 1);
    }
    EXPECT_EQ(caught, asked);
    for (const int signal : {SIGUSR1, SIGRTMIN + 5, SIGRTMAX})
        EXPECT_NE(caught >> (signal - 1) & 1, 0u) << signal;
    EXPECT_EQ(caught >> (SIGUSR2 - 1) & 1, 0u);
}

// A watcher that dies after the caller looked at it and before the tool's child leaves it its
// group (a SIGKILL from someone at that moment): the child runs nothing, and the tool is started
// once more with a new watcher; one gone at both starts fails the run, the tool never run.
TEST_F(Generator, AWatcherThatCannotBeToldIsReplacedOnce)
{
    const fs::path tools = dirs().root() / "tools", runs = dirs().root() / "runs";
    fs::create_directories(tools);
    writeFile(tools / "said",
              "#!/bin/sh\necho run >> '" + runs.string() + "'\necho said\nexit 3\n");
    ::chmod((tools / "said").c_str(), 0755);
    host::setToolDirectory(tools.string());
    static std::vector<pid_t> killed;
    static int kills = 0;
    struct Unhook {
        ~Unhook() { host::detail::watcherReadyHook = nullptr; }
    } unhook;
    host::detail::watcherReadyHook = [](int watcher) {
        if (kills-- <= 0) return;
        ::kill(watcher, SIGKILL);
        siginfo_t info{};  // dead, its socket closed; left unreaped, as the caller finds it
        ::waitid(P_PID, static_cast<id_t>(watcher), &info, WEXITED | WNOWAIT);
        killed.push_back(watcher);
    };
    struct Case {
        const char* what;
        int kills;
        int status;
        std::string output;
        std::size_t runs;  // of the tool
    };
    const Case cases[] = {
        {"killed at the first start", 1, 3, "said", 1},
        {"killed at both starts", 2, -1,
         "cannot start " + (tools / "said").string() + ": its watcher cannot be told: Broken pipe",
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(runs);
        killed.clear();
        kills = c.kills;
        std::string output;
        EXPECT_EQ(host::runTool("said", {"said"}, output), c.status);
        EXPECT_EQ(output, c.output);
        EXPECT_EQ(fs::exists(runs) ? readFile(runs).size() / 4 : 0u, c.runs);
        EXPECT_EQ(killed.size(), static_cast<std::size_t>(c.kills));
        // Each one replaced is reaped; one the failed run leaves is the next run's to replace.
        const std::size_t replaced = killed.size() - (c.status < 0 ? 1 : 0);
        for (std::size_t k = 0; k < replaced; ++k) EXPECT_EQ(statAfterName(killed[k]), "");
    }
    EXPECT_EQ(hostCalls("system"), (std::vector<std::string>{"said", "said"})) << "logged once";
    // The next run replaces the watcher killed last and runs as ever.
    std::string output;
    EXPECT_EQ(host::runTool("said", {"said"}, output), 3);
    EXPECT_EQ(output, "said");
    EXPECT_EQ(statAfterName(killed.back()), "") << "the last reaped";
}

}  // namespace
}  // namespace orv::test
