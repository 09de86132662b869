// The ordered call log: statements with their arguments, display and timing records, lists,
// commands and messages, and what the host hands back.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <bit>
#include <cfenv>
#include <cfloat>
#include <climits>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "host/internal.h"
#include "host/standin.h"
#include "host/statements.h"
#include "host_support.h"
#include "support.h"

namespace {

class HostLog : public orv::test::OrvTest {};

TEST_F(HostLog, StatementsAreRenderedWithTheirArgumentsInOrder)
{
    struct Case {
        void (*issue)();
        const char* text;
    };
    const Case cases[] = {
        {[] { host::delay(4e-6); }, "delay(4e-06)"},
        {[] { host::status(0); }, "status(0)"},
        {[] { host::set_rotation_matrix(0, 90, 45.5); }, "set_rotation_matrix(0, 90, 45.5)"},
        {[] { host::genPower(30, host::OBSch); }, "genPower(30, 1)"},
        {[] { host::genPowerF(4095, 1); }, "genPowerF(4095, 1)"},
        {[] { host::genPhase(0, 1); }, "genPhase(0, 1)"},
        {[] { host::rcvroff(); }, "rcvroff()"},
        {[] { host::msloop('c', 3, host::v25, host::v26); }, "msloop('c', 3, 25, 26)"},
        {[] { host::endmsloop('s', host::v26); }, "endmsloop('s', 26)"},
        {[] { host::nowait_loop(2, host::v3, host::v4); }, "nowait_loop(2, 3, 4)"},
        {[] { host::sub(host::one, host::v11, host::v11); }, "sub(51, 11, 11)"},
        {[] { host::getelem(host::t1, host::ct, host::v1); }, "getelem(101, 60, 1)"},
        {[] { host::ifrtEQ(host::vslice_ctr, host::vslices, host::vtest); }, "ifrtEQ(75, 76, 70)"},
        {[] { host::acquire(128, 1.0 / 250000); }, "acquire(128, 4e-06)"},
        {[] { host::genRFShapedPulse(0.002, "sinc", host::v1, 1e-5, 2e-5, 0, 0, 1); },
         "genRFShapedPulse(0.002, \"sinc\", 1, 1e-05, 2e-05, 0, 0, 1)"},
        {[] { host::gen_shapedpulseoffset("gauss", 0.01, host::zero, 1e-5, 1e-5, -420.5, 1); },
         "gen_shapedpulseoffset(\"gauss\", 0.01, 50, 1e-05, 1e-05, -420.5, 1)"},
        {[] {
             host::phase_encode3_oblshapedgradient("ro", "", "ss", 0.001, 1.5, 0, -2, 0, 0.1, 0, 0,
                                                   host::v29, 0, 0, 1, 0, 1, 0, 0);
         },
         "phase_encode3_oblshapedgradient(\"ro\", \"\", \"ss\", 0.001, 1.5, 0, -2, 0, 0.1, 0, 0, "
         "29, 0, 0, "
         "1, 0, 1, 0, 0)"},
        {[] {
             const int ph[8] = {0, 2, 1, 3, 0, 2, 1, 3};
             host::settable(host::t1, 8, ph);
         },
         "settable(101, 8, [0, 2, 1, 3, 0, 2, 1, 3])"},
        {[] { host::setacqmode(18); }, "setacqmode(18)"},
        {[] { host::loop_check(); }, "loop_check()"},
        {[] { host::g_setExpTime(12.5); }, "g_setExpTime(12.5)"},
        {[] { host::loadtable("tab\"1"); }, "loadtable(\"tab\\\"1\")"},
        {[] { host::zev_loadtable("centertomax"); }, "zev_loadtable(\"centertomax\")"},
    };
    for (const auto& c : cases) c.issue();
    const auto s = host::statements();
    ASSERT_EQ(s.size(), std::size(cases));
    for (std::size_t i = 0; i < s.size(); ++i) EXPECT_EQ(s[i], cases[i].text);
    EXPECT_TRUE(host::commands().empty());
    EXPECT_TRUE(host::messages().empty());
}

TEST_F(HostLog, TimingRecordsKeepTheirArgumentCount)
{
    host::ZEVtimer(137, 0, 0, 0);
    const int none[4] = {0, 0, 0, 0};
    const double d = 4e-6;
    host::ZEVtimer(10, 0, 0, 1, none, &d);
    const int slot[4] = {host::zero, 0, 0, 0};
    host::ZEVtimer(70, 52, 1, 0, slot, nullptr);
    const auto& log = host::callLog();
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0].args.size(), 4u);
    EXPECT_EQ(log[0].text, "ZEVtimer(137, 0, 0, 0)");
    EXPECT_EQ(log[1].args.size(), 9u);
    EXPECT_EQ(log[1].text, "ZEVtimer(10, 0, 0, 1, 0, 0, 0, 0, 4e-06)");
    EXPECT_EQ(log[2].text, "ZEVtimer(70, 52, 1, 0, 50, 0, 0, 0)");
}

