// Parameter files, the expansion of "array" into elements, globals per element and the getters.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <climits>
#include <cmath>
#include <filesystem>
#include <map>
#include <numbers>
#include <string>
#include <vector>

#include "host/standin.h"
#include "host_support.h"
#include "support.h"

namespace {

namespace fs = std::filesystem;

class HostParams : public orv::test::OrvTest {};

std::vector<std::string> messagesOf(const char* call)
{
    std::vector<std::string> out;
    for (const auto& e : host::callLog())
        if (e.stream == host::Stream::Message && e.call == call) out.push_back(e.args.at(0));
    return out;
}

TEST_F(HostParams, FileValuesDecodeExactly)
{
    const auto set = host::ParameterSet::parseText(
        "# a comment line\n"
        "\n"
        "tr 0.5 +1e-3 -2.5E2   # trailing comment\r\n"
        "seqfil \"say \\\"hi\\\" \\\\ # not a comment\"\n"
        "pss -1 0 1\n"
        "  tn \"H1\"\n",
        "t.par");
    const host::Parameter* tr = set.find("tr");
    ASSERT_NE(tr, nullptr);
    EXPECT_FALSE(tr->isText);
    EXPECT_EQ(tr->reals, (std::vector<double>{0.5, 1e-3, -250.0}));
    EXPECT_EQ(tr->line, 3);
    const host::Parameter* s = set.find("seqfil");
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->texts.size(), 1u);
    EXPECT_EQ(s->texts[0], "say \"hi\" \\ # not a comment");
    EXPECT_EQ(set.find("tn")->texts[0], "H1");
    EXPECT_EQ(set.find("nosuch"), nullptr);
    EXPECT_EQ(set.elements(), 1);
}

TEST_F(HostParams, MalformedFilesNameLineAndReason)
{
    struct Case {
        const char* text;
        int line;
        const char* reason;
    };
    const Case cases[] = {
        {"a 1\nb \"x\\ty\"\n", 2, "unknown escape \\t"},
        {"a 1\n\nb \"open\n", 3, "unterminated text"},
        {"a 1.2.3\n", 1, "the number '1.2.3' of 'a' does not parse"},
        {"a 12abc\n", 1, "does not parse"},
        {"a nan\n", 1, "is not finite"},
        {"a 1e999\n", 1, "the number '1e999' of 'a' is out of range"},
        {"a -1e999\n", 1, "is out of range"},
        {"a 1e-400\n", 1, "is out of range"},
        {"a +-1\n", 1, "the number '+-1' of 'a' does not parse"},
        {"a ++1\n", 1, "does not parse"},
        {"a 1\nb 2\na 3\n", 3, "parameter 'a' is given twice (first on line 1)"},
        {"a\n", 1, "parameter 'a' has no value"},
        {"a 1 \"x\"\n", 1, "mixes numbers and texts"},
        {"9a 1\n", 1, "'9a' is not a parameter name"},
        {"\"x\" 1\n", 1, "must begin with a parameter name"},
        {"a \"x\"y\n", 1, "must be followed by a blank"},
        {"arraydim 4\n", 1, "'arraydim' follows from 'array'"},
        {"tr \"long\"\n", 1, "parameter 'tr' must be a number"},
        {"seqcon 1\n", 1, "parameter 'seqcon' must be a text"},
        {"tn \"Q7\"\n", 1, "unknown nucleus 'Q7'"},
        {"tr 1 2\narray \"tr,te\"\n", 2, "array: 'te' is not a parameter of the set"},
        {"a 1 2\nb 1 2 3\narray \"(a,b)\"\n", 3,
         "'b' has 3 values but 'a', arrayed with it, has 2"},
        {"a 1\nb 1\narray \"((a,b))\"\n", 3, "nested parentheses"},
        {"a 1\nb 1\narray \"(a,b\"\n", 3, "unbalanced '('"},
        {"a 1\nb 1\narray \"a,b)\"\n", 3, "unbalanced ')'"},
        {"a 1\narray \"a,,a\"\n", 2, "an empty name"},
        {"a 1\narray \"a,a\"\n", 2, "'a' is listed twice"},
        {"a 1\nb 1\narray \"(a)b\"\n", 3, "',' expected after ')'"},
        // The library keeps blanks in a name: the host refuses them rather than read the text
        // otherwise.
        {"a 1 2\nb 1 2\narray \" a , b \"\n", 3,
         "array: ' a , b ' holds a blank (names are separated by ',' alone)"},
        {"nt 1 2\ntr 1 2\narray \"nt, tr\"\n", 3, "array: 'nt, tr' holds a blank"},
        {"a 1\nb 1\narray \"(a,b)\t,a\"\n", 3, "array: '(a,b)\\t,a' holds a blank"},
        {"a 1\narray \" \"\n", 2, "array: ' ' holds a blank"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        try {
            (void)host::ParameterSet::parseText(c.text, "bad.par");
            ADD_FAILURE() << "accepted";
        } catch (const host::ParameterError& e) {
            EXPECT_EQ(e.file, "bad.par");
            EXPECT_EQ(e.line, c.line);
            EXPECT_NE(e.reason.find(c.reason), std::string::npos) << e.reason;
            EXPECT_EQ(std::string(e.what()), "bad.par:" + std::to_string(c.line) + ": " + e.reason);
        }
    }
}

TEST_F(HostParams, MissingFileIsAParameterError)
{
    try {
        (void)host::ParameterSet::parseFile("/nonexistent/dir/x.par");
        ADD_FAILURE() << "a missing file was accepted";
    } catch (const host::ParameterError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "/nonexistent/dir/x.par:0: cannot be opened for reading (No such file or "
                  "directory)");
    }
}

