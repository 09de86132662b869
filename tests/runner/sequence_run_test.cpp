// orv-run as a program on the bundled parameter sets, in each build: it exits 0 with the run
// directory named, writes every stream and the command lines exactly as the sequence's golden
// files hold them, and ends each stream with the loop check and the experiment time.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "support.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

fs::path program()
{
    const char* bin = std::getenv("ORV_BIN_DIR");
    return fs::path(bin && *bin ? bin : ORV_BINARY_DIR) / "runner" / "orv-run";
}

class SequenceRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!fs::exists(program())) GTEST_SKIP() << "orv-run is not built";
        dirs_ = std::make_unique<orv::test::TempDirs>();
    }

    struct Result {
        int status = -1;
        std::string err;
        fs::path out;
    };
    // Runs orv-run on share/params/<set> in a build, with the streams in <root>/<out>/ and the
    // default run directory under <root> (TMPDIR).
    // `extraEnv` is added to the environment; `extraFd`, when not -1, is a descriptor the runner
    // inherits from its parent (open on /dev/null); `userdir`, when given, is the run's user
    // directory; a `set` with a '/' is a path, else one of share/params.
    Result run(const std::string& set, const std::string& build, const std::string& outName,
               const std::vector<std::string>& extraEnv = {}, int extraFd = -1,
               const std::string& userdir = "")
    {
        Result r;
        r.out = dirs_->root() / outName;
        const fs::path errFile = dirs_->root() / (outName + ".err");
        std::vector<std::string> args = {program().string(), "--build", build, "--out",
                                         r.out.string()};
        if (!userdir.empty()) args.insert(args.end(), {"--userdir", userdir});
        args.push_back(set.find('/') != std::string::npos
                           ? set
                           : std::string(ORV_SHARE_DIR) + "/params/" + set);
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        std::vector<std::string> env = {"TMPDIR=" + dirs_->root().string()};
        env.insert(env.end(), extraEnv.begin(), extraEnv.end());
        for (char** e = environ; *e; ++e)
            if (std::string(*e).rfind("TMPDIR=", 0) != 0) env.emplace_back(*e);
        std::vector<char*> envp;
        for (std::string& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        if (extraFd >= 0)
            posix_spawn_file_actions_addopen(&actions, extraFd, "/dev/null", O_RDONLY, 0);
        pid_t pid = 0;
        const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        EXPECT_EQ(spawned, 0);
        if (spawned != 0) return r;
        int status = 0;
        EXPECT_EQ(waitpid(pid, &status, 0), pid);
        r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        r.err = orv::test::readFile(errFile);
        return r;
    }

    std::unique_ptr<orv::test::TempDirs> dirs_;
};

std::string lastLines(const std::string& text, int n)
{
    std::size_t pos = text.size();
    for (int i = 0; i <= n && pos > 0; ++i) pos = text.rfind('\n', pos - 1);
    return pos == std::string::npos ? text : text.substr(pos + 1);
}

// The run directory's user and system directories as the goldens name them.
std::string maskRunDirectory(std::string text, const std::string& runDir)
{
    for (const auto& [path, mask] :
         {std::pair{runDir + "/user", "<userdir>"}, std::pair{runDir + "/system", "<systemdir>"}}) {
        for (std::size_t at = text.find(path); at != std::string::npos;
             at = text.find(path, at + std::string(mask).size()))
            text.replace(at, path.size(), mask);
    }
    return text;
}