TEST_F(HostLog, DisplayRecordIsTheFormattedTemplate)
{
    const int r = host::ZEVprint(4e-6, "10 delay  1 0 1 4e-6 %.10f \n",
                                 static_cast<double>(static_cast<float>(4e-6)));
    EXPECT_EQ(r, 0);
    const auto& e = host::callLog().back();
    EXPECT_EQ(e.call, "ZEVprint");
    EXPECT_EQ(e.text, "10 delay  1 0 1 4e-6 0.0000040000 \n");
    EXPECT_EQ(e.duration, 4e-6);
    EXPECT_EQ(host::streamText(host::Stream::Statement), "10 delay  1 0 1 4e-6 0.0000040000 \n");
}

// The integer a "44 poffset" record returns stands for the frequency gen_poffset gives.
TEST_F(HostLog, PoffsetRecordReturnsTheFrequencyOfGenPoffset)
{
    orv::test::loadHostParameters("tn \"H1\"\n");
    const struct {
        double position, gradient;
    } cases[] = {{1.25, 0.8}, {-2.0, 1.1}, {0.0, 3.0}, {0.731, -2.345}};
    for (const auto& c : cases) {
        const float pos = static_cast<float>(c.position), grad = static_cast<float>(c.gradient);
        const double f = host::gen_poffset(pos, grad, 1);
        EXPECT_DOUBLE_EQ(f, 4257.7478 * pos * grad);
        const int r =
            host::ZEVprint(0, "44 poffset  1 0 3 pro %.10f epiro_grad.roamp %.10f  resto %.10f\n",
                           static_cast<double>(pos), static_cast<double>(grad), 12.3);
        EXPECT_EQ(r, std::lround(f)) << c.position << " " << c.gradient;
    }
}

TEST_F(HostLog, ListsFollowTheirFormulasAndNumbers)
{
    orv::test::loadHostParameters("nucgamma 1000\n");
    const double pos[3] = {-1, 0, 2};
    double list[3] = {0, 0, 0};
    host::gen_offsetlist(pos, 0.5, 10, list, 3, 'c', 1);
    EXPECT_EQ(list[0], -490);
    EXPECT_EQ(list[1], 10);
    EXPECT_EQ(list[2], 1010);
    const double g[3] = {1, 2, 3};
    host::gen_offsetglist(pos, g, 0, list, 3, 'i', 1);
    EXPECT_EQ(list[0], -1000);
    EXPECT_EQ(list[2], 6000);
    EXPECT_EQ(host::gen_shapelist_init("sinc", 0.002, list, 3, 0.5, 'c', 1), 1);
    EXPECT_EQ(host::zev_shapelist("shapelist", 156, 10, "c", 0.004, list, 3, 1.0, 'c', "a", "b",
                                  "c", "d", "e", "f"),
              2);
    host::beginElement(1);  // a new run hands out numbers from 1 again
    EXPECT_EQ(host::gen_shapelist_init("sinc", 0.002, list, 3, 0.5, 'c', 1), 1);
    const auto s = host::statements();
    EXPECT_EQ(s[0], "gen_offsetlist([-1, 0, 2], 0.5, 10, 3, 'c', 1)");
    EXPECT_EQ(s[3],
              "zev_shapelist(\"shapelist\", 156, 10, \"c\", 0.004, [-1000, 0, 6000], 3, 1, 'c', "
              "\"a\", \"b\", \"c\", \"d\", \"e\", \"f\")");
}