// A directory opens but cannot be read: it is refused, not taken for an empty set. A NUL in a
// text would end the text the host hands on, so the host would read less than the file says.
TEST_F(HostParams, UnreadableFilesAndNulTextsAreRefused)
{
    orv::test::TempDirs dirs;
    try {
        (void)host::ParameterSet::parseFile(dirs.root().string());
        ADD_FAILURE() << "a directory was accepted";
    } catch (const host::ParameterError& e) {
        EXPECT_EQ(e.line, 0);
        EXPECT_EQ(e.reason, "cannot be read (Is a directory)");
    }
    try {
        (void)host::ParameterSet::parseText(std::string("tr 1\nseqfil \"ab\0/../x\"\n", 23),
                                            "nul.par");
        ADD_FAILURE() << "a NUL in a text was accepted";
    } catch (const host::ParameterError& e) {
        EXPECT_EQ(e.line, 2);
        EXPECT_EQ(e.reason, "a text of 'seqfil' holds a NUL character");
    }
}

// A text longer than any the host keeps is refused when the set is loaded, naming the file, the
// line and the parameter, so that no message repeats it whole; the bound counts the characters
// kept (an escape is one), and a text at it loads whole, for the getters to cut to their
// callers' buffers with a warning.
TEST_F(HostParams, TextsLongerThanTheHostKeepsAreRefusedAtLoad)
{
    const std::size_t bound = host::maxTextValue;
    ASSERT_EQ(bound, 4096u);
    const std::string atBound(bound, 'a'), above(bound + 1, 'a');
    std::string escapedAtBound, escapedAbove;
    for (std::size_t i = 0; i < bound; ++i) escapedAtBound += "\\\"";
    escapedAbove = escapedAtBound + "\\\\";
    struct Row {
        const char* what;
        std::string text;
        int line;  // 0: loads
        const char* name;
    };
    // clang-format off
    const Row rows[] = {
        {.what = "at the bound", .text = "tr 1\np1pat \"" + atBound + "\"\n", .line = 0,
         .name = "p1pat"},
        {.what = "escapes at the bound", .text = "seqfil \"" + escapedAtBound + "\"\n", .line = 0,
         .name = "seqfil"},
        {.what = "one above", .text = "tr 1\np1pat \"" + above + "\"\n", .line = 2,
         .name = "p1pat"},
        {.what = "escapes one above", .text = "seqfil \"" + escapedAbove + "\"\n", .line = 1,
         .name = "seqfil"},
        {.what = "10 MB", .text = "seqfil \"" + std::string(10u << 20, 's') + "\"\ntr 1\n",
         .line = 1, .name = "seqfil"},
        {.what = "the second of a list", .text = "tr 1\n\nsatpat \"a\" \"" + above + "\"\n",
         .line = 3, .name = "satpat"},
        {.what = "unterminated", .text = "p1pat \"" + above, .line = 1, .name = "p1pat"},
    };
    // clang-format on
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        if (r.line == 0) {
            const auto set = host::ParameterSet::parseText(r.text, "long.par");
            ASSERT_NE(set.find(r.name), nullptr);
            EXPECT_EQ(set.find(r.name)->texts.at(0).size(), bound);
            continue;
        }
        try {
            (void)host::ParameterSet::parseText(r.text, "long.par");
            ADD_FAILURE() << "accepted";
        } catch (const host::ParameterError& e) {
            EXPECT_EQ(std::string(e.what()),
                      "long.par:" + std::to_string(r.line) + ": a text of '" + r.name +
                          "' is longer than 4096 characters, the most the host keeps");
        }
    }
}

