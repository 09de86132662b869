// The helpers every writer and reader shares: whole-file replacement, names that become paths,
// the whitespace-token reader.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "base/files.h"
#include "base/tokens.h"
#include "support/support.h"

namespace {

namespace fs = std::filesystem;
using orv::test::readFile;
using orv::test::writeFile;

class Files : public orv::test::OrvTest {
protected:
    orv::test::TempDirs dirs_;
    fs::path dir() const { return dirs_.user() / "tablib"; }
    // The names in the directory: a temporary file left over shows here.
    std::vector<std::string> entries() const
    {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir()))
            names.push_back(e.path().filename().string());
        return names;
    }
};

// Text with every byte value, NUL included: a previous file must come back byte for byte.
std::string allBytes()
{
    std::string text;
    for (int i = 0; i < 256; ++i) text += static_cast<char>(i);
    return text;
}

// The file size limit of the process lowered while alive, with the signal it raises ignored, so
// that a write beyond it fails the way a full disk does.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        handler_ = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &old_);
        rlimit small = old_;
        small.rlim_cur = bytes;
        ok_ = setrlimit(RLIMIT_FSIZE, &small) == 0;
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, handler_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
    bool ok() const { return ok_; }

private:
    rlimit old_{};
    void (*handler_)(int) = nullptr;
    bool ok_ = false;
};

TEST_F(Files, ReplacingFileShowsNothingBeforeItsCommit)
{
    const fs::path p = dir() / "table";
    writeFile(p, allBytes());
    {
        orv::ReplacingFile file(p.string());
        ASSERT_TRUE(file.isOpen()) << file.why();
        EXPECT_TRUE(file.write("first line\n"));
        EXPECT_TRUE(file.printf("%d %s\n", 42, "second"));
        EXPECT_EQ(readFile(p), allBytes());  // the reader still sees the previous file
        ASSERT_TRUE(file.commit()) << file.why();
    }
    EXPECT_EQ(readFile(p), "first line\n42 second\n");
    EXPECT_EQ(entries(), std::vector<std::string>{"table"});

    // Given up without a commit: the file stays as it was and the temporary file goes.
    {
        orv::ReplacingFile file(p.string());
        ASSERT_TRUE(file.isOpen());
        file.write("abandoned");
    }
    EXPECT_EQ(readFile(p), "first line\n42 second\n");
    EXPECT_EQ(entries(), std::vector<std::string>{"table"});
}

TEST_F(Files, FailedWriteLeavesThePreviousFileAndNoTemporaryFile)
{
    const fs::path p = dir() / "table";
    const std::string previous = allBytes();
    writeFile(p, previous);
    const std::string big(64 * 1024, 'x');
    std::string why;
    bool replaced = true, printed = true, committed = true;
    {
        FileSizeLimit limit(1024);
        ASSERT_TRUE(limit.ok());
        replaced = orv::writeFileReplacing(p.string(), big, &why);
        orv::ReplacingFile file(p.string());
        printed = file.printf("%s", big.c_str());
        committed = file.commit();
        EXPECT_FALSE(file.why().empty());
    }
    EXPECT_FALSE(replaced);
    EXPECT_FALSE(why.empty());
    EXPECT_FALSE(printed && committed);
    EXPECT_EQ(readFile(p), previous);
    EXPECT_EQ(entries(), std::vector<std::string>{"table"});

    // A destination in a directory that does not exist: nothing opens, nothing is written.
    orv::ReplacingFile nowhere((dir() / "nodir" / "table").string());
    EXPECT_FALSE(nowhere.isOpen());
    EXPECT_FALSE(nowhere.write("x"));
    EXPECT_FALSE(nowhere.commit());
    EXPECT_FALSE(nowhere.why().empty());
    why.clear();
    EXPECT_FALSE(orv::writeFileReplacing((dir() / "nodir" / "table").string(), "x", &why));
    EXPECT_FALSE(why.empty());
    EXPECT_FALSE(fs::exists(dir() / "nodir"));

    // Without the limit the same write replaces the file whole.
    ASSERT_TRUE(orv::writeFileReplacing(p.string(), big, &why)) << why;
    EXPECT_EQ(readFile(p), big);
    EXPECT_EQ(entries(), std::vector<std::string>{"table"});
}

// What a file's identity is made of: a file left in place keeps all of it.
struct Identity {
    ino_t inode = 0;
    timespec modified{}, changed{};
};
Identity identity(const fs::path& p)
{
    struct stat st {};
    EXPECT_EQ(::lstat(p.c_str(), &st), 0) << p;
    return {st.st_ino, st.st_mtim, st.st_ctim};
}
bool sameIdentity(const Identity& a, const Identity& b)
{
    return a.inode == b.inode && a.modified.tv_sec == b.modified.tv_sec &&
           a.modified.tv_nsec == b.modified.tv_nsec && a.changed.tv_sec == b.changed.tv_sec &&
           a.changed.tv_nsec == b.changed.tv_nsec;
}