TEST_F(HostLog, CommandsAndMessagesInOneOrderedLog)
{
    auto calls = [] {
        host::putCmd("exists('%s','parameter'):$ex\n", "te");
        host::delay(1);
        host::warn_message("glim is %d%%", 20);
        host::text_message("line");
        EXPECT_EQ(
            orv::test::abortMessage([] { host::abort_message("%s", "100% done\n, please check"); }),
            "100% done\n, please check");
    };
    std::vector<std::string> seen;
    host::setLogSink([&seen](const host::LogEntry& e) { seen.push_back(e.text); });
    calls();
    host::setLogSink({});
    const std::vector<std::string> expected = {"exists('te','parameter'):$ex\n", "delay(1)",
                                               "warn_message: glim is 20%", "text_message: line",
                                               "abort_message: 100% done\n, please check"};
    EXPECT_EQ(seen, expected);             // written through, in the order of the calls
    EXPECT_TRUE(host::callLog().empty());  // and not kept: a long run holds no log
    calls();                               // without a sink the log keeps every entry
    std::vector<std::string> all;
    for (const auto& e : host::callLog()) all.push_back(e.text);
    EXPECT_EQ(all, expected);
    EXPECT_EQ(host::commands(), std::vector<std::string>{"exists('te','parameter'):$ex\n"});
    EXPECT_EQ(host::messages().size(), 3u);
    EXPECT_EQ(host::streamText(host::Stream::Message),
              "warn_message: glim is 20%\ntext_message: line\nabort_message: 100% done\n, please "
              "check\n");
}

// A formatted text comes out whole at every length, one that fills the first try's buffer and
// one past it included.
TEST_F(HostLog, FormattedTextsAreWholeAtEveryLength)
{
    for (const std::size_t length : {0u, 1u, 254u, 255u, 256u, 257u, 4000u}) {
        SCOPED_TRACE(length);
        const std::string text(length, 'x');
        host::clearLog();
        host::putCmd("%s", text.c_str());
        host::warn_message("%s%d", text.c_str(), 7);
        EXPECT_EQ(host::commands(),
                  length == 0 ? std::vector<std::string>{""} : std::vector<std::string>{text});
        EXPECT_EQ(host::messages(), std::vector<std::string>{"warn_message: " + text + "7"});
    }
}

// `pairs` pairs of numbers from `seed`: one of any magnitude and sign, from its bits (NaNs and
// infinities among them), then one of a line's size (within 1e-4 to 1e7, either sign).
std::vector<double> numbersOfEveryKind(std::uint64_t seed, int pairs)
{
    std::uint64_t state = seed;
    const auto next = [&state] {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    };
    std::vector<double> values;
    for (int i = 0; i < pairs; ++i) {
        values.push_back(std::bit_cast<double>(next()));
        const double unit = static_cast<double>(next() >> 11) / 9007199254740992.0 - 0.5;
        values.push_back(unit * std::pow(10.0, static_cast<int>(next() % 12) - 4));
    }
    return values;
}

// The host formats its lines as printf does: the plain conversions it writes itself (%s, %d,
// %i, %ld, %lld, %zu, %f, %.Nf, %%) come out as printf writes them, the rest through printf;
// numbers at the edges of their range, ties of the decimal rounding, -0, numbers of every
// magnitude and, where printf follows another rounding mode, that mode.
template <typename... Args>
std::string printed(const char* format, Args... args)
{
    const int n = std::snprintf(nullptr, 0, format, args...);
    std::string out(static_cast<std::size_t>(n) + 1, '\0');
    std::snprintf(out.data(), out.size(), format, args...);
    out.resize(static_cast<std::size_t>(n));
    return out;
}
#define EXPECT_AS_PRINTF(...) \
    EXPECT_EQ(host::detail::format(__VA_ARGS__), printed(__VA_ARGS__)) << #__VA_ARGS__