// The reason of a refused text (the file name is the test's own).
std::string reasonOf(const std::string& text)
{
    try {
        (void)host::ParameterSet::parseText(text, "in.par");
    } catch (const host::ParameterError& e) {
        EXPECT_EQ(std::string(e.what()), "in.par:" + std::to_string(e.line) + ": " + e.reason);
        return e.reason;
    }
    ADD_FAILURE() << "accepted";
    return "";
}

// Input reaches a message escaped and cut: a NUL does not end the name shown, control bytes
// (ESC, BEL) never reach the terminal raw, and a huge token is not echoed whole.
TEST_F(HostParams, MessagesShowInputEscapedAndCut)
{
    EXPECT_EQ(reasonOf(std::string("ab\0c 1\n", 7)), "'ab\\0c' is not a parameter name");
    EXPECT_EQ(reasonOf("a 1\x1b[2J\x07\n"), "the number '1\\x1b[2J\\x07' of 'a' does not parse");
    EXPECT_EQ(reasonOf("a \"x\\\x01\"\n"), "unknown escape \\\\x01 in a text of 'a'");
    EXPECT_EQ(reasonOf("tn \"\xc3\xa9\"\n"),
              "tn: unknown nucleus '\\xc3\\xa9' (give its ratio as 'nucgamma')");
    const std::string huge(1 << 20, '7');
    EXPECT_EQ(reasonOf("a 1" + huge + "x\n"),
              "the number '1" + std::string(63, '7') + "...' of 'a' does not parse");
    const std::string longName(1 << 20, 'n');
    EXPECT_EQ(reasonOf(longName + "\n"),
              "parameter '" + std::string(64, 'n') + "...' has no value");
    // The file name is the user's own and is shown whole, escaped.
    try {
        (void)host::ParameterSet::parseText("9 1\n", "odd\x1bname.par");
        ADD_FAILURE() << "accepted";
    } catch (const host::ParameterError& e) {
        EXPECT_EQ(e.file, "odd\x1bname.par");
        EXPECT_EQ(std::string(e.what()), "odd\\x1bname.par:1: '9' is not a parameter name");
    }
    EXPECT_EQ(host::printable("tab\there\\ \r\n\x7f\xff"), "tab\\there\\\\ \\r\\n\\x7f\\xff");
    EXPECT_EQ(host::printable("abcdef", 4), "abcd...");
    EXPECT_EQ(host::printable("ab\x01", 5), "ab...");  // an escape is never cut in half
}

