// What the opener keeps of the files the run has read: a file that has not changed since is
// answered from what was read, without an open; one changed, cut, removed or replaced between
// elements (its size and modification time kept too) is read again, as is one the times cannot
// vouch for; a comparison looks at the file's identity first, then at its bytes; the memory
// kept is bounded; and the digest it compares by.
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "host/internal.h"
#include "host/standin.h"
#include "support/processes.h"
#include "support/support.h"

namespace orv::test {
namespace {

namespace fs = std::filesystem;

// The clock the opener judges change times against, for the tests: a file read "late" (a second
// after the clock says now) is long unchanged; one read "at its change" was changed within the
// clock's step of the read.
timespec g_clockAt{};
bool g_clockSet = false;
timespec testClock(const std::string&)
{
    if (g_clockSet) return g_clockAt;
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
    now.tv_sec += 1;
    return now;
}

// Where the files lie: the file memory's rule depends on the file system (its times, its
// identity), so its cases run where the temporary directory lies and on a tmpfs.
enum class Where { TemporaryDirectory, Tmpfs };

class KeptFiles : public DirsTest, public ::testing::WithParamInterface<Where> {
protected:
    void SetUp() override
    {
        DirsTest::SetUp();
        host::detail::fileClockHook = testClock;
        g_clockSet = false;
        if (GetParam() == Where::Tmpfs) {
            struct statfs shm {};
            if (::statfs("/dev/shm", &shm) != 0 ||
                static_cast<unsigned long>(shm.f_type) != TMPFS_MAGIC)
                GTEST_SKIP() << "no tmpfs to be had: /dev/shm is missing or not a tmpfs here";
            std::string pattern = "/dev/shm/orv-test-XXXXXX";
            if (!::mkdtemp(pattern.data()))
                GTEST_SKIP() << "no directory can be made on the tmpfs /dev/shm ("
                             << std::strerror(errno) << ")";
            tmpfs_ = pattern;
        }
        struct statfs where {};
        ASSERT_EQ(::statfs(root().c_str(), &where), 0);
        if (GetParam() == Where::Tmpfs) {
            ASSERT_EQ(static_cast<unsigned long>(where.f_type), TMPFS_MAGIC);
        }
    }
    void TearDown() override
    {
        host::detail::fileClockHook = nullptr;
        host::detail::fileMountHook = nullptr;
        std::error_code error;
        if (!tmpfs_.empty()) fs::remove_all(tmpfs_, error);
        DirsTest::TearDown();
    }
    fs::path root() const { return tmpfs_.empty() ? dirs().root() : tmpfs_; }
    std::string at(const std::string& name) const { return (root() / name).string(); }
    // The clock stands at the change time of `path`: the next read of it is within the step.
    static void readAtItsChange(const std::string& path)
    {
        struct stat st {};
        ASSERT_EQ(::stat(path.c_str(), &st), 0);
        g_clockAt = st.st_ctim;
        g_clockSet = true;
    }
    // What the opener hands back for `path`, read whole ("<refused: why>" when refused), and the
    // files it opened for it.
    struct Read {
        std::string text;
        std::uint64_t opened;
        std::uint64_t version;
    };
    static Read read(const std::string& path, bool followLink = true)
    {
        const std::uint64_t before = host::inputsOpened();
        host::Input in = host::openInput(path, host::InputKind::Shape, followLink);
        Read r{"", 0, in.version};
        if (!in.file) {
            r.text = "<refused: " + in.why + ">";
        } else {
            char buffer[256];
            for (std::size_t n = 0; (n = std::fread(buffer, 1, sizeof buffer, in.file.get())) > 0;)
                r.text.append(buffer, n);
        }
        r.opened = host::inputsOpened() - before;
        return r;
    }

private:
    fs::path tmpfs_;  // the directory made on the tmpfs, for its rows
};

INSTANTIATE_TEST_SUITE_P(FileSystems, KeptFiles,
                         ::testing::Values(Where::TemporaryDirectory, Where::Tmpfs),
                         [](const ::testing::TestParamInfo<Where>& row) {
                             return row.param == Where::Tmpfs ? "Tmpfs" : "TemporaryDirectory";
                         });

// Each way a file may change between two elements, after a read that the clock vouches for:
// only the unchanged file is answered without an open; every change is read again, whatever it
// kept (a rewrite of the same size with its modification time put back shows in the change time,
// which no program can set).
TEST_P(KeptFiles, AChangedFileIsReadAgainAnUnchangedOneIsNot)
{
    const std::string A = "# shape A\n1 0 1\n", B = "# shape B\n2 0 1\n";
    ASSERT_EQ(A.size(), B.size());
    struct Case {
        const char* what;
        std::function<void(const std::string&)> change;
        std::string text;  // read in the next element
        std::uint64_t opened;
        bool followLink = true;
    };
    const auto rewriteInPlace = [&B](const std::string& p) {
        struct stat st {};
        ASSERT_EQ(::stat(p.c_str(), &st), 0);
        std::FILE* f = std::fopen(p.c_str(), "r+");
        ASSERT_NE(f, nullptr);
        std::fputs(B.c_str(), f);
        std::fclose(f);
        const timespec times[2] = {st.st_atim, st.st_mtim};
        ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), times, 0), 0);
    };
    const auto replaceByLink = [this, &B](const std::string& p) {
        writeFile(at("other"), B);
        fs::remove(p);
        fs::create_symlink(at("other"), p);
    };
    // clang-format off
    const Case cases[] = {
        {"unchanged", [](const std::string&) {}, A, 0},
        {"rewritten in place, its size and modification time kept", rewriteInPlace, B, 1},
        {"cut", [](const std::string& p) { fs::resize_file(p, 9); }, A.substr(0, 9), 1},
        {"removed", [](const std::string& p) { fs::remove(p); },
         "<refused: cannot be read (No such file or directory)>", 0},
        {"replaced by a new file of the same bytes", [this, &A](const std::string& p) {
             writeFile(at("new"), A);
             fs::rename(at("new"), p);
         }, A, 1},
        {"replaced by a link, followed", replaceByLink, B, 1},
        {"replaced by a link, not followed", replaceByLink,
         "<refused: cannot be read (Too many levels of symbolic links)>", 1, false},
        {"made unreadable", [](const std::string& p) { fs::permissions(p, fs::perms::none); },
         ::geteuid() == 0 ? A : "<refused: cannot be read (Permission denied)>", 1},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = at("shape.RF");
        fs::remove(at("other"));
        writeFile(path, A);
        host::beginElement(1);
        const Read first = read(path, c.followLink);
        ASSERT_EQ(first.text, A);
        EXPECT_EQ(first.opened, 1u);
        EXPECT_EQ(read(path, c.followLink).opened, 0u);  // within the element
        c.change(path);
        host::beginElement(2);
        const Read next = read(path, c.followLink);
        EXPECT_EQ(next.text, c.text);
        EXPECT_EQ(next.opened, c.opened);
        // The same bytes have the same version, read again or not.
        if (next.text == A) {
            EXPECT_EQ(next.version, first.version);
        } else if (next.text == B) {
            EXPECT_NE(next.version, first.version);
        }
        fs::remove(path);
    }
}