TEST_F(HostLog, PlainFormatsAreWrittenAsPrintfWritesThem)
{
    EXPECT_EQ(host::detail::format("exists('pe_table','parameter'):$ex\n"),
              "exists('pe_table','parameter'):$ex\n");
    EXPECT_AS_PRINTF("100%% done, %d%%", 7);
    EXPECT_AS_PRINTF("  pe_table[%d] = %lld\n", 12, -31LL);
    EXPECT_AS_PRINTF("%d %i %d %i", INT_MIN, INT_MAX, 0, -1);
    EXPECT_AS_PRINTF("%ld %li %lld %lli", LONG_MIN, LONG_MAX, LLONG_MIN, LLONG_MAX);
    EXPECT_AS_PRINTF("%zu %zu", std::size_t{0}, SIZE_MAX);
    EXPECT_AS_PRINTF("%s%f", "p1= ", 1820.719787);
    EXPECT_AS_PRINTF("[%s][%s]", "", "a text");
    EXPECT_AS_PRINTF("  setvalue('%s',%.10f,%d,'processed')\n", "tpwr1", 24.0, 3);
    // Other conversions, flags, widths and precisions: through printf.
    EXPECT_AS_PRINTF("%5d|%-5d|%05d|%+d|% d", 42, 42, 42, 42, 42);
    EXPECT_AS_PRINTF("%5s|%-5s|%.2s", "ab", "ab", "abc");
    EXPECT_AS_PRINTF("%g %e %.17g %a", 0.1, 0.1, 0.1, 0.1);
    EXPECT_AS_PRINTF("%x %X %o %u %c %02x", 255, 255, 8, 3u, 'c', 7);
    EXPECT_AS_PRINTF("%lf %Lf %8.3f %-8.3f| %+f % f %#.0f", 1.5, 2.5L, 1.5, 1.5, 1.5, 1.5, 2.0);
    EXPECT_AS_PRINTF("%zd %hd %hhd %jd", static_cast<std::ptrdiff_t>(-3), static_cast<short>(-4),
                     static_cast<signed char>(-5), static_cast<intmax_t>(-6));
    EXPECT_AS_PRINTF("%.1000f", 1.0);
    const char* none = nullptr;
    EXPECT_EQ(host::detail::format("[%s]", none), "[(null)]");
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double fixed[] = {
        0.0,      -0.0,    1e-7,   -1e-7,  5e-7,           -5e-7, 0.5,   1.5,    2.5,
        -2.5,     0.125,   0.375,  0.1,    1e15 + 0.5,     1e22,  1e300, -1e300, DBL_MAX,
        -DBL_MAX, DBL_MIN, 5e-324, 0.0625, 999999.9999995, inf,   -inf,  nan,    -nan};
    for (const double v : fixed) {
        EXPECT_AS_PRINTF("%f", v);
        EXPECT_AS_PRINTF("%.0f", v);
        EXPECT_AS_PRINTF("%.f", v);
        EXPECT_AS_PRINTF("%.1f %.2f %.3f", v, v, v);
        EXPECT_AS_PRINTF("%.10f", v);
        EXPECT_AS_PRINTF("%.17f", v);
        EXPECT_AS_PRINTF("%.99f", v);
    }
    // Numbers of every magnitude and sign, from their bits, and numbers of a line's size.
    for (const double v : numbersOfEveryKind(0x9e3779b97f4a7c15u, 20000)) {
        EXPECT_AS_PRINTF("%f", v);
        EXPECT_AS_PRINTF("%.10f", v);
        EXPECT_AS_PRINTF("%.3f", v);
    }
    // Where the rounding mode is another, printf follows it.
    const int mode = std::fegetround();
    for (const int other : {FE_UPWARD, FE_DOWNWARD, FE_TOWARDZERO}) {
        std::fesetround(other);
        EXPECT_AS_PRINTF("%f %f %.10f", 0.1, -0.1, 2.0 / 3.0);
        std::fesetround(mode);
    }
    const std::string nearest = printed("%f", 0.1);
    std::fesetround(FE_UPWARD);
    const std::string upward = printed("%f", 0.1);
    std::fesetround(mode);
    EXPECT_NE(upward, nearest) << "the rounding mode is not printf's";
}