// Only a regular file is read, once, and none larger than the limit; a read that fails is an
// error, and a file without parameters is refused.
TEST_F(HostParams, FilesAreRegularBoundedReadWholeAndNotEmpty)
{
    orv::test::TempDirs dirs;
    const fs::path fifo = dirs.root() / "fifo.par";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const fs::path empty = dirs.root() / "empty.par", comments = dirs.root() / "comments.par";
    orv::test::writeFile(empty, "");
    orv::test::writeFile(comments, "# nothing but comments\n\n   \n");
    const fs::path large = dirs.root() / "large.par";
    orv::test::writeFile(large, "tr 1\n");
    fs::resize_file(large, host::maxParameterFileBytes + 1);  // sparse: nothing is read
    const struct {
        std::string path;
        const char* reason;
    } cases[] = {
        {fifo.string(), "is not a regular file (a FIFO, a device or a socket)"},
        {"/dev/zero", "is not a regular file (a FIFO, a device or a socket)"},
        {"/dev/null", "is not a regular file (a FIFO, a device or a socket)"},
        {empty.string(), "holds no parameter"},
        {comments.string(), "holds no parameter"},
        {large.string(), "is larger than 16777216 bytes, the most a parameter set may hold"},
        {"/proc/self/mem",
         "cannot be read (Input/output error)"},  // a regular file whose read fails
        {dirs.root().string() + "/defualt.par",
         "cannot be opened for reading (No such file or directory)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        try {
            (void)host::ParameterSet::parseFile(c.path);
            ADD_FAILURE() << "accepted";
        } catch (const host::ParameterError& e) {
            EXPECT_EQ(e.line, 0);
            EXPECT_EQ(e.reason, c.reason);
        }
    }
    // A long line is no end of the file: what follows it is read.
    const fs::path longLine = dirs.root() / "long.par";
    orv::test::writeFile(longLine, "# " + std::string(8 << 20, 'c') + "\ntr 2\nte 0.5\n");
    const host::ParameterSet set = host::ParameterSet::parseFile(longLine.string());
    ASSERT_NE(set.find("te"), nullptr);
    EXPECT_EQ(set.find("te")->line, 3);
    EXPECT_EQ(set.find("tr")->reals, std::vector<double>{2});
}

// The integer globals are truncated toward zero; beyond the int range they saturate, as the
// library's own integers do (a plain conversion would be undefined).
TEST_F(HostParams, IntegerGlobalsSaturate)
{
    const struct {
        double value;
        int expected;
    } cases[] = {
        {2.9, 2},
        {-2.9, -2},
        {1e10, INT_MAX},
        {-3e9, INT_MIN},
        {2147483648.0, INT_MAX},
        {-2147483648.0, INT_MIN},
        {1e308, INT_MAX},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        host::ParameterSet set;
        set.setReal("OBSch", {c.value});
        set.setReal("checkflag", {-c.value});
        host::loadParameterSet(std::move(set));
        EXPECT_EQ(host::OBSch, c.expected);
        EXPECT_EQ(host::checkflag, c.expected == INT_MIN   ? INT_MAX
                                   : c.expected == INT_MAX ? INT_MIN
                                                           : -c.expected);
    }
    orv::test::loadHostParameters("OBSch 1e10\ncheckflag -3e9\n");
    EXPECT_EQ(host::OBSch, INT_MAX);
    EXPECT_EQ(host::checkflag, INT_MIN);
}

// The fixture sets (also the fuzzers' seeds) load from their files as they say.
TEST_F(HostParams, FixtureSetsLoadFromTheirFiles)
{
    const fs::path dir = fs::path(ORV_TEST_FIXTURES) / "params";
    const auto arrayed = host::ParameterSet::parseFile((dir / "arrayed.par").string());
    EXPECT_EQ(arrayed.elements(), 3 * 2 * 4);
    for (int ix = 1; ix <= arrayed.elements(); ++ix) {
        EXPECT_EQ(arrayed.valueIndex("tr", ix), static_cast<std::size_t>((ix - 1) / 8));
        EXPECT_EQ(arrayed.valueIndex("te", ix), arrayed.valueIndex("p1", ix));
        EXPECT_EQ(arrayed.valueIndex("nt", ix), static_cast<std::size_t>((ix - 1) % 4));
        EXPECT_EQ(arrayed.valueIndex("pss", ix), 0u);
    }
    const auto texts = host::ParameterSet::parseFile((dir / "texts.par").string());
    EXPECT_EQ(texts.find("seqfil")->texts.at(0), "say \"hi\" \\ # not a comment");
    EXPECT_EQ(texts.find("alfa")->reals.at(0), -250.0);
    EXPECT_EQ(texts.find("seqcon")->texts.at(0), "ncsnn");  // the last line ends in CR LF
    const auto lists = host::ParameterSet::parseFile((dir / "lists.par").string());
    EXPECT_EQ(lists.elements(), 1);
    EXPECT_EQ(lists.find("satthk")->count(), 6u);
}