// A file read within the clock's step of its change (the chirp the generator has just written) may
// change again under the same stamp: it is read again at every open, within its element and in
// the next, so that a change is seen whatever the times say (a rewrite in place of the same size,
// a file made in its place), until a read finds it long after its change: then it is kept. No
// inotify instance vouches for it (the process holds none).
TEST_P(KeptFiles, AFileReadAtItsChangeIsReadAgainAtEveryOpen)
{
    const int instances = inotifyInstances();
    const std::string path = at("chirp.RF");
    writeFile(path, "# chirp 1\n");
    readAtItsChange(path);
    host::beginElement(1);
    const Read first = read(path);
    EXPECT_EQ(first.opened, 1u);
    const Read same = read(path);
    EXPECT_EQ(same.opened, 1u);
    EXPECT_EQ(same.version, first.version);  // the same bytes
    struct Change {
        const char* what;
        std::function<void()> change;
        std::string text;
    };
    const Change changes[] = {
        {"rewritten in place, its modification time put back",
         [&path] {
             struct stat st {};
             ASSERT_EQ(::stat(path.c_str(), &st), 0);
             writeFile(path, "# chirp 2\n");
             const timespec times[2] = {st.st_atim, st.st_mtim};
             ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
         },
         "# chirp 2\n"},
        {"removed and made again, as the generator does",
         [&path] {
             fs::remove(path);
             writeFile(path, "# chirp 3\n");
         },
         "# chirp 3\n"},
    };
    for (const Change& c : changes) {
        SCOPED_TRACE(c.what);
        c.change();
        readAtItsChange(path);
        const Read again = read(path);
        EXPECT_EQ(again.text, c.text);
        EXPECT_EQ(again.opened, 1u);
        EXPECT_EQ(read(path).opened, 1u);
    }

    host::beginElement(2);
    const Read next = read(path);
    EXPECT_EQ(next.text, "# chirp 3\n");
    EXPECT_EQ(next.opened, 1u);
    // Read again long after its change: kept for the elements after.
    g_clockSet = false;
    host::beginElement(3);
    const Read late = read(path);
    EXPECT_EQ(late.opened, 1u);
    EXPECT_EQ(late.version, next.version);  // the same bytes
    EXPECT_EQ(read(path).opened, 0u);
    host::beginElement(4);
    EXPECT_EQ(read(path).opened, 0u);
    EXPECT_EQ(inotifyInstances(), instances);
}

