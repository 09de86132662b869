// The host's one opener for files from outside, its probe, the escaping of quoted input, the one
// rule for names that become paths, and the strict record of a generated shape (getRsh): nothing
// of outside shape blocks, is read without end or is read cut short.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "host/standin.h"
#include "support/support.h"

namespace orv::test {
namespace {

namespace fs = std::filesystem;

class HostFiles : public DirsTest {
protected:
    fs::path at(const std::string& name) const { return dirs().root() / name; }
    fs::path fifo(const std::string& name) const
    {
        const fs::path p = at(name);
        EXPECT_EQ(::mkfifo(p.c_str(), 0600), 0);
        return p;
    }
    fs::path link(const std::string& name, const fs::path& to) const
    {
        const fs::path p = at(name);
        fs::create_symlink(to, p);
        return p;
    }
    // A sparse file of `bytes`: its size is what the opener sees, without writing it.
    fs::path sized(const std::string& name, std::uintmax_t bytes) const
    {
        const fs::path p = at(name);
        writeFile(p, "");
        fs::resize_file(p, bytes);
        return p;
    }
};

// Every kind of path the opener may be handed: only a regular file within its kind's bound is
// opened; a FIFO (no writer: a blocking open would wait for ever) and a device are refused at
// once, each with a reason for a message that names the path.
TEST_F(HostFiles, OpenerReadsOnlyBoundedRegularFilesAndNeverWaits)
{
    writeFile(at("plain"), "pwbw = 1\n");
    fs::create_directories(at("dir"));
    const std::uintmax_t shapeBound = host::maxInputBytes(host::InputKind::Shape);
    struct Case {
        fs::path path;
        host::InputKind kind;
        bool followLink = true;
        host::Refusal refusal = host::Refusal::None;
        std::string why = "";
    };
    using K = host::InputKind;
    using R = host::Refusal;
    const std::string notRegular = "is not a regular file (a FIFO, a device or a socket)";
    // clang-format off
    const Case cases[] = {
        {.path = at("plain"), .kind = K::Template},
        {.path = at("missing"), .kind = K::Template,
         .refusal = R::Missing, .why = "cannot be read (No such file or directory)"},
        {.path = at("plain") / "below", .kind = K::Template,
         .refusal = R::Missing, .why = "cannot be read (Not a directory)"},
        {.path = at("dir"), .kind = K::Template,
         .refusal = R::Directory, .why = "cannot be read (a directory)"},
        {.path = fifo("fifo"), .kind = K::Shape, .refusal = R::NotRegular, .why = notRegular},
        {.path = "/dev/zero", .kind = K::Shape, .refusal = R::NotRegular, .why = notRegular},
        {.path = link("to-zero", "/dev/zero"), .kind = K::Template,
         .refusal = R::NotRegular, .why = notRegular},
        {.path = link("to-plain", at("plain")), .kind = K::Template},
        {.path = link("to-plain-2", at("plain")), .kind = K::Template, .followLink = false,
         .refusal = R::Link, .why = "cannot be read (Too many levels of symbolic links)"},
        {.path = sized("shape-at-bound", shapeBound), .kind = K::Shape},
        {.path = sized("shape-too-large", shapeBound + 1), .kind = K::Shape,
         .refusal = R::TooLarge,
         .why = "is larger than 67108864 bytes, the most a shape file may hold"},
        {.path = sized("template-too-large", (1 << 20) + 1), .kind = K::Template,
         .refusal = R::TooLarge,
         .why = "is larger than 1048576 bytes, the most a template may hold"},
        {.path = sized("calibration-too-large", (1 << 20) + 1), .kind = K::Calibration,
         .refusal = R::TooLarge,
         .why = "is larger than 1048576 bytes, the most a calibration file may hold"},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.string());
        const host::Input in = host::openInput(c.path.string(), c.kind, c.followLink);
        EXPECT_EQ(in.refusal, c.refusal);
        EXPECT_EQ(in.why, c.why);
        EXPECT_EQ(in.file != nullptr, c.refusal == R::None);
        if (in.file) {
            // Close-on-exec, so no tool started later inherits it.
            EXPECT_NE(::fcntl(fileno(in.file.get()), F_GETFD) & FD_CLOEXEC, 0);
        }
    }
    // What is read is the file itself.
    const host::Input in = host::openInput(at("plain").string(), K::Template);
    char text[32] = {};
    EXPECT_EQ(std::fread(text, 1, sizeof text, in.file.get()), 9u);
    EXPECT_EQ(std::string(text), "pwbw = 1\n");
}

// The probe asks "can it be opened for reading" without waiting: a FIFO of that name is there.
TEST_F(HostFiles, ProbeCountsAFifoAsThereAndNeverWaits)
{
    writeFile(at("plain"), "x");
    EXPECT_TRUE(host::openableForReading(at("plain").string()));
    EXPECT_TRUE(host::openableForReading(fifo("fifo").string()));
    EXPECT_TRUE(host::openableForReading("/dev/zero"));
    EXPECT_FALSE(host::openableForReading(at("missing").string()));
}

// Quoted input is shown whole unless a cut is asked for, and printable text as it is.
TEST_F(HostFiles, PrintableShowsTheWholeValue)
{
    const std::string name(300, 'n');
    EXPECT_EQ(host::printable(name), name);
    EXPECT_EQ(host::printable("a\x1b"
                              "b\x07\x7f\\/\xc3\xa9"),
              "a\\x1bb\\x07\\x7f\\\\/\\xc3\\xa9");
    EXPECT_EQ(host::printable("plain text, 1.5 (s)"), "plain text, 1.5 (s)");
    EXPECT_EQ(host::printable(name, host::kTokenShown), std::string(64, 'n') + "...");
}

// One rule for every name that becomes a path, whoever forms it: a name it refuses could leave
// its directory, or split a record's word, a file's line or a terminal's output; the length is
// each caller's own limit.
TEST(SafeName, OneRuleForEveryNameThatBecomesAPath)
{
    struct Row {
        std::string name;
        bool safe;
    };
    // clang-format off
    const Row rows[] = {
        {.name = "gauss", .safe = true},
        {.name = "sinc.RF", .safe = true},
        {.name = ".hidden", .safe = true},
        {.name = "orvspen_nv64_f32_lin1", .safe = true},
        {.name = "!#$%&()*+,-:;<=>?@[]^_`{|}~", .safe = true},
        {.name = "caf\xc3\xa9", .safe = true},
        {.name = std::string(300, 'n'), .safe = true},
        {.name = "", .safe = false},
        {.name = "a/b", .safe = false},
        {.name = "/abs", .safe = false},
        {.name = "dir/", .safe = false},
        {.name = "..", .safe = false},
        {.name = "a..b", .safe = false},
        {.name = "...", .safe = false},
        {.name = std::string("a\0b", 3), .safe = false},
        {.name = "a b", .safe = false},
        {.name = " ", .safe = false},
        {.name = "a\tb", .safe = false},
        {.name = "two\nlines", .safe = false},
        {.name = "a\x01", .safe = false},
        {.name = "or\x1b]0;owned\x07v", .safe = false},
        {.name = "a\x1f", .safe = false},
        {.name = "del\x7f", .safe = false},
    };
    // clang-format on
    for (const Row& r : rows)
        EXPECT_EQ(host::safeName(r.name), r.safe) << '"' << host::printable(r.name) << '"';
}

// The host's own readers and its tool start hold names to that rule: a shape file whose name
// holds a blank or a control byte is not found, even where such a file exists.
TEST_F(HostFiles, TheHostsReadersAndToolsFollowTheNameRule)
{
    const fs::path shapes = dirs().user() / "shapelib";
    const std::string record =
        "# Generated shape record:\n#   name n\n#   pw 0.01 s\n#   pwr 30 dB\n#   pwrf 1\n# ***\n"
        " 1 2 3\n";
    struct Row {
        const char* what;
        std::string name;
        bool found;
    };
    // clang-format off
    const Row rows[] = {
        {.what = "a plain name", .name = "plain", .found = true},
        {.what = "a blank", .name = "a b", .found = false},
        {.what = "an escape", .name = "e\x1b[2J", .found = false},
        {.what = "a delete", .name = "d\x7f", .found = false},
        {.what = "'..' with its suffix", .name = "x.", .found = false},
    };
    // clang-format on
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        writeFile(shapes / (r.name + ".RF"), record);
        char path[256] = {};
        EXPECT_EQ(host::appdirFind(r.name.c_str(), "shapelib", path, ".RF", 4) != 0, r.found);
        EXPECT_EQ(host::getRsh(r.name.c_str()).status, r.found ? 0 : 1);
    }
    char path[256] = {};
    EXPECT_EQ(host::appdirFind("plain.RF", "shape lib", path, "", 4), 0);
    std::string output;
    EXPECT_EQ(host::runTool("Ru do", {"Ru do"}, output), -1);
    EXPECT_EQ(output, "the tool to run is not a plain program name");
    EXPECT_EQ(host::runTool("R\x1b", {"R\x1b"}, output), -1);
}

