// orv-run --help, and the default directories it names: share/ and the tool directory are found
// from the program's own directory (here the build tree), never from the source tree.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "in_process.h"
#include "runner/runner.h"
#include "support.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

using Result = orv::test::RunResult;
using orv::test::runInProcess;
using orv::test::slurp;

// Sets (or, with nullopt, removes) an environment variable while alive.
class ScopedEnv {
public:
    ScopedEnv(const char* name, std::optional<std::string> value) : name_(name)
    {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value)
            setenv(name, value->c_str(), 1);
        else
            unsetenv(name);
    }
    ~ScopedEnv()
    {
        if (old_)
            setenv(name_, old_->c_str(), 1);
        else
            unsetenv(name_);
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* name_;
    std::optional<std::string> old_;
};

fs::path buildDir()
{
    const char* env = std::getenv("ORV_BIN_DIR");
    return fs::canonical(env && *env ? env : ORV_BINARY_DIR);
}

class Help : public orv::test::OrvTest {
protected:
    ScopedEnv share_{"ORV_SHARE_DIR", std::nullopt};
    ScopedEnv tools_{"ORV_TOOLDIR", std::nullopt};
};

// --help exits 0 and explains every option, both default directories with where they come
// from, the outputs and every exit status.
TEST_F(Help, NamesEveryOptionTheDirectoriesTheOutputsAndTheExitStatuses)
{
    const Result r = runInProcess({"--help"});
    ASSERT_EQ(r.status, host::runner::exitOk) << r.err;
    EXPECT_EQ(r.err, "");
    for (const char* word : {"--build BUILD",
                             "acquisition",
                             "display",
                             "timing",
                             "--userdir DIR",
                             "--systemdir DIR",
                             "--out DIR",
                             "-h, --help",
                             "--version",
                             "\n  --  ",
                             "misspelt",
                             "warnings on standard output",
                             "PARAMS",
                             "--option=VALUE",
                             "ORV_SHARE_DIR",
                             "ORV_TOOLDIR",
                             "orv-run-XXXXXX",
                             "statements.txt",
                             "display.txt",
                             "timing.txt",
                             "commands.txt",
                             "messages.txt",
                             "standard output",
                             "standard error",
                             "16 MiB",
                             "regular file",
                             "created new, never through a link",
                             "written at the end of every array\n  element, before the shape "
                             "generator starts and when the run ends",
                             "what the streams hold is written out within 1 s",
                             "however long the job is stopped",
                             "Standard error is waited for alike",
                             "DIR/.orv-lock",
                             "in use by another run",
                             "control byte",
                             "one link",
                             "regular files\n  and folders only",
                             "/dev/null",
                             "Signals:",
                             "grace of\n  2 s",
                             "ignored at the start"})
        EXPECT_NE(r.out.find(word), std::string::npos) << word << "\n" << r.out;
    for (const int status :
         {host::runner::exitOk, host::runner::exitAborted, host::runner::exitUsage,
          host::runner::exitNoMemory, host::runner::exitFailure})
        EXPECT_NE(r.out.find("\n  " + std::to_string(status) + "  "), std::string::npos) << status;
    EXPECT_NE(r.out.find("bundled directory   " + (buildDir() / "share").string() +
                         "\n                      (beside the program, in the build tree)"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("tool directory      " + (buildDir() / "generator").string()),
              std::string::npos)
        << r.out;
    EXPECT_EQ(runInProcess({"-h"}).out, r.out);
    // Laid out for a terminal: no line of the text runs on past the others (the directories
    // shown, which are this machine's, aside).
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);) {
        if (line.find(buildDir().string()) == std::string::npos) {
            EXPECT_LE(line.size(), 91u) << line;
        }
    }
}