TEST_F(SequenceRun, BundledSetsRunInEveryBuild)
{
    const fs::path golden = fs::path(ORV_TEST_SOURCE_DIR) / "sequence" / "golden";
    struct Build {
        const char* name;
        const char* stream;
    };
    const Build builds[] = {
        {"acquisition", "statements.txt"}, {"display", "display.txt"}, {"timing", "timing.txt"}};
    for (const char* set : {"default", "diffusion", "arrayed"}) {
        for (const Build& b : builds) {
            SCOPED_TRACE(std::string(set) + " " + b.name);
            const Result r = run(std::string(set) + ".par", b.name, std::string(set) + b.name);
            ASSERT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(r.err.rfind("orv-run: run directory ", 0), 0u) << r.err;
            EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
            EXPECT_EQ(orv::test::readFile(r.out / "messages.txt"), "");
            const std::string stream = orv::test::readFile(r.out / b.stream);
            EXPECT_EQ(lastLines(stream, 2).rfind("loop_check()\ng_setExpTime(", 0), 0u);
            // Every stream of every set, and the written-back lines of the display runs, as
            // the goldens hold them with the run directory masked.
            const std::string stem = std::string(set) + "_";
            const std::string runDir = r.err.substr(23, r.err.size() - 24);
            EXPECT_EQ(maskRunDirectory(stream, runDir),
                      orv::test::readFile(golden / (stem + b.stream)));
            if (std::string(b.name) == "display") {
                EXPECT_EQ(maskRunDirectory(orv::test::readFile(r.out / "commands.txt"), runDir),
                          orv::test::readFile(golden / (stem + "commands.txt")));
            }
        }
    }
}

// A bundled set with its lines replaced: each key is a whole line of the set (its name and
// value as written there).
std::string changedSet(const std::string& set,
                       const std::vector<std::pair<std::string, std::string>>& lines)
{
    std::string text = orv::test::readFile(fs::path(ORV_SHARE_DIR) / "params" / set);
    for (const auto& [from, to] : lines) {
        const std::size_t at = text.find("\n" + from + "\n");
        EXPECT_NE(at, std::string::npos) << from;
        if (at != std::string::npos) text.replace(at + 1, from.size(), to);
    }
    return text;
}

// A misspelt parameter is named at the end of the run, a failed one too, while the parameter it
// meant takes its default: `tee` leaves te to the minimum (the default set's stream, byte for
// byte), or to the refusal of a te below it; `nvv` leaves nv at 0. The bundled sets with every
// module switched on name none: the modules' own parameters are the program's, read or not.
TEST_F(SequenceRun, AMisspeltParameterIsNamedAtTheEndOfTheRun)
{
    const std::string tee =
        "orv-run: the set's 'tee' is read by no part of the program (misspelt?)\n";
    const std::vector<std::pair<std::string, std::string>> modulesOn = {
        {"ws          \"n\"", "ws \"y\""},  {"fsat        \"n\"", "fsat \"y\""},
        {"mt          \"n\"", "mt \"y\""},  {"sat         \"n\"", "sat \"y\""},
        {"tag         \"n\"", "tag \"y\""}, {"ir          \"n\"", "ir \"y\""}};
    const struct {
        const char* what;
        std::string set;
        int status;
        std::string err;  // what standard error holds after the run directory ("" nothing)
    } cases[] = {
        {"tee for te", changedSet("default.par", {{"te          0.06", "tee 0.06"}}), 0, tee},
        {"tee for te, minte n",
         changedSet("default.par",
                    {{"te          0.06", "tee 0.06"}, {"minte       \"y\"", "minte \"n\""}}),
         1, "ERROR orvspen: te is too short, minimum is 54.548000ms\n" + tee},
        // Arrayed under the misspelt name: two elements of the same run, and the name is not read
        // by being listed in "array" (its expansion asks only how many values it has).
        {"tee arrayed",
         changedSet("default.par", {{"array       \"\"", "array \"tee\"\ntee 0.05 0.06"}}), 0, tee},
        {"nvv for nv", changedSet("default.par", {{"nv          64", "nvv 64"}}), 1,
         "ERROR orvspen: nv must be >= 2 (0)\n"
         "orv-run: the set's 'nvv' is read by no part of the program (misspelt?)\n"},
        {"default, every module on", changedSet("default.par", modulesOn), 0, ""},
        {"diffusion, every module on", changedSet("diffusion.par", modulesOn), 0, ""},
        // Its shortest tr is too short for the modules: the failed run names none either.
        {"arrayed, every module on", changedSet("arrayed.par", modulesOn), 1, ""},
    };
    // The stream a run wrote, its run directory masked.
    const auto stream = [](const Result& r) {
        const std::string runDir = r.err.substr(23, r.err.find('\n') - 23);
        return maskRunDirectory(orv::test::readFile(r.out / "statements.txt"), runDir);
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string name = "misspelt" + std::to_string(++n);
        const fs::path setFile = dirs_->root() / (name + ".par");
        orv::test::writeFile(setFile, c.set);
        const Result r = run(setFile.string(), "acquisition", name);
        EXPECT_EQ(r.status, c.status) << r.err;
        ASSERT_EQ(r.err.rfind("orv-run: run directory ", 0), 0u) << r.err;
        const std::string after = r.err.substr(r.err.find('\n') + 1);
        if (c.status == 0) {
            EXPECT_EQ(after, c.err);
        } else if (c.err.empty()) {
            EXPECT_EQ(after.find("misspelt?"), std::string::npos) << after;
        } else {
            // The warning stands before the closing line.
            const std::string closing =
                "orv-run: the run of array element 1 of 1 was aborted (warnings in ";
            EXPECT_EQ(after.substr(0, c.err.size()), c.err);
            EXPECT_EQ(after.substr(c.err.size()).rfind(closing, 0), 0u) << after;
        }
        // With --out the warning stands in messages.txt too.
        const std::string messages = orv::test::readFile(r.out / "messages.txt");
        EXPECT_EQ(messages.find("misspelt?") != std::string::npos,
                  c.err.find("misspelt?") != std::string::npos)
            << messages;
        if (n == 1) {
            // The run without te played the default set's stream.
            const Result d = run("default.par", "acquisition", "misspelt-default");
            EXPECT_EQ(stream(r), stream(d));
        }
    }
}