class GeneratedRecord : public DirsTest {
protected:
    fs::path shape() const { return dirs().user() / "shapelib" / "c.RF"; }
    host::GeneratedShape read(const std::string& record)
    {
        writeFile(shape(), "# TYPE inversion\n# Generated shape record:\n" + record +
                               "# ***\n       358.1         0.0         1.0\n");
        return host::getRsh("c");
    }
};

const std::string kGood =
    "#   name          c\n#   pw            0.01 s\n#   pwr           30 dB\n"
    "#   pwrf          3705\n#   steps         2500\n";

// The record is strict: each value is read whole or refused (status 2), never cut or taken
// for something else.
// One reader of a number for every reader of outside text: the whole text, in the "C" form.
TEST(ReadNumber, TheWholeTextInTheCForm)
{
    struct Row {
        const char* text;
        host::NumberRead read;
        double value = 0;
    };
    // clang-format off
    const Row rows[] = {
        {.text = "1.5", .read = host::NumberRead::Ok, .value = 1.5},
        {.text = "-2e-3", .read = host::NumberRead::Ok, .value = -2e-3},
        {.text = "1e308", .read = host::NumberRead::Ok, .value = 1e308},
        {.text = "", .read = host::NumberRead::Malformed},
        {.text = "+1", .read = host::NumberRead::Malformed},
        {.text = " 1", .read = host::NumberRead::Malformed},
        {.text = "1 ", .read = host::NumberRead::Malformed},
        {.text = "1,5", .read = host::NumberRead::Malformed},
        {.text = "0x10", .read = host::NumberRead::Malformed},
        {.text = "1e999", .read = host::NumberRead::OutOfRange},
        {.text = "inf", .read = host::NumberRead::NotFinite},
        {.text = "nan", .read = host::NumberRead::NotFinite},
    };
    // clang-format on
    for (const Row& r : rows) {
        SCOPED_TRACE(r.text);
        double v = 0;
        EXPECT_EQ(host::readNumber(r.text, v), r.read);
        if (r.read == host::NumberRead::Ok) {
            EXPECT_EQ(v, r.value);
        }
    }
}