// A help text or version that cannot be written is a failure of the runner, like any other
// output: the message names standard output and the system's reason.
TEST_F(Help, UnwritableHelpTextIsStatusFour)
{
    const std::string onFull =
        " could not be written to standard output: No space left on device\n";
    for (const auto& [option, message] :
         {std::pair{"--help", "orv-run: the help text" + onFull},
          std::pair{"--version", "orv-run: the version" + onFull}}) {
        SCOPED_TRACE(option);
        std::FILE* full = std::fopen("/dev/full", "w");
        ASSERT_NE(full, nullptr);
        std::FILE* err = std::tmpfile();
        EXPECT_EQ(host::runner::run({option}, full, err), host::runner::exitFailure);
        EXPECT_EQ(slurp(err), message);
        std::fclose(full);
        std::fclose(err);
    }
}

// --version prints the project's version and exits 0, wherever it stands before "--".
TEST_F(Help, VersionNamesTheProjectsVersion)
{
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--version"}, {"--build", "timing", "--version", "x.par"}}) {
        const Result r = runInProcess(args);
        EXPECT_EQ(r.status, host::runner::exitOk);
        EXPECT_EQ(r.out, "orv-run " ORV_PROJECT_VERSION "\n");
        EXPECT_EQ(r.err, "");
    }
}

// The defaults follow the program's own directory; the environment overrides each.
TEST_F(Help, DefaultDirectoriesLieBesideTheProgram)
{
    host::runner::Directories d = host::runner::defaultDirectories();
    EXPECT_EQ(d.share, (buildDir() / "share").string());
    EXPECT_EQ(d.tools, (buildDir() / "generator").string());
    EXPECT_EQ(d.shareFrom, "beside the program, in the build tree");
    // The build tree's share/ is the bundled data, not a copy that could drift from it.
    EXPECT_TRUE(fs::exists(fs::path(d.share) / "params" / "default.par"));
    EXPECT_EQ(fs::canonical(d.share), fs::canonical(ORV_SHARE_DIR));

    orv::test::TempDirs dirs;
    ScopedEnv share("ORV_SHARE_DIR", dirs.root().string());
    ScopedEnv tools("ORV_TOOLDIR", dirs.system().string());
    d = host::runner::defaultDirectories();
    EXPECT_EQ(d.share, dirs.root().string());
    EXPECT_EQ(d.shareFrom, "the environment variable ORV_SHARE_DIR");
    EXPECT_EQ(d.tools, dirs.system().string());
    EXPECT_EQ(d.toolsFrom, "the environment variable ORV_TOOLDIR");
}

// A user or output directory inside share/ is refused by either path to it, so a run never
// writes into share/ (nor, through the build tree's link, into the source tree).
TEST_F(Help, NothingIsWrittenInsideShareByEitherPath)
{
    orv::test::TempDirs dirs;
    const fs::path params = dirs.root() / "one.par";
    orv::test::writeFile(params, "tr 1\n");
    const fs::path built = buildDir() / "share";
    for (const fs::path& share : {built, fs::path(ORV_SHARE_DIR)}) {
        Result r = runInProcess({"--userdir", (share / "user").string(), params.string()});
        EXPECT_EQ(r.status, host::runner::exitUsage) << r.err;
        EXPECT_NE(r.err.find("lies inside the bundled directory"), std::string::npos) << r.err;
        r = runInProcess({"--out", (share / "out-help").string(), params.string()});
        EXPECT_EQ(r.status, host::runner::exitUsage) << r.err;
        EXPECT_FALSE(fs::exists(share / "out-help"));
    }
}

// Runs a program from the directory `cwd`, its standard output and error into files there.
Result spawn(const fs::path& program, const std::vector<std::string>& args, const fs::path& cwd)
{
    const fs::path outFile = cwd / "spawn-out.txt", errFile = cwd / "spawn-err.txt";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
    std::vector<std::string> words{program.string()};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    int status = -1;
    if (posix_spawn(&pid, words[0].c_str(), &actions, nullptr, argv.data(), environ) == 0 &&
        waitpid(pid, &status, 0) == pid && WIFEXITED(status))
        status = WEXITSTATUS(status);
    else
        status = -1;
    posix_spawn_file_actions_destroy(&actions);
    return {status, orv::test::readFile(outFile), orv::test::readFile(errFile)};
}