// The same bytes in a regular file leave it as it is (its inode and times); anything else in
// place is replaced, a link or a FIFO never compared through.
TEST_F(Files, SameBytesInPlaceAreLeftAsTheyAre)
{
    enum class Form { Absent, Regular, Link, Fifo };
    struct Case {
        const char* what;
        Form form;
        std::string held;  // in the regular file, or in the link's target
        std::string text;  // what is written
        bool left;
    };
    const std::string text = allBytes() + "second line\n";
    // clang-format off
    const Case cases[] = {
        {.what = "the same bytes", .form = Form::Regular, .held = text, .text = text, .left = true},
        {.what = "both empty", .form = Form::Regular, .held = "", .text = "", .left = true},
        {.what = "one byte differs", .form = Form::Regular,
         .held = text.substr(0, text.size() - 1) + "!", .text = text, .left = false},
        {.what = "shorter", .form = Form::Regular, .held = text.substr(0, text.size() - 1),
         .text = text, .left = false},
        {.what = "longer", .form = Form::Regular, .held = text + "x", .text = text, .left = false},
        {.what = "empty in place", .form = Form::Regular, .held = "", .text = text, .left = false},
        {.what = "a link to the same bytes", .form = Form::Link, .held = text, .text = text,
         .left = false},
        {.what = "a FIFO", .form = Form::Fifo, .held = "", .text = text, .left = false},
        {.what = "nothing", .form = Form::Absent, .held = "", .text = text, .left = false},
    };
    // clang-format on
    const fs::path p = dir() / "table";
    const fs::path target = dirs_.root() / "target";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(p);
        switch (c.form) {
        case Form::Absent: break;
        case Form::Regular: writeFile(p, c.held); break;
        case Form::Link:
            writeFile(target, c.held);
            fs::create_symlink(target, p);
            break;
        case Form::Fifo: ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); break;
        }
        // Times far in the past: a rewrite shows whatever the clock's granularity.
        const timespec past[2] = {{1000000000, 0}, {1000000000, 0}};
        if (c.form != Form::Absent) {
            ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), past, AT_SYMLINK_NOFOLLOW), 0);
        }
        const Identity before = c.form == Form::Absent ? Identity{} : identity(p);
        orv::ReplacingFile file(p.string());
        ASSERT_TRUE(file.isOpen()) << file.why();
        file.write(c.text);
        ASSERT_TRUE(file.commit()) << file.why();
        EXPECT_EQ(file.leftInPlace(), c.left);
        EXPECT_EQ(sameIdentity(identity(p), before), c.left);
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(p)));
        EXPECT_EQ(readFile(p), c.text);
        EXPECT_EQ(entries(), std::vector<std::string>{"table"});
        if (c.form == Form::Link) {
            EXPECT_EQ(readFile(target), c.held);
        }
    }
}

// On a full file system (a file-size limit of 0) a file that holds the new bytes already is no
// write at all; any other is refused with the reason and leaves the previous one.
TEST_F(Files, FullFileSystemStillTakesTheBytesItHolds)
{
    const fs::path p = dir() / "table";
    const std::string text = allBytes();
    writeFile(p, text);
    std::string why;
    bool same = false, other = true;
    {
        FileSizeLimit limit(0);
        ASSERT_TRUE(limit.ok());
        same = orv::writeFileReplacing(p.string(), text, &why);
        other = orv::writeFileReplacing(p.string(), text + "more", &why);
    }
    EXPECT_TRUE(same);
    EXPECT_FALSE(other);
    EXPECT_EQ(why, "File too large");
    EXPECT_EQ(readFile(p), text);
    EXPECT_EQ(entries(), std::vector<std::string>{"table"});
}

// A process that handles the run's signals: a signal removes the temporary files open at that
// moment and ends it with 128 + the signal. The child stops itself with two files open, so the
// signal is sent while their temporary files exist.
TEST_F(Files, EndingSignalsRemoveTheOpenTemporaryFiles)
{
    const fs::path p = dir() / "table";
    for (const int sig : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(sig);
        writeFile(p, "previous\n");
        std::fflush(nullptr);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            orv::handleRunSignals();
            orv::ReplacingFile first(p.string());
            orv::ReplacingFile second((dir() / "other").string());
            first.write("new\n");
            ::raise(SIGSTOP);
            ::_exit(first.commit() ? 0 : 1);  // not reached
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, WUNTRACED), child);
        ASSERT_TRUE(WIFSTOPPED(status));
        EXPECT_EQ(entries().size(), 3u);  // the file and two temporary ones
        ::kill(child, sig);
        ::kill(child, SIGCONT);
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status)) << status;
        EXPECT_EQ(WEXITSTATUS(status), 128 + sig);
        EXPECT_EQ(readFile(p), "previous\n");
        EXPECT_EQ(entries(), std::vector<std::string>{"table"});
    }
}

