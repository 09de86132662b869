// orv-run as a program on what it is handed from outside before anything runs: one run at a time
// per user directory (its lock file, a second run, a lock file that cannot be had), a read-only
// user directory, and the directories from the environment (an ORV_SHARE_DIR that names no
// bundled directory, a TMPDIR whose path holds a control byte).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <linux/capability.h>

#include <algorithm>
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
    return orv::test::builtFile("runner/orv-run");
}

// Every entry below a directory with its type and size, in order: what a refused run must
// leave as it was.
std::vector<std::string> listing(const fs::path& dir)
{
    std::vector<std::string> entries;
    for (const auto& e : fs::recursive_directory_iterator(dir)) {
        const fs::file_status st = e.symlink_status();
        std::string line = e.path().lexically_relative(dir).string() + " " +
                           std::to_string(static_cast<int>(st.type()));
        if (fs::is_regular_file(st)) line += " " + std::to_string(fs::file_size(e.path()));
        entries.push_back(line);
    }
    std::sort(entries.begin(), entries.end());
    return entries;
}

class UserDirectory : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!fs::exists(program())) GTEST_SKIP() << "orv-run is not built";
        dirs_ = std::make_unique<orv::test::TempDirs>();
    }

    // A fresh copy of the bundled user directory.
    fs::path copyOfUser(const std::string& name) const
    {
        const fs::path user = dirs_->root() / name;
        fs::copy(fs::path(ORV_SHARE_DIR) / "user", user, fs::copy_options::recursive);
        return user;
    }

    struct Child {
        pid_t pid = -1;
        fs::path errFile;
    };
    // Starts orv-run with `args`, standard output on `outFd` (/dev/null when -1), standard error
    // into a file, TMPDIR under the test's directory and `extraEnv` added. `beforeExec` runs in
    // the child between fork and exec (only async-signal-safe calls); it ends the child with
    // status 77 when it cannot do its part.
    Child start(const std::vector<std::string>& args, const std::string& name, int outFd = -1,
                const std::vector<std::string>& extraEnv = {}, bool (*beforeExec)() = nullptr)
    {
        Child c;
        c.errFile = dirs_->root() / (name + ".err");
        std::vector<std::string> words = {program().string()};
        words.insert(words.end(), args.begin(), args.end());
        // The first of a name wins: the test's own, then the TMPDIR under the test's directory,
        // then the test's environment.
        std::vector<std::string> env = extraEnv;
        const auto add = [&env](const std::string& word) {
            const std::string key = word.substr(0, word.find('=') + 1);
            if (std::none_of(env.begin(), env.end(),
                             [&](const std::string& x) { return x.rfind(key, 0) == 0; }))
                env.push_back(word);
        };
        add("TMPDIR=" + dirs_->root().string());
        for (char** e = environ; *e; ++e) add(*e);
        std::vector<char*> argv, envp;
        for (std::string& w : words) argv.push_back(w.data());
        argv.push_back(nullptr);
        for (std::string& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        const int err = ::open(c.errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        EXPECT_GE(err, 0);
        EXPECT_GE(null, 0);
        c.pid = ::fork();
        if (c.pid == 0) {
            if (::dup2(outFd >= 0 ? outFd : null, 1) < 0 || ::dup2(err, 2) < 0) ::_exit(126);
            if (beforeExec && !beforeExec()) ::_exit(77);
            ::execve(argv[0], argv.data(), envp.data());
            ::_exit(127);
        }
        ::close(err);
        ::close(null);
        EXPECT_GT(c.pid, 0);
        return c;
    }

    struct Result {
        int status = -1;
        std::string err;
    };
    static Result finish(const Child& c)
    {
        Result r;
        int status = 0;
        EXPECT_EQ(::waitpid(c.pid, &status, 0), c.pid);
        r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        r.err = orv::test::readFile(c.errFile);
        return r;
    }
    Result run(const std::vector<std::string>& args, const std::string& name,
               const std::vector<std::string>& extraEnv = {}, bool (*beforeExec)() = nullptr)
    {
        return finish(start(args, name, -1, extraEnv, beforeExec));
    }

    static std::vector<std::string> dirArgs(const fs::path& user, const fs::path& out)
    {
        return {"--userdir",
                user.string(),
                "--systemdir",
                std::string(ORV_SHARE_DIR) + "/system",
                "--out",
                out.string(),
                std::string(ORV_SHARE_DIR) + "/params/default.par"};
    }

    std::unique_ptr<orv::test::TempDirs> dirs_;
};

std::string replaced(std::string text, const std::string& from, const std::string& to)
{
    for (std::size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// Two runs at once on one user directory: the second is refused at once, naming the first by its
// process id, while the first (held on a full pipe, so it is surely running) goes on to its end;
// the lock file stays with the first run's id.
TEST_F(UserDirectory, ASecondRunOnTheSameUserDirectoryIsRefusedAtOnce)
{
    const fs::path user = copyOfUser("user");
    int pipeFds[2];
    ASSERT_EQ(::pipe2(pipeFds, O_CLOEXEC), 0);
    const int capacity = ::fcntl(pipeFds[0], F_SETPIPE_SZ, 4096);
    ASSERT_GT(capacity, 0);
    // An arrayed set whose stream is larger than twice the pipe holds: the first run cannot end
    // before the test reads it.
    std::string set = orv::test::readFile(fs::path(ORV_SHARE_DIR) / "params" / "arrayed.par");
    std::string values;
    for (int k = 0; k < 3 + 2 * capacity / 4000; ++k) values += k % 2 ? " 0.2" : " 0.1";
    set = replaced(set, "tr          0.1 0.2 0.3", "tr         " + values);
    const fs::path setFile = dirs_->root() / "long.par";
    orv::test::writeFile(setFile, set);
    std::vector<std::string> firstArgs = {"--userdir", user.string(), "--systemdir",
                                          std::string(ORV_SHARE_DIR) + "/system", setFile.string()};

    const Child first = start(firstArgs, "first", pipeFds[1]);
    ::close(pipeFds[1]);
    // Its first statement means it holds the lock: it is taken before any stream is written.
    pollfd readable{pipeFds[0], POLLIN, 0};
    ASSERT_EQ(::poll(&readable, 1, -1), 1);

    const fs::path out = dirs_->root() / "second-out";
    const Result second = run(dirArgs(user, out), "second");
    EXPECT_EQ(second.status, 2);
    EXPECT_EQ(second.err, "orv-run: user directory '" + user.string() + "' is in use by process " +
                              std::to_string(first.pid) + " (" + user.string() + "/.orv-lock)\n");
    EXPECT_FALSE(fs::exists(out));  // refused before its stream files were made

    std::string stream;
    char buffer[4096];
    for (ssize_t n; (n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;) stream.append(buffer, n);
    ::close(pipeFds[0]);
    const Result firstResult = finish(first);
    EXPECT_EQ(firstResult.status, 0) << firstResult.err;
    EXPECT_GT(stream.size(), static_cast<std::size_t>(2 * capacity));
    EXPECT_EQ(orv::test::readFile(user / ".orv-lock"), std::to_string(first.pid) + "\n");

    // Once the first run has ended, the directory is free again.
    const Result third = run(dirArgs(user, dirs_->root() / "third-out"), "third");
    EXPECT_EQ(third.status, 0) << third.err;
}

// A lock file another process holds, a link or a FIFO planted as the lock file: refused with
// status 2 at once, naming the file, before anything is written (the user directory, the file a
// link names and the output directory are left as they were).
TEST_F(UserDirectory, ALockThatCannotBeHadIsRefusedNamingTheFile)
{
    const fs::path victim = dirs_->root() / "victim.txt";
    struct Held {
        int fd = -1;
        ~Held()
        {
            if (fd >= 0) ::close(fd);
        }
    };
    // clang-format off
    const struct {
        const char* what;
        std::function<void(const fs::path& lock, Held& held)> plant;
        std::string message;  // after "orv-run: "; {U} is the user directory
    } cases[] = {
        {.what = "held by this process, its id written",
         .plant = [](const fs::path& lock, Held& held) {
             held.fd = ::open(lock.c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0644);
             ASSERT_EQ(::flock(held.fd, LOCK_EX | LOCK_NB), 0);
             const std::string id = std::to_string(::getpid()) + "\n";
             ASSERT_EQ(::write(held.fd, id.data(), id.size()), static_cast<ssize_t>(id.size()));
         },
         .message = "user directory '{U}' is in use by process " + std::to_string(::getpid()) +
                    " ({U}/.orv-lock)"},
        {.what = "held, no id written yet",
         .plant = [](const fs::path& lock, Held& held) {
             held.fd = ::open(lock.c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0644);
             ASSERT_EQ(::flock(held.fd, LOCK_EX | LOCK_NB), 0);
         },
         .message = "user directory '{U}' is in use by another process ({U}/.orv-lock)"},
        {.what = "a link to a file",
         .plant = [&victim](const fs::path& lock, Held&) { fs::create_symlink(victim, lock); },
         .message = "the lock file '{U}/.orv-lock' is a link: a run locks a file of its own, never "
                    "through a link"},
        {.what = "a dangling link",
         .plant = [&victim](const fs::path& lock, Held&) {
             fs::create_symlink(victim.string() + "-no", lock);
         },
         .message = "the lock file '{U}/.orv-lock' is a link: a run locks a file of its own, never "
                    "through a link"},
        {.what = "a FIFO",
         .plant = [](const fs::path& lock, Held&) { ASSERT_EQ(::mkfifo(lock.c_str(), 0600), 0); },
         .message = "the lock file '{U}/.orv-lock' is not a regular file"},
    };
    // clang-format on
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string name = "case" + std::to_string(++n);
        orv::test::writeFile(victim, "keep me\n");
        const fs::path user = copyOfUser(name + "-user"), out = dirs_->root() / (name + "-out");
        Held held;
        c.plant(user / ".orv-lock", held);
        const std::vector<std::string> before = listing(user);
        const Result r = run(dirArgs(user, out), name);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err, "orv-run: " + replaced(c.message, "{U}", user.string()) + "\n");
        EXPECT_EQ(listing(user), before);
        EXPECT_FALSE(fs::exists(out));
        EXPECT_EQ(orv::test::readFile(victim), "keep me\n");
        EXPECT_FALSE(fs::exists(victim.string() + "-no"));
    }
}

// Makes the permission bits bind the child even when the tests run as root: an exec keeps no
// capability left out of the bounding set, so without CAP_DAC_OVERRIDE a directory without
// write permission stays read-only for it.
bool withoutOverridingPermissions()
{
    if (::geteuid() != 0) return true;
    return ::prctl(PR_CAPBSET_DROP, CAP_DAC_OVERRIDE, 0, 0, 0) == 0;
}

// A read-only user directory: the run is refused with status 2 naming the lock file it could not
// create and the reason, before a shape file, table or stream file is begun. A read-only
// shapelib/ under a writable one: the run ends at its first shape file (status 1), the warning
// naming the file and the reason in messages.txt, to which the closing line points, and no
// temporary file is left. A read-only output directory: status 4 naming the stream file and the
// reason, no stream file begun.
TEST_F(UserDirectory, ReadOnlyUserDirectoriesEndTheRunNamingTheFileAndTheReason)
{
    // clang-format off
    const struct {
        const char* what;
        const char* readOnly;  // {U} the user directory, {O} the output directory
        int status;
        std::string err;       // the end of standard error; {U} the user directory, {O} --out
        std::string message;   // a line of messages.txt ("" when no stream file is made)
    } cases[] = {
        {.what = "the user directory", .readOnly = "{U}", .status = 2,
         .err = "orv-run: the lock file '{U}/.orv-lock' cannot be created: Permission denied\n",
         .message = ""},
        {.what = "its shapelib/", .readOnly = "{U}/shapelib", .status = 1,
         .err = "orv-run: the run of array element 1 of 1 was aborted (warnings in "
                "{O}/messages.txt)\n",
         .message = "warn_message: Gradient shape file \"{U}/shapelib/jHAXOper1.GRD\" cannot be "
                    "opened: Permission denied\n"},
        {.what = "the output directory", .readOnly = "{O}", .status = 4,
         .err = "orv-run: cannot create '{O}/statements.txt' for writing: Permission denied\n",
         .message = ""},
    };
    // clang-format on
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string name = "read-only" + std::to_string(++n);
        const fs::path user = copyOfUser(name), out = dirs_->root() / (name + "-out");
        const fs::path readOnly =
            replaced(replaced(c.readOnly, "{U}", user.string()), "{O}", out.string());
        fs::create_directories(readOnly);
        const std::vector<std::string> before = listing(readOnly);
        fs::permissions(readOnly, fs::perms::owner_read | fs::perms::owner_exec);
        const Result r = run(dirArgs(user, out), name, {}, withoutOverridingPermissions);
        fs::permissions(readOnly, fs::perms::owner_all);
        if (r.status == 77) GTEST_SKIP() << "cannot drop CAP_DAC_OVERRIDE for the run";
        EXPECT_EQ(r.status, c.status) << r.err;
        const std::string err =
            replaced(replaced(c.err, "{U}", user.string()), "{O}", out.string());
        ASSERT_GE(r.err.size(), err.size()) << r.err;
        EXPECT_EQ(r.err.substr(r.err.size() - err.size()), err) << r.err;
        EXPECT_EQ(listing(readOnly), before);
        if (c.message.empty())
            EXPECT_TRUE(!fs::exists(out) || fs::is_empty(out));
        else
            EXPECT_NE(orv::test::readFile(out / "messages.txt")
                          .find(replaced(c.message, "{U}", user.string())),
                      std::string::npos)
                << orv::test::readFile(out / "messages.txt");
    }
}

// An ORV_SHARE_DIR is held to what a bundled directory beside the program must be (user/ and
// system/ in it): when a run directory is to be filled from it and it is not one, the run is
// refused with status 2 naming the variable and the path, and no run directory is made. A run
// given both directories fills nothing from it.
TEST_F(UserDirectory, ShareDirectoryFromTheEnvironmentMustBeABundledOne)
{
    const fs::path half = dirs_->root() / "half", missing = dirs_->root() / "missing";
    fs::create_directories(half / "user");
    const std::string set = std::string(ORV_SHARE_DIR) + "/params/default.par";
    // clang-format off
    const struct {
        const char* what;
        fs::path share;
        std::vector<std::string> args;
        int status;
    } cases[] = {
        {.what = "a missing directory, no directories given", .share = missing, .args = {set},
         .status = 2},
        {.what = "no system/ in it, no directories given", .share = half, .args = {set},
         .status = 2},
        {.what = "no system/ in it, the user directory given", .share = half,
         .args = {"--userdir", copyOfUser("given").string(), set}, .status = 2},
        {.what = "a missing directory, both directories given", .share = missing,
         .args = {"--userdir", copyOfUser("both").string(), "--systemdir",
                  std::string(ORV_SHARE_DIR) + "/system", set},
         .status = 0},
    };
    // clang-format on
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Result r =
            run(c.args, "share" + std::to_string(++n), {"ORV_SHARE_DIR=" + c.share.string()});
        EXPECT_EQ(r.status, c.status) << r.err;
        if (c.status == 2)
            EXPECT_EQ(r.err, "orv-run: the environment variable ORV_SHARE_DIR names '" +
                                 c.share.string() +
                                 "', which is no bundled directory (it holds no user/ and "
                                 "system/)\n");
        else
            EXPECT_EQ(r.err, "");
        for (const auto& e : fs::directory_iterator(dirs_->root()))
            EXPECT_NE(e.path().filename().string().rfind("orv-run-", 0), 0u) << e.path();
    }
}

// A fresh run directory's path is written into the files the run makes, as the options' paths
// are: a temporary directory whose path holds a control byte is refused, and nothing is made.
TEST_F(UserDirectory, ATemporaryDirectoryWithAControlByteIsRefused)
{
    const fs::path temporary = dirs_->root() / "t\nmp";
    fs::create_directories(temporary);
    const Result r = run({std::string(ORV_SHARE_DIR) + "/params/default.par"}, "tmpdir",
                         {"TMPDIR=" + temporary.string()});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "orv-run: the temporary directory '" + dirs_->root().string() +
                         "/t\\nmp' holds a control byte (below 0x20 or 0x7f): set TMPDIR to "
                         "another\n");
    EXPECT_TRUE(fs::is_empty(temporary));
}

}  // namespace