// Under a locale whose decimal point is a comma (which the program never sets, but a library or
// a test of its own might), the fixed formats come out as printf writes them there: the C
// locale's text with its point a comma. The locale is the process's; it is set back to "C".
TEST_F(HostLog, PlainFormatsUnderADecimalCommaAreWrittenAsPrintfWritesThem)
{
    struct NumericLocale {
        ~NumericLocale() { std::setlocale(LC_NUMERIC, "C"); }
    } restored;
    const char* const candidates[] = {"de_DE.UTF-8", "de_DE.utf8",  "de_DE",       "fr_FR.UTF-8",
                                      "fr_FR.utf8",  "nl_NL.UTF-8", "es_ES.UTF-8", "it_IT.UTF-8",
                                      "ru_RU.UTF-8", "pt_BR.UTF-8", "pl_PL.UTF-8", "sv_SE.UTF-8"};
    const char* comma = nullptr;
    for (const char* name : candidates) {
        if (std::setlocale(LC_NUMERIC, name) &&
            std::string_view(std::localeconv()->decimal_point) == ",") {
            comma = name;
            break;
        }
    }
    // Where none is installed but the system has the locales' sources, one is compiled for this
    // test alone into a directory of its own (LOCPATH), so that the row runs on a bare machine too.
    struct CompiledLocales {
        std::filesystem::path root;
        ~CompiledLocales()
        {
            unsetenv("LOCPATH");
            std::error_code ignored;
            if (!root.empty()) std::filesystem::remove_all(root, ignored);
        }
    } compiled;
    std::string made = (std::filesystem::temp_directory_path() / "orv-locale-XXXXXX").string();
    if (!comma && std::filesystem::exists("/usr/share/i18n/locales/de_DE") &&
        mkdtemp(made.data())) {
        compiled.root = made;
        const std::string target = (compiled.root / "de_DE.UTF-8").string();
        const char* const argv[] = {"localedef", "-i",           "de_DE", "-f",
                                    "UTF-8",     target.c_str(), nullptr};
        pid_t pid = -1;
        int status = -1;
        if (posix_spawnp(&pid, "localedef", nullptr, nullptr, const_cast<char* const*>(argv),
                         environ) == 0 &&
            waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) <= 1 &&
            setenv("LOCPATH", compiled.root.c_str(), 1) == 0) {
            if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8") &&
                std::string_view(std::localeconv()->decimal_point) == ",")
                comma = "de_DE.UTF-8";
        }
    }
    if (!comma) {
        std::setlocale(LC_NUMERIC, "C");
        GTEST_SKIP() << "no locale with a decimal comma is installed (de_DE.UTF-8 and others "
                        "tried; locale -a lists those there are), and none could be compiled "
                        "from /usr/share/i18n/locales with localedef";
    }
    SCOPED_TRACE(comma);
    // What printf writes in the C locale, its points commas (the formats hold no other point).
    const auto withComma = [](const char* format, double v) {
        std::setlocale(LC_NUMERIC, "C");
        std::string text = printed(format, v, v, v, v, 7);
        for (char& c : text)
            if (c == '.') c = ',';
        return text;
    };
    const char* const format = "%f|%.0f|%.3f|%.10f [%d]";
    std::vector<double> values = {0.0, -0.0,        0.5,  1.5,     -2.5,
                                  0.1, 1820.719787, 1e22, DBL_MIN, 5e-324};
    const std::vector<double> more = numbersOfEveryKind(0x2545f4914f6cdd1du, 5000);
    values.insert(values.end(), more.begin(), more.end());
    for (const double v : values) {
        const std::string expected = withComma(format, v);
        ASSERT_NE(std::setlocale(LC_NUMERIC, comma), nullptr);
        const std::string formatted = host::detail::format(format, v, v, v, v, 7);
        const std::string there = printed(format, v, v, v, v, 7);
        EXPECT_EQ(formatted, there) << v;
        EXPECT_EQ(formatted, expected) << v;
        if (formatted != there || formatted != expected) break;  // one value tells
    }
}
#undef EXPECT_AS_PRINTF