// A tool started by the host sees its three standard streams and nothing else: not the capture
// file, not the runner's stream files, not a descriptor the runner inherited from its parent.
TEST_F(SequenceRun, TheGeneratorSeesOnlyItsStandardStreams)
{
    const Result r = run("default.par", "acquisition", "fds",
                         {std::string("ORV_TOOLDIR=") + ORV_FD_PROBE_DIR}, 7);
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find("Chirp generator Rudo failed (exit status 1): Rudo: descriptors 0 1 2\n"),
              std::string::npos)
        << r.err;
}

// Every byte of the run's streams and its standard error is printable or a line break.
void expectNoRawControlBytes(const std::string& what, const std::string& text)
{
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (c != '\n' && (u < 0x20 || u >= 0x7f)) {
            ADD_FAILURE() << what << " holds the raw byte " << static_cast<int>(u);
            return;
        }
    }
}

// What a planted FIFO or a link to a device would have hung or filled, as orv-run meets it: the
// run ends at once with status 1 and a message naming the file, leaves no half-written file, and
// no control byte of a name reaches the output raw.
TEST_F(SequenceRun, PlantedFifosDevicesAndControlBytesEndTheRunNamingTheFile)
{
    const fs::path share = ORV_SHARE_DIR;
    const std::string defaults = orv::test::readFile(share / "params" / "default.par");
    struct Case {
        const char* what;
        std::string p1pat;                           // the set's p1pat
        std::function<void(const fs::path&)> plant;  // into the user directory
        std::string message;                         // a line of standard error or of messages.txt
    };
    // clang-format off
    const Case cases[] = {
        {.what = "a FIFO as the chirp template", .p1pat = "sinc",
         .plant = [](const fs::path& u) {
             ASSERT_EQ(::mkfifo((u / "wavelib/decoupling/WURST180").c_str(), 0600), 0);
         },
         .message = "Chirp template {U}/wavelib/decoupling/WURST180 is not a regular file (a FIFO, "
                    "a device or a socket)"},
        {.what = "a link to /dev/zero as the chirp template", .p1pat = "sinc",
         .plant = [](const fs::path& u) {
             fs::create_symlink("/dev/zero", u / "wavelib/decoupling/WURST180");
         },
         .message = "Chirp template {U}/wavelib/decoupling/WURST180 is not a regular file (a FIFO, "
                    "a device or a socket)"},
        {.what = "a FIFO under a shape name", .p1pat = "planted",
         .plant = [](const fs::path& u) {
             ASSERT_EQ(::mkfifo((u / "shapelib/planted.RF").c_str(), 0600), 0);
         },
         .message = "ERROR: Can not find RF shape 'planted.RF'"},
        {.what = "the bundled sinc's header without a sample line", .p1pat = "sinc",
         .plant = [](const fs::path& u) {
             std::string header;
             for (const std::string& line : orv::test::splitLines(orv::test::readFile(
                      fs::path(ORV_SHARE_DIR) / "system/shapelib/sinc.RF")))
                 if (line.rfind('#', 0) == 0) header += line + "\n";
             orv::test::writeFile(u / "shapelib/sinc.RF", header);
         },
         .message = "RF shape file {U}/shapelib/sinc.RF holds no sample line: it has nothing to "
                    "play"},
        {.what = "control bytes in a shape name", .p1pat = "a\x1b[2Jb\x07",
         .plant = [](const fs::path&) {},
         .message = "ERROR: Can not find RF shape 'a\\x1b[2Jb\\x07.RF'"},
    };
    // clang-format on
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string name = "planted" + std::to_string(++n);
        const fs::path user = dirs_->root() / (name + "-user");
        fs::copy(share / "user", user, fs::copy_options::recursive);
        fs::create_directories(user / "shapelib");
        fs::create_directories(user / "tablib");
        fs::remove(user / "wavelib/decoupling/WURST180");
        orv::test::writeFile(user / "wavelib/decoupling/WURST180",
                             orv::test::readFile(share / "user/wavelib/decoupling/WURST180"));
        if (std::string(c.what).find("template") != std::string::npos)
            fs::remove(user / "wavelib/decoupling/WURST180");
        c.plant(user);
        std::string set = defaults;
        const std::string bundled = "p1pat       \"sinc\"";
        const std::size_t at = set.find(bundled);
        ASSERT_NE(at, std::string::npos);
        set.replace(at, bundled.size(), "p1pat \"" + c.p1pat + "\"");
        const fs::path setFile = dirs_->root() / (name + ".par");
        orv::test::writeFile(setFile, set);

        const Result r = run(setFile.string(), "acquisition", name, {}, -1, user.string());
        EXPECT_EQ(r.status, 1) << r.err;
        std::string expected = c.message;
        if (const std::size_t u = expected.find("{U}"); u != std::string::npos)
            expected.replace(u, 3, user.string());
        // The run's end on standard error, or the abort there with its reason among
        // the run's messages.
        const std::string messages = orv::test::readFile(r.out / "messages.txt");
        EXPECT_NE((r.err + messages).find(expected + "\n"), std::string::npos) << r.err << messages;
        expectNoRawControlBytes("standard error", r.err);
        for (const char* stream : {"statements.txt", "commands.txt", "messages.txt"})
            expectNoRawControlBytes(stream, orv::test::readFile(r.out / stream));
        // Nothing half-written: no temporary file is left beside the files the run wrote.
        for (const auto& e : fs::recursive_directory_iterator(user))
            EXPECT_EQ(e.path().filename().string().find(".orv-tmp"), std::string::npos) << e.path();
        EXPECT_FALSE(fs::exists(user / "wavelib/decoupling/WURST180tmp") &&
                     std::string(c.what).find("template") != std::string::npos);
    }
}

}  // namespace