// "--" ends the options: a parameter file whose name begins with '-' runs after it, and a word
// after it is never an option; without it such a name is an unknown option.
TEST_F(Help, DoubleDashEndsTheOptions)
{
    const fs::path program = buildDir() / "runner" / "orv-run";
    if (!fs::exists(program)) GTEST_SKIP() << "orv-run is not built";
    orv::test::TempDirs dirs;
    orv::test::writeFile(dirs.root() / "-odd-name.par", "tr 1\n");
    orv::test::writeFile(dirs.root() / "--version", "tr 2\n");
    const std::vector<std::string> dirArgs = {"--userdir", dirs.user().string(), "--systemdir",
                                              dirs.system().string()};
    // The sets hold too little for the sequence, which ends the run naming the first value it
    // lacks: the file was the one run.
    const char* const ran = "ERROR: thk (slice thickness) must be > 0 (0 mm)\n";
    const struct {
        std::vector<std::string> args;
        int status;
        const char* err;  // a part of standard error
    } cases[] = {
        {{"--out", "O1", "--", "-odd-name.par"}, 1, ran},
        {{"--", "--version"}, 1, ran},
        {{"--out", "O2", "-odd-name.par"}, 2, "orv-run: unknown option '-odd-name.par'\n"},
        {{"--", "-odd-name.par", "--out"}, 2, "only one parameter file may be given"},
        {{"--"}, 2, "no parameter file given"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = dirArgs;
        args.insert(args.end(), c.args.begin(), c.args.end());
        const Result r = spawn(program, args, dirs.root());
        SCOPED_TRACE(args.back());
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
    }
    EXPECT_TRUE(fs::exists(dirs.root() / "O1" / "statements.txt"));
    EXPECT_FALSE(fs::exists(dirs.root() / "O2"));
}

// The program itself finds its directories through its own location, whatever the working
// directory: from the build tree it names the build tree's share/; a copy of it elsewhere finds
// none (no path into the source tree is built in) and refuses a default run, until
// ORV_SHARE_DIR names one.
TEST_F(Help, ProgramFindsShareThroughItsOwnLocation)
{
    const fs::path program = buildDir() / "runner" / "orv-run";
    if (!fs::exists(program)) GTEST_SKIP() << "orv-run is not built";
    orv::test::TempDirs dirs;
    Result r = spawn(program, {"--help"}, dirs.root());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("bundled directory   " + (buildDir() / "share").string()),
              std::string::npos)
        << r.out;

    const fs::path lone = dirs.root() / "bin" / "orv-run";
    fs::create_directories(lone.parent_path());
    fs::copy_file(program, lone);
    r = spawn(lone, {"--help"}, dirs.root());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("bundled directory   none found"), std::string::npos) << r.out;
    const fs::path params = fs::path(ORV_SHARE_DIR) / "params" / "default.par";
    r = spawn(lone, {params.string()}, dirs.root());
    EXPECT_EQ(r.status, host::runner::exitFailure);
    EXPECT_NE(r.err.find("no bundled directory to fill a run directory from"), std::string::npos)
        << r.err;
    EXPECT_EQ(r.err.find("run directory /"), std::string::npos) << r.err;  // none was made

    // A run plays the sequence, whose chirp the generator makes: the copy is given both.
    ScopedEnv share("ORV_SHARE_DIR", ORV_SHARE_DIR);
    ScopedEnv tools("ORV_TOOLDIR", (buildDir() / "generator").string());
    r = spawn(lone, {params.string()}, dirs.root());
    EXPECT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(r.err.rfind("orv-run: run directory ", 0), 0u) << r.err;
    fs::remove_all(r.err.substr(23, r.err.find('\n') - 23));
}

}  // namespace
