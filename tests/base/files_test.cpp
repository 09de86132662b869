// The helpers every writer and reader shares: whole-file replacement, names that become paths,
// the whitespace-token reader.
#include <sys/resource.h>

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

}  // namespace