TEST_F(HostLog, NonFiniteStatementArgumentsEndTheRun)
{
    EXPECT_THROW(host::delay(NAN), host::RunAborted);
    EXPECT_THROW(host::ZEVprint(INFINITY, "10 delay  1 0 1 x %.10f \n", 1.0), host::RunAborted);
    const double bad = NAN;
    const int none[4] = {0, 0, 0, 0};
    EXPECT_THROW(host::ZEVtimer(10, 0, 0, 1, none, &bad), host::RunAborted);
    const double pos[2] = {0, NAN};
    double list[2];
    EXPECT_THROW(host::gen_offsetlist(pos, 1, 0, list, 2, 'c', 1), host::RunAborted);
    EXPECT_TRUE(host::statements().empty());
    EXPECT_EQ(host::messages().size(), 4u);
}

// A program of its own sets no sink: each message reaches its echo (standard error, unless
// chosen otherwise) as it is logged, one line each as the message stream renders it, and stays
// in the log; statements and commands are not echoed, and with a sink (the runner's) or no echo
// (the tests') nothing is.
TEST_F(HostLog, WithoutASinkMessagesAreEchoedAsTheyCome)
{
    std::FILE* echo = std::tmpfile();
    ASSERT_NE(echo, nullptr);
    const auto echoed = [echo] {
        std::string text(static_cast<std::size_t>(std::ftell(echo)), '\0');
        std::rewind(echo);
        text.resize(std::fread(text.data(), 1, text.size(), echo));
        return text;
    };
    EXPECT_EQ(host::setMessageEcho(echo), nullptr);  // the tests' support turned it off
    host::warn_message("Gradient shape file \"%s\" cannot be opened", "/nouser/shapelib/g.GRD");
    host::delay(1);
    host::putCmd("te= %f\n", 0.05);
    host::text_message("two\nlines\n");
    EXPECT_THROW(host::abort_message("stop at %d%%", 100), host::RunAborted);
    const std::string expected =
        "warn_message: Gradient shape file \"/nouser/shapelib/g.GRD\" cannot be opened\n"
        "text_message: two\nlines\n"
        "abort_message: stop at 100%\n";
    EXPECT_EQ(echoed(), expected);
    EXPECT_EQ(host::streamText(host::Stream::Message), expected);

    std::vector<host::LogEntry> sunk;
    host::setLogSink([&sunk](const host::LogEntry& e) { sunk.push_back(e); });
    host::warn_message("to the sink");
    host::setLogSink({});
    EXPECT_EQ(sunk.size(), 1u);
    EXPECT_EQ(host::setMessageEcho(nullptr), echo);
    host::warn_message("nowhere");
    EXPECT_EQ(echoed(), expected);
    std::fclose(echo);
    // The process-start state, which resetHost restores, echoes to standard error.
    host::resetHost();
    EXPECT_EQ(host::setMessageEcho(nullptr), stderr);
}

// The host's own reset, the one resetAll() runs, called here because it is what is tested.
TEST_F(HostLog, ResetForgetsEverything)
{
    orv::test::loadHostParameters("tr 1\n");
    host::delay(1);
    host::setToolDirectory("/x");
    host::resetHost();
    EXPECT_TRUE(host::callLog().empty());
    EXPECT_EQ(host::getvalnwarn("tr"), 0);
    EXPECT_EQ(host::tr, 0);
    EXPECT_EQ(host::ix, 0);
    EXPECT_EQ(host::toolDirectory(), "");
}

}  // namespace