// The mount is part of a file's identity: a file system unmounted and mounted again (its image
// changed meanwhile) may report the same device, inode and times, but it is another mount, and
// what was read before is read again, or compared again, there.
TEST_P(KeptFiles, AFileOnAnotherMountIsReadAgain)
{
    const std::string path = at("pulsecal"), table = at("table");
    writeFile(path, "volume 22.5 90.0 50\n");
    writeFile(table, "1 2 3\n");
    host::beginElement(1);
    EXPECT_EQ(read(path).opened, 1u);
    EXPECT_TRUE(host::inputHolds(table, "1 2 3\n"));
    host::beginElement(2);
    EXPECT_EQ(read(path).opened, 0u);
    std::uint64_t before = host::inputsOpened();
    EXPECT_TRUE(host::inputHolds(table, "1 2 3\n"));
    EXPECT_EQ(host::inputsOpened() - before, 0u);

    host::detail::fileMountHook = [](std::uint64_t reported) { return reported + 1; };
    host::beginElement(3);
    const Read remounted = read(path);
    EXPECT_EQ(remounted.text, "volume 22.5 90.0 50\n");
    EXPECT_EQ(remounted.opened, 1u);
    before = host::inputsOpened();
    EXPECT_TRUE(host::inputHolds(table, "1 2 3\n"));
    EXPECT_EQ(host::inputsOpened() - before, 1u);
    // Kept again from that mount on.
    host::beginElement(4);
    EXPECT_EQ(read(path).opened, 0u);
}

// A comparison with the bytes a writer would leave: the identity first (no open for a file
// compared before and unchanged, nor for one of another size, a link or nothing), then the
// bytes.
TEST_P(KeptFiles, AComparisonLooksAtTheIdentityFirst)
{
    const std::string path = at("table");
    const std::string A = "1 2 3\n", B = "1 2 4\n";
    writeFile(path, A);
    const host::Digest a = host::digestOf(A), b = host::digestOf(B);
    struct Step {
        const char* what;
        std::function<void()> before;
        std::function<bool()> compare;
        bool holds;
        std::uint64_t opened;
    };
    // clang-format off
    const Step steps[] = {
        {"first", [] {}, [&] { return host::inputHolds(path, A); }, true, 1},
        {"again", [] {}, [&] { return host::inputHolds(path, A); }, true, 0},
        {"by digest", [] {}, [&] { return host::inputHoldsDigest(path, A.size(), a); }, true, 0},
        {"other bytes", [] {}, [&] { return host::inputHolds(path, B); }, false, 0},
        {"other digest", [] {}, [&] { return host::inputHoldsDigest(path, B.size(), b); },
         false, 0},
        {"another size", [] {}, [&] { return host::inputHolds(path, A + "x"); }, false, 0},
        {"rewritten", [&] { writeFile(path, B); }, [&] { return host::inputHolds(path, A); },
         false, 1},
        {"rewritten, its bytes", [] {}, [&] { return host::inputHolds(path, B); }, true, 1},
        {"by the digest of what was read", [] {},
         [&] { return host::inputHoldsDigest(path, B.size(), b); }, true, 0},
        {"a link to the same bytes", [&] {
             writeFile(at("target"), B);
             fs::remove(path);
             fs::create_symlink(at("target"), path);
         }, [&] { return host::inputHolds(path, B); }, false, 0},
        {"nothing", [&] { fs::remove(path); }, [&] { return host::inputHolds(path, B); },
         false, 0},
    };
    // clang-format on
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        s.before();
        host::beginElement(2);
        const std::uint64_t before = host::inputsOpened();
        EXPECT_EQ(s.compare(), s.holds);
        EXPECT_EQ(host::inputsOpened() - before, s.opened);
    }
}