TEST_F(GeneratedRecord, AValueIsReadWholeOrTheRecordIsRefused)
{
    const host::GeneratedShape good = read(kGood);
    EXPECT_EQ(good.status, 0);
    EXPECT_EQ(std::string(good.name), "c");
    EXPECT_EQ(good.pw, 0.01);
    EXPECT_EQ(good.pwr, 30.0);
    EXPECT_EQ(good.pwrf, 3705.0);
    EXPECT_EQ(good.numPoints, 2500);

    const std::string longName(255, 'n');
    EXPECT_EQ(read("#   name " + longName + "\n#   pw 0.01\n#   pwr 30\n#   pwrf 1\n").status, 0);
    // A number is read whole however many digits it has, not as its first 299 characters.
    EXPECT_EQ(
        read("#   name c\n#   pw 0.01" + std::string(300, '0') + "\n#   pwr 30\n#   pwrf 1\n").pw,
        0.01);

    struct Case {
        const char* what;
        std::string record;
    };
    auto with = [](const std::string& from, const std::string& to) {
        std::string r = kGood;
        r.replace(r.find(from), from.size(), to);
        return r;
    };
    const Case refused[] = {
        {"pw nan", with("0.01 s", "nan s")},
        {"pw inf", with("0.01 s", "inf s")},
        {"pwr -inf", with("30 dB", "-inf dB")},
        {"pwrf beyond a double", with("3705", "1e999")},
        {"a name longer than its field", with("c\n", longName + "n\n")},
        {"a NUL inside a value", with("0.01 s", std::string("0.0\0"
                                                            "1 s",
                                                            7))},
        {"a NUL inside the name", with("c\n", std::string("c\0d\n", 4))},
        {"a vertical tab in the name", with("c\n", "c\vd\n")},
        {"a form feed in the name", with("c\n", "c\fd\n")},
        {"a value with a trailing word", with("3705", "3705 extra")},
        {"the wrong unit", with("0.01 s", "0.01 ms")},
        {"a key given twice", kGood + "#   pw 0.02 s\n"},
        {"steps not whole", with("2500", "2500.5")},
        {"steps beyond 32 bits", with("2500", "2147483648")},
        {"pwrf missing", with("#   pwrf          3705\n", "")},
        {"a record line longer than a header line",
         with("c\n", "c" + std::string(1100, ' ') + "\n")},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(read(c.record).status, 2);
    }
    // A long comment before the record is the generator's own.
    writeFile(shape(), "# " + std::string(5000, 'c') + "\n# Generated shape record:\n" + kGood +
                           "# ***\n 1 2 3\n");
    EXPECT_EQ(host::getRsh("c").status, 0);
}

// A FIFO or a device left by the tool as the shape file is refused at once (status 2), never
// waited on or read as one endless line; no file is status 1.
TEST_F(GeneratedRecord, FifoOrDeviceAsTheShapeFileIsRefusedAtOnce)
{
    EXPECT_EQ(host::getRsh("c").status, 1);
    ASSERT_EQ(::mkfifo(shape().c_str(), 0600), 0);
    EXPECT_EQ(host::getRsh("c").status, 2);
    fs::remove(shape());
    fs::create_symlink("/dev/zero", shape());
    EXPECT_EQ(host::getRsh("c").status, 2);
}

}  // namespace
}  // namespace orv::test
