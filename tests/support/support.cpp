/*
 * Shared test plumbing: host and library resets, captured library output, temporary user and
 * system directories registered with the host, file and golden-file helpers, and readers for abort
 * messages, reported error codes and logged host calls. OrvTest resets in both SetUp and TearDown,
 * so each test starts and ends clean; DirsTest adds temporary directories, made after that reset
 * and removed before it.
 */
#include "support.h"
#include "base/params.h"

#include <unistd.h>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <stdexcept>

#include "base/state.h"
#include "host/standin.h"
#include "sequence/reset.h"

namespace orv::test {

void resetAll()
{
    host::resetHost();
    // The tests read the messages from the log; echoed, they would only crowd the test output.
    host::setMessageEcho(nullptr);
    orv::resetLibrary();
}

// Installs a sink that appends to text_ and keeps the previous sink, which the destructor puts
// back, so captures can nest.
CapturedOutput::CapturedOutput()
    : previous_(setOutputSink([this](std::string_view t) { text_.append(t); }))
{
}

CapturedOutput::~CapturedOutput()
{
    setOutputSink(std::move(previous_));
}

std::string CapturedOutput::take()
{
    std::string t;
    // Swapping hands over the collected text and leaves the buffer empty for the next take.
    t.swap(text_);
    return t;
}

TempDirs::TempDirs()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "orv-test-XXXXXX").string();
    // mkdtemp fills in the trailing XXXXXX in place, so pattern becomes the created directory's
    // path.
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    root_ = pattern;
    user_ = root_ / "user";
    system_ = root_ / "system";
    for (const char* sub : {"shapelib", "tablib", "wavelib"}) {
        std::filesystem::create_directories(user_ / sub);
        std::filesystem::create_directories(system_ / sub);
    }
    host::setDirectories(user_.string(), system_.string());
}

TempDirs::~TempDirs()
{
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of a destructor.
    std::filesystem::remove_all(root_, ec);
}

std::filesystem::path builtFile(const std::filesystem::path& relative)
{
    const char* bin = std::getenv("ORV_BIN_DIR");
    // ORV_BIN_DIR overrides the compiled-in build directory only when it is set and not empty.
    return std::filesystem::path(bin && *bin ? bin : ORV_BINARY_DIR) / relative;
}

std::string readFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path.string());
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void writeFile(const std::filesystem::path& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) throw std::runtime_error("cannot write " + path.string());
    out << text;
}

std::vector<std::string> splitLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    // A trailing newline makes no empty last line, inner empty lines are kept, and empty text
    // gives none: "a\n\nb\n" gives {"a", "", "b"}.
    while (start < text.size()) {
        const std::size_t nl = text.find('\n', start);
        if (nl == std::string::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, nl - start));
        start = nl + 1;
    }
    return lines;
}

std::string maskReportLines(const std::string& text)
{
    // Turns "Line:   -12" at a line start into "Line:   #", so reports compare regardless of line
    // numbers.
    static const std::regex line("(^|\n)(Line: +)-?[0-9]+");
    return std::regex_replace(text, line, "$1$2#");
}

void expectGolden(const std::filesystem::path& golden, const std::string& actual)
{
    // With ORV_UPDATE_GOLDEN set, the golden file is rewritten and nothing is compared.
    if (std::getenv("ORV_UPDATE_GOLDEN")) {
        std::filesystem::create_directories(golden.parent_path());
        writeFile(golden, actual);
        return;
    }
    std::string expected;
    try {
        expected = readFile(golden);
    } catch (const std::exception& e) {
        ADD_FAILURE() << e.what();
        return;
    }
    EXPECT_EQ(expected, actual) << "golden file " << golden.string();
}

std::string abortMessage(const std::function<void()>& call)
{
    try {
        call();
    } catch (const host::RunAborted& e) {
        return e.what();
    }
    return "(no abort)";
}

std::vector<int> reportedCodes(const std::string& output)
{
    static const std::string key = "ERROR No.: ";
    std::vector<int> codes;
    for (std::size_t p = output.find(key); p != std::string::npos; p = output.find(key, p + 1))
        codes.push_back(std::atoi(output.c_str() + p + key.size()));
    return codes;
}

std::vector<int> codes(const std::vector<Err>& errors)
{
    std::vector<int> out;
    for (Err e : errors) out.push_back(code(e));
    return out;
}

std::vector<std::string> hostCalls(const std::string& call)
{
    std::vector<std::string> out;
    for (const auto& e : host::callLog())
        if (e.call == call) out.push_back(e.text);
    return out;
}

void OrvTest::SetUp()
{
    resetAll();
    output_ = std::make_unique<CapturedOutput>();
}

void OrvTest::TearDown()
{
    output_.reset();
    resetAll();
}

void DirsTest::SetUp()
{
    OrvTest::SetUp();
    dirs_ = std::make_unique<TempDirs>();
}

void DirsTest::TearDown()
{
    dirs_.reset();
    OrvTest::TearDown();
}

}  // namespace orv::test