// The run says when it replaced a file: what was read there is forgotten. And the reset forgets
// everything.
TEST_P(KeptFiles, AForgottenFileIsReadAgain)
{
    const std::string path = at("shape.RF");
    writeFile(path, "x\n");
    EXPECT_EQ(read(path).opened, 1u);
    EXPECT_EQ(read(path).opened, 0u);
    host::forgetInput(path);
    EXPECT_EQ(read(path).opened, 1u);
    host::resetHost();
    host::detail::fileClockHook = testClock;
    EXPECT_EQ(host::inputsOpened(), 0u);
    EXPECT_EQ(read(path).opened, 1u);
}

// The memory kept stays bounded: a file above 1 MiB is read at every open (as a stream of its
// own), and of many files the least lately read is read again.
TEST_P(KeptFiles, TheMemoryKeptIsBounded)
{
    const std::string large = at("large.RF");
    writeFile(large, std::string((1 << 20) + 1, '1'));
    EXPECT_EQ(read(large).opened, 1u);
    const Read again = read(large);
    EXPECT_EQ(again.opened, 1u);
    EXPECT_EQ(again.version, 0u);
    EXPECT_EQ(again.text.size(), (1u << 20) + 1);

    std::vector<std::string> paths;
    for (int i = 0; i < 40; ++i) {
        paths.push_back(at("s" + std::to_string(i) + ".RF"));
        writeFile(paths.back(), std::string(100000, static_cast<char>('a' + i % 26)));
        EXPECT_EQ(read(paths.back()).opened, 1u);
    }
    EXPECT_EQ(read(paths.back()).opened, 0u);
    EXPECT_EQ(read(paths.front()).opened, 1u);
}

// The digest: the same over pieces as over the whole, equal for equal bytes, different for any
// change of a byte or of the length (the lengths around its 16-byte blocks), and the known
// value of MurmurHash3 (x64, 128 bits, seed 0).
TEST(Digest, EqualBytesEqualDigestsAnyChangeAnother)
{
    const std::string fox = "The quick brown fox jumps over the lazy dog";
    const host::Digest known = host::digestOf(fox);
    EXPECT_EQ(known.low, 0xe34bbc7bbc071b6cULL);
    EXPECT_EQ(known.high, 0x7a433ca9c49a9347ULL);
    EXPECT_EQ(host::digestOf(""), (host::Digest{0, 0}));
    for (std::size_t cut = 0; cut <= fox.size(); ++cut) {
        for (std::size_t second = cut; second <= fox.size(); ++second) {
            host::Digester d;
            d.add(fox.data(), cut);
            d.add(fox.data() + cut, second - cut);
            d.add(fox.data() + second, fox.size() - second);
            ASSERT_EQ(d.digest(), known) << cut << " " << second;
        }
    }
    std::vector<host::Digest> seen;
    for (std::size_t n = 0; n <= 33; ++n) {
        const std::string bytes(n, '\0');
        seen.push_back(host::digestOf(bytes));
        for (std::size_t i = 0; i < n; ++i) {
            std::string changed = bytes;
            changed[i] = 1;
            seen.push_back(host::digestOf(changed));
        }
    }
    for (std::size_t i = 0; i < seen.size(); ++i)
        for (std::size_t j = i + 1; j < seen.size(); ++j) ASSERT_NE(seen[i], seen[j]) << i << j;
}

}  // namespace
}  // namespace orv::test