// A text parameter a program left without values reads as missing, not as a crash.
TEST_F(HostParams, TextWithoutValuesReadsAsMissing)
{
    host::ParameterSet set = host::ParameterSet::parseText("tr 1\n");
    set.setText("petable", {});
    host::loadParameterSet(std::move(set));
    EXPECT_EQ(host::petable, "");
    char buf[8] = "?";
    EXPECT_EQ(host::getstrnwarn("petable", buf, sizeof buf), -1);
    EXPECT_STREQ(buf, "");
    EXPECT_TRUE(messagesOf("warn_message").empty());
    EXPECT_EQ(host::getstr("petable", buf, sizeof buf), -1);
    EXPECT_EQ(messagesOf("warn_message").size(), 1u);
}

// The value a parameter takes in element ix follows from its loop stride: the stride of the
// last listed name (or group) is 1, each earlier one the product of the value counts after it.
TEST_F(HostParams, ArrayElementsFollowTheStrides)
{
    struct Case {
        const char* array;
        std::map<std::string, int> counts;
        std::map<std::string, int> strides;
    };
    const Case cases[] = {
        {"tr", {{"tr", 3}}, {{"tr", 1}}},
        {"a,b", {{"a", 3}, {"b", 4}}, {{"a", 4}, {"b", 1}}},
        {"(a,b),c", {{"a", 2}, {"b", 2}, {"c", 5}}, {{"a", 5}, {"b", 5}, {"c", 1}}},
        {"a,(b,c),d",
         {{"a", 3}, {"b", 2}, {"c", 2}, {"d", 4}},
         {{"a", 8}, {"b", 4}, {"c", 4}, {"d", 1}}},
        {"(a,b,c)", {{"a", 3}, {"b", 3}, {"c", 3}}, {{"a", 1}, {"b", 1}, {"c", 1}}},
        {"(a,b),(c,d)",
         {{"a", 2}, {"b", 2}, {"c", 3}, {"d", 3}},
         {{"a", 3}, {"b", 3}, {"c", 1}, {"d", 1}}},
        {"(a)", {{"a", 4}}, {{"a", 1}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.array);
        std::string text;
        int total = 1;
        std::map<int, int> groupSeen;
        for (const auto& [name, n] : c.counts) {
            text += name;
            for (int k = 0; k < n; ++k) text += " " + std::to_string(100 * k + 7);
            text += "\n";
        }
        for (const auto& [name, n] : c.counts) groupSeen[c.strides.at(name)] = n;
        for (const auto& [stride, n] : groupSeen) total *= n;
        text += "other 5 6 7\n";
        text += std::string("array \"") + c.array + "\"\n";
        orv::test::loadHostParameters(text);
        ASSERT_EQ(host::arrayElements(), total);
        for (int ix = 1; ix <= total; ++ix) {
            host::beginElement(ix);
            EXPECT_EQ(host::ix, ix);
            EXPECT_EQ(host::arraydim, total);
            EXPECT_EQ(host::getvalnwarn("arraydim"), total);
            for (const auto& [name, n] : c.counts) {
                const int expected = ((ix - 1) / c.strides.at(name)) % n;
                EXPECT_EQ(host::getval(name.c_str()), 100 * expected + 7) << name << " ix " << ix;
                EXPECT_EQ(host::P_getVarInfoCount(name.c_str()), n);
            }
            EXPECT_EQ(host::getval("other"), 5);  // a list: every element sees it whole
        }
    }
    EXPECT_TRUE(messagesOf("warn_message").empty());
}

TEST_F(HostParams, EmptyArrayIsOneElement)
{
    orv::test::loadHostParameters("array \"\"\ntr 1 2\n");
    EXPECT_EQ(host::arrayElements(), 1);
    EXPECT_EQ(host::tr, 1);
}

// A run changes host globals; the next element starts from the parameter set again.
TEST_F(HostParams, EveryElementLoadsTheGlobalsAfresh)
{
    orv::test::loadHostParameters(
        "tr 1 3\nnt 2 4\narray \"(tr,nt)\"\n"
        "trise 0.0002\ntep -1e-5\ngpropdelay 2e-6\nte 0.03\np1 0.002\nnv 64\nroff 10\n"
        "seqcon \"ncsnn\"\npetable \"tab1\"\npss -0.5 0 0.5\ncoilLimits 1 2 3 4\nOBSch 2\n");
    EXPECT_EQ(host::tr, 1);
    EXPECT_EQ(host::nt, 2);
    host::trise *= std::numbers::sqrt3;
    host::gpropdelay += host::tep;
    host::tep = 0;
    host::te = 0.05;
    host::p1 = 0.003;
    host::nv = 1;
    host::roff = -123;
    host::petable = "centertomax";
    host::pss[0] = 9;
    host::beginElement(2);
    EXPECT_EQ(host::tr, 3);
    EXPECT_EQ(host::nt, 4);
    EXPECT_EQ(host::trise, 0.0002);
    EXPECT_EQ(host::tep, -1e-5);
    EXPECT_EQ(host::gpropdelay, 2e-6);
    EXPECT_EQ(host::te, 0.03);
    EXPECT_EQ(host::p1, 0.002);
    EXPECT_EQ(host::nv, 64);
    EXPECT_EQ(host::roff, 10);
    EXPECT_EQ(host::seqcon, "ncsnn");
    EXPECT_EQ(host::petable, "tab1");
    EXPECT_EQ(host::pss[0], -0.5);
    EXPECT_EQ(host::pss[2], 0.5);
    EXPECT_EQ(host::pss[3], 0);
    EXPECT_EQ(host::coilLimits[3], 4);
    EXPECT_EQ(host::OBSch, 2);
    // The getters read the set, never a global a run changed.
    host::tr = 99;
    EXPECT_EQ(host::getval("tr"), 3);
    double all[4] = {0, 0, 0, 0};
    EXPECT_EQ(host::S_getarray("tr", all, sizeof all), 2);
    EXPECT_EQ(all[0], 1);
    EXPECT_EQ(all[1], 3);
    EXPECT_EQ(all[2], 0);
}

// A list global that "array" names takes its element's value, as a single-valued global does;
// a list it does not name is seen whole by every element; S_getarray reads every value of both.
TEST_F(HostParams, AnArrayedListGivesItsGlobalTheElementsValue)
{
    struct Case {
        const char* set;
        std::vector<std::vector<double>> pss, coilLimits;  // per element, as many as are loaded
    };
    const Case cases[] = {
        {"pss -0.6 -0.2 0.3 0.7\ncoilLimits 1 2 3 4\narray \"pss\"\n",
         {{-0.6}, {-0.2}, {0.3}, {0.7}},
         {{1, 2, 3, 4}, {1, 2, 3, 4}, {1, 2, 3, 4}, {1, 2, 3, 4}}},
        {"pss -0.3 0.3\ncoilLimits 1 2\ntr 1 2\narray \"tr\"\n",
         {{-0.3, 0.3}, {-0.3, 0.3}},
         {{1, 2}, {1, 2}}},
        {"pss 0.1 0.2\ncoilLimits 5 6\narray \"(pss,coilLimits)\"\n", {{0.1}, {0.2}}, {{5}, {6}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.set);
        orv::test::loadHostParameters(c.set);
        ASSERT_EQ(host::arrayElements(), static_cast<int>(c.pss.size()));
        for (int ix = 1; ix <= host::arrayElements(); ++ix) {
            SCOPED_TRACE(ix);
            host::beginElement(ix);
            const auto& pss = c.pss[static_cast<std::size_t>(ix - 1)];
            const auto& limits = c.coilLimits[static_cast<std::size_t>(ix - 1)];
            for (std::size_t k = 0; k < 4; ++k) {
                EXPECT_EQ(host::pss[k], k < pss.size() ? pss[k] : 0.0) << k;
                EXPECT_EQ(host::coilLimits[k], k < limits.size() ? limits[k] : 0.0) << k;
            }
            double all[8] = {};
            const auto values = host::parameterSet().find("pss")->reals;
            ASSERT_EQ(host::S_getarray("pss", all, sizeof all), static_cast<int>(values.size()));
            for (std::size_t k = 0; k < values.size(); ++k) EXPECT_EQ(all[k], values[k]);
        }
    }
}

TEST_F(HostParams, DefaultsOfAnEmptySet)
{
    orv::test::loadHostParameters("");
    EXPECT_EQ(host::ix, 1);
    EXPECT_EQ(host::arraydim, 1);
    EXPECT_EQ(host::OBSch, 1);
    EXPECT_EQ(host::checkflag, 0);
    EXPECT_EQ(host::seqcon, "nccnn");
    EXPECT_EQ(host::gmax, 0);
    EXPECT_EQ(host::nuc_gamma(), 4257.7478);
    double e[3] = {1, 1, 1};
    host::getgradpowerintegral(e);
    EXPECT_EQ(e[0] + e[1] + e[2], 0);
}

TEST_F(HostParams, GettersOfMissingAndMismatchedParameters)
{
    orv::test::loadHostParameters("x 2.5\nname \"abcdef\"\noption \"checksilent, other\"\n");
    EXPECT_EQ(host::getval("nosuch"), 0);
    EXPECT_EQ(host::getvalnwarn("nosuch2"), 0);
    EXPECT_EQ(host::getval("name"), 0);  // a text is no number
    char buf[4] = {'?', '?', '?', '?'};
    EXPECT_EQ(host::getstrnwarn("nosuch3", buf, sizeof buf), -1);
    EXPECT_STREQ(buf, "");
    EXPECT_EQ(host::getstr("nosuch4", buf, sizeof buf), -1);
    const auto warnings = messagesOf("warn_message");
    ASSERT_EQ(warnings.size(), 3u);
    EXPECT_NE(warnings[0].find("'nosuch'"), std::string::npos);
    EXPECT_NE(warnings[1].find("'name'"), std::string::npos);
    EXPECT_NE(warnings[2].find("'nosuch4'"), std::string::npos);

    // A text longer than the caller's buffer is cut, with a warning, by both getters.
    EXPECT_EQ(host::getstrnwarn("name", buf, sizeof buf), 0);
    EXPECT_STREQ(buf, "abc");
    EXPECT_EQ(messagesOf("warn_message").size(), 4u);
    EXPECT_EQ(host::getstr("name", buf, sizeof buf), 0);
    EXPECT_STREQ(buf, "abc");
    EXPECT_EQ(messagesOf("warn_message").size(), 5u);
    EXPECT_NE(messagesOf("warn_message").back().find("'name' cut"), std::string::npos);
    char big[16];
    EXPECT_EQ(host::getstr("name", big, sizeof big), 0);
    EXPECT_STREQ(big, "abcdef");
    EXPECT_EQ(messagesOf("warn_message").size(), 5u);

    double v = -1;
    EXPECT_EQ(host::getRealSetDefault(0, "x", &v, 7), 0);
    EXPECT_EQ(v, 2.5);
    EXPECT_EQ(host::getRealSetDefault(0, "orvduty", &v, 7), -1);
    EXPECT_EQ(v, 7);
    EXPECT_EQ(host::option_check("checksilent"), 1);
    EXPECT_EQ(host::option_check("other"), 1);
    EXPECT_EQ(host::option_check("check"), 0);
    double arr[2];
    EXPECT_EQ(host::S_getarray("nosuch", arr, sizeof arr), 0);

    host::VarInfo info{0, 0, 99, 0};
    EXPECT_EQ(host::P_getVarInfo(1, "nosuch", &info), -1);
    EXPECT_EQ(info.size, 99);  // an unknown name leaves the record as it was
    EXPECT_EQ(host::P_getVarInfo(1, "name", &info), 0);
    EXPECT_EQ(info.size, 1);
    EXPECT_EQ(info.basicType, 2);
}

TEST_F(HostParams, DirectoriesWinOverTheSet)
{
    orv::test::loadHostParameters("userdir \"/from/file\"\n");
    host::setDirectories("/u", "/s");
    host::beginElement(1);
    EXPECT_EQ(host::userdir, "/u");
    EXPECT_EQ(host::systemdir, "/s");
    char buf[32];
    host::getstr("userdir", buf, sizeof buf);
    EXPECT_STREQ(buf, "/u");
}

TEST_F(HostParams, NucleusAndFigures)
{
    orv::test::loadHostParameters("tn \"P31\"\ngradenergy 1.5 2.5\n");
    EXPECT_EQ(host::nuc_gamma(), 1723.5);
    double e[3];
    host::getgradpowerintegral(e);
    EXPECT_EQ(e[0], 1.5);
    EXPECT_EQ(e[1], 2.5);
    EXPECT_EQ(e[2], 0);
    orv::test::loadHostParameters("tn \"Q9\"\nnucgamma 1000\n");
    EXPECT_EQ(host::nuc_gamma(), 1000);
}

}  // namespace