// With the run's signals handled, a file-size limit is a failed write with its reason, not the
// end of the process.
TEST_F(Files, FileSizeLimitIsAWriteErrorWithTheRunsSignals)
{
    const fs::path p = dir() / "table";
    writeFile(p, "previous\n");
    std::fflush(nullptr);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        orv::handleRunSignals();
        rlimit small{};
        ::getrlimit(RLIMIT_FSIZE, &small);
        small.rlim_cur = 1024;
        if (::setrlimit(RLIMIT_FSIZE, &small) != 0) ::_exit(100);
        std::string why;
        const bool written = orv::writeFileReplacing(p.string(), std::string(4096, 'x'), &why);
        ::_exit(!written && why == "File too large" ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(readFile(p), "previous\n");
    EXPECT_EQ(entries(), std::vector<std::string>{"table"});
}

TEST_F(Files, TokensAreBoundedAndSeparatedByCLocaleWhiteSpace)
{
    const std::string longToken = std::string(255, 'a') + std::string(145, 'b');
    const std::string exact(255, 'e');
    // Every "C" locale white-space character separates; a byte above 127 (a no-break space in
    // Latin-1) does not.
    const std::string text = " \t\n" + longToken + " next\v\fthird\r\n" + exact +
                             "\x0b"
                             "x\xa0y"
                             "\n\n  \t";
    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    orv::FilePtr owner(file);
    ASSERT_EQ(std::fwrite(text.data(), 1, text.size(), file), text.size());
    std::rewind(file);

    const struct {
        std::string text;
        bool tooLong;
    } expected[] = {
        {std::string(255, 'a'), true},  // the first 255 characters kept, the rest dropped
        {"next", false},
        {"third", false},
        {exact, false},  // 255 characters fit
        {"x\xa0y", false},
    };
    orv::Token token;
    for (const auto& e : expected) {
        ASSERT_TRUE(orv::readToken(file, token)) << e.text;
        EXPECT_EQ(token.text, e.text);
        EXPECT_EQ(token.tooLong, e.tooLong) << e.text;
    }
    token.text = "stale";
    token.tooLong = true;
    EXPECT_FALSE(orv::readToken(file, token));  // only white space was left
    EXPECT_EQ(token.text, "");
    EXPECT_FALSE(token.tooLong);
}

// The block reader gives what the reader of one token at a time gives, however the tokens fall
// on the blocks it reads: over-long ones, ones across a block's end, a last one at the end of the
// file, in whatever order they are asked for.
TEST_F(Files, TokensReadABlockAtATimeAreTheTokensReadOneByOne)
{
    const char blanks[] = {' ', '\t', '\n', '\r', '\v', '\f'};
    std::string mixed;
    unsigned seed = 12345;
    const auto next = [&seed](unsigned bound) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % bound;
    };
    while (mixed.size() < 20000) {
        for (unsigned k = next(4); k-- > 0;) mixed += blanks[next(6)];
        // Mostly short tokens, some over the 255 kept, with a NUL or a byte above 127 in some.
        const unsigned length = next(10) == 0 ? 200 + next(400) : 1 + next(12);
        for (unsigned k = 0; k < length; ++k)
            mixed += next(50) == 0 ? (next(2) ? '\0' : '\xa0') : static_cast<char>('a' + next(26));
    }
    const std::string texts[] = {
        "",
        " \t\n\v\f\r",
        mixed,
        mixed + " \n",
        std::string(4095, ' ') + "ab cd",  // a token across the first block's end
        std::string(4096, 'x') + " y",     // a block's end inside an over-long token
        std::string(4094, 'z') + " " + std::string(300, 'w'),
    };
    for (const std::string& text : texts) {
        SCOPED_TRACE("text of " + std::to_string(text.size()) + " bytes");
        std::FILE* file = std::tmpfile();
        ASSERT_NE(file, nullptr);
        orv::FilePtr owner(file);
        ASSERT_EQ(std::fwrite(text.data(), 1, text.size(), file), text.size());
        std::rewind(file);
        std::vector<orv::Token> one;
        for (orv::Token t; orv::readToken(file, t);) one.push_back(t);
        // Asked in order, and from a later token back to the first.
        for (const std::size_t first : {std::size_t{0}, std::size_t{7}}) {
            std::rewind(file);
            orv::TokenReader reader(file);
            if (first > 0) {
                EXPECT_EQ(reader.at(first) != nullptr, first < one.size());
            }
            std::size_t k = 0;
            for (const orv::Token* t = reader.at(0); t; t = reader.at(++k)) {
                ASSERT_LT(k, one.size());
                EXPECT_EQ(t->text, one[k].text) << "token " << k;
                EXPECT_EQ(t->tooLong, one[k].tooLong) << "token " << k;
            }
            EXPECT_EQ(k, one.size());
        }
    }
}

}  // namespace
