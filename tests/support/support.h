// Shared test support: reset of host and library, captured library output, a temporary
// user/system directory pair, and small file helpers.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/output.h"
#include "support/tolerances.h"

// ORV_TEST_SANITIZED: built with the address sanitizer (gcc or clang), whose shadow memory and
// redzones no address or stack limit of a test leaves room for.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ORV_TEST_SANITIZED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define ORV_TEST_SANITIZED 1
#endif

namespace orv::test {

// Puts the host stand-in and the whole library back to their process-start values (every
// folder's reset, collected in sequence/reset.h), with the host's message echo off: the tests
// read the messages from the log. Every test starts from it.
void resetAll();

// Captures the library output sink (record dumps, error report blocks) while alive.
class CapturedOutput {
public:
    CapturedOutput();
    ~CapturedOutput();
    CapturedOutput(const CapturedOutput&) = delete;
    CapturedOutput& operator=(const CapturedOutput&) = delete;
    const std::string& text() const { return text_; }
    // Returns what was captured so far and starts afresh.
    std::string take();
    void clear() { text_.clear(); }

private:
    std::string text_;
    OutputSink previous_;
};

// A fresh user directory (with shapelib/, tablib/, wavelib/) and system directory under the
// system's temporary directory, set as the host's userdir and systemdir while alive; removed
// afterwards.
class TempDirs {
public:
    TempDirs();
    ~TempDirs();
    TempDirs(const TempDirs&) = delete;
    TempDirs& operator=(const TempDirs&) = delete;
    const std::filesystem::path& root() const { return root_; }
    const std::filesystem::path& user() const { return user_; }
    const std::filesystem::path& system() const { return system_; }

private:
    std::filesystem::path root_, user_, system_;
};

// A file of the build tree, such as a program (runner/orv-run): below ORV_BIN_DIR when it is set
// (as CTest sets it), else below the build directory the tests were built in.
std::filesystem::path builtFile(const std::filesystem::path& relative);

std::string readFile(const std::filesystem::path& path);
void writeFile(const std::filesystem::path& path, const std::string& text);
// Splits a text into lines (without their newlines); a final line without newline counts.
std::vector<std::string> splitLines(const std::string& text);
// Replaces the number on every report block's "Line:" line with "#", so goldens do not depend
// on source line numbers.
std::string maskReportLines(const std::string& text);
// Golden file comparison: the file's content must equal `actual` byte for byte. With the
// environment variable ORV_UPDATE_GOLDEN set, the file is (re)written instead.
void expectGolden(const std::filesystem::path& golden, const std::string& actual);

// The message of the abort (host::RunAborted) that ended the run while `call` ran; "(no abort)"
// when it returned.
std::string abortMessage(const std::function<void()>& call);

// The codes of the report blocks in captured output ("ERROR No.: N" lines), in order.
std::vector<int> reportedCodes(const std::string& output);
// The numbers of named errors, as reportedCodes gives them.
std::vector<int> codes(const std::vector<Err>& errors);

// The rendered texts of the host log entries of one call ("delay", "ZEVprint", "putCmd", ...).
std::vector<std::string> hostCalls(const std::string& call);

// Base fixture: every test starts from a reset host and library and captures the output sink.
class OrvTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    CapturedOutput& output() { return *output_; }

private:
    std::unique_ptr<CapturedOutput> output_;
};

// The base fixture with a fresh user and system directory (TempDirs), made after the reset so
// that the host keeps them for the test.
class DirsTest : public OrvTest {
protected:
    void SetUp() override;
    void TearDown() override;
    const TempDirs& dirs() const { return *dirs_; }

private:
    std::unique_ptr<TempDirs> dirs_;
};

}  // namespace orv::test
