// A sweep of every parameter the sequence reads: each in turn set to hostile values (0, -1, a
// tiny and a huge number, a count beyond 32 bits, a value of the wrong type, an empty and an
// overlong text, one longer than the host keeps) on the bundled default set, and orv-run run on
// it in the acquisition build under a memory and a time limit. Every run ends: no hang, no
// signal, an exit status from --help's table (out of memory is not among the outcomes: every
// count is bounded first); a refusal names the parameter or is one of the sequence's own fixed
// messages; a run that succeeds plays no wait below -1e-9 s and no number that is not finite. The
// table of names (sweep_names.h) is checked against the names the host's getters are asked
// during runs of the bundled sets (table_test.cpp, in every preset), so a parameter added later
// cannot be left out.
//
// Dev preset only: the sanitizers' shadow memory does not live under an address limit.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "host/standin.h"
#include "host/waits.h"
#include "support/support.h"
#include "sweep_names.h"

namespace orv::test {
namespace {

namespace fs = std::filesystem;

fs::path program()
{
    const char* bin = std::getenv("ORV_BIN_DIR");
    return fs::path(bin && *bin ? bin : ORV_BINARY_DIR) / "runner" / "orv-run";
}

// ---- the default set, one parameter changed ----

std::string quoted(const std::string& text)
{
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

// The default set with `name`'s line replaced by (or, when it has none, added as) `value`.
std::string withValue(const std::string& set, const std::string& name, const std::string& value)
{
    std::istringstream in(set);
    std::string out, line;
    bool replaced = false;
    while (std::getline(in, line)) {
        const std::size_t end = line.find_first_of(" \t");
        if (!replaced && line.substr(0, end) == name) {
            out += name + " " + value + "\n";
            replaced = true;
            continue;
        }
        out += line + "\n";
    }
    if (!replaced) out += name + " " + value + "\n";
    return out;
}

struct Hostile {
    std::string label;
    std::string value;
    bool wrongType = false;  // read as 0 or "" by the getters
};

std::vector<Hostile> hostileValues(Kind kind)
{
    if (kind == Kind::Host) return {};
    if (kind == Kind::Text)
        return {{"empty", quoted("")},
                {"overlong", quoted(std::string(1000, 'a'))},
                {"beyond the host's texts", quoted(std::string(host::maxTextValue + 1, 'a'))},
                {"a number", "1", true},
                {"a control byte", quoted("y\x1b[2J")}};
    std::vector<Hostile> v = {{"0", "0"},
                              {"-1", "-1"},
                              {"tiny", "1e-12"},
                              {"huge", "1e30"},
                              {"beyond 32 bits", "4294967297"},
                              {"a text", quoted("x"), true}};
    if (kind == Kind::List) v.push_back({"many", "1 2 3 4 5 6 7 8 9 10 11 12"});
    return v;
}

// ---- one orv-run under limits ----

struct Outcome {
    int status = -1;  // exit status; -1 killed by a signal or the time limit
    int signal = 0;
    bool timedOut = false;
    long maxRssKb = 0;
    std::string out, err, statements;
};

constexpr rlim_t kAddressLimit = 2048ul << 20;
constexpr int kSecondsLimit = 30;

class Runner {
public:
    explicit Runner(fs::path dir) : dir_(std::move(dir)) {}

    // Starts a run of `params` in slot `slot`; returns its pid.
    pid_t start(int slot, const std::string& params)
    {
        const fs::path d = dir_ / std::to_string(slot);
        fs::remove_all(d);
        fs::create_directories(d);
        writeFile(d / "params.par", params);
        const std::string prog = program().string();
        const std::string out = (d / "out").string();
        const std::string par = (d / "params.par").string();
        const std::string tmp = d.string();
        const pid_t pid = fork();
        if (pid == 0) {
            rlimit as{kAddressLimit, kAddressLimit};
            setrlimit(RLIMIT_AS, &as);
            rlimit cpu{kSecondsLimit, kSecondsLimit};
            setrlimit(RLIMIT_CPU, &cpu);
            const int o = open((d / "stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            const int e = open((d / "stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            dup2(o, 1);
            dup2(e, 2);
            setenv("TMPDIR", tmp.c_str(), 1);
            execl(prog.c_str(), prog.c_str(), "--out", out.c_str(), par.c_str(),
                  static_cast<char*>(nullptr));
            _exit(127);
        }
        return pid;
    }

    Outcome finish(int slot, pid_t pid)
    {
        Outcome o;
        int status = 0;
        rusage usage{};
        const auto begun = std::chrono::steady_clock::now();
        for (;;) {
            const pid_t r = wait4(pid, &status, WNOHANG, &usage);
            if (r == pid) break;
            if (std::chrono::steady_clock::now() - begun > std::chrono::seconds(kSecondsLimit)) {
                kill(pid, SIGKILL);
                wait4(pid, &status, 0, &usage);
                o.timedOut = true;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        if (WIFEXITED(status)) o.status = WEXITSTATUS(status);
        if (WIFSIGNALED(status)) o.signal = WTERMSIG(status);
        o.maxRssKb = usage.ru_maxrss;
        const fs::path d = dir_ / std::to_string(slot);
        o.out = readFile(d / "stdout");
        o.err = readFile(d / "stderr");
        if (fs::exists(d / "out" / "statements.txt"))
            o.statements = readFile(d / "out" / "statements.txt");
        return o;
    }

private:
    fs::path dir_;
};

// Runs every parameter set, a few at a time.
std::vector<Outcome> runAll(const fs::path& dir, const std::vector<std::string>& sets)
{
    Runner runner(dir);
    std::vector<Outcome> outcomes(sets.size());
    constexpr std::size_t kSlots = 4;
    std::vector<std::pair<std::size_t, pid_t>> running;
    std::size_t next = 0;
    while (next < sets.size() || !running.empty()) {
        while (running.size() < kSlots && next < sets.size()) {
            const int slot = static_cast<int>(next % 64);
            running.emplace_back(next, runner.start(slot, sets[next]));
            ++next;
        }
        const auto [index, pid] = running.front();
        outcomes[index] = runner.finish(static_cast<int>(index % 64), pid);
        running.erase(running.begin());
    }
    return outcomes;
}

// ---- what a successful run played ----

std::vector<std::string> topLevelArgs(const std::string& line)
{
    std::vector<std::string> args;
    const std::size_t open = line.find('(');
    const std::size_t close = line.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close < open) return args;
    std::string cur;
    int depth = 0;
    bool text = false;
    for (std::size_t i = open + 1; i < close; ++i) {
        const char c = line[i];
        if (text) {
            cur += c;
            if (c == '\\' && i + 1 < close)
                cur += line[++i];
            else if (c == '"')
                text = false;
            continue;
        }
        if (c == '"') text = true;
        if (c == '[') ++depth;
        if (c == ']') --depth;
        if (c == ',' && depth == 0) {
            args.push_back(cur);
            cur.clear();
            continue;
        }
        if (c != ' ' || !cur.empty()) cur += c;
    }
    args.push_back(cur);
    return args;
}

// The waits of a statement line: their argument positions, as the host's description of the
// statement names them (host/waits.h).
std::vector<std::size_t> waitsOf(const std::string& call, const std::vector<std::string>& a)
{
    const host::Statement* timed = host::timedStatement(call);
    if (!timed) return {};
    const auto value = [&a](int i) {
        const auto at = static_cast<std::size_t>(i);
        return at < a.size() ? std::strtod(a[at].c_str(), nullptr) : 0.0;
    };
    if (!host::waitsNow(*timed, value)) return {};
    std::vector<std::size_t> positions;
    for (const host::Wait& w : timed->waits)
        if (w.argument >= 0) positions.push_back(static_cast<std::size_t>(w.argument));
    return positions;
}

// The first wait below -1e-9 s or not finite, as "line"; "" when there is none.
std::string badWait(const std::string& statements)
{
    for (const std::string& line : splitLines(statements)) {
        const std::string call = line.substr(0, line.find('('));
        const auto args = topLevelArgs(line);
        for (std::size_t i : waitsOf(call, args)) {
            if (i >= args.size()) return line;
            char* end = nullptr;
            const double v = std::strtod(args[i].c_str(), &end);
            if (end == args[i].c_str() || !std::isfinite(v) || v < -host::waitRounding) return line;
        }
        for (const std::string& a : args)
            if (a == "nan" || a == "-nan" || a == "inf" || a == "-inf") return line;
    }
    return "";
}

bool holdsRawControlByte(const std::string& text)
{
    for (unsigned char c : text)
        if ((c < 0x20 && c != '\n' && c != '\t') || c == 0x7f) return true;
    return false;
}

// The sequence's own fixed messages, which name no parameter.
const char* const kFixedMessages[] = {
    "te is too short, minimum is",
    "Requested tr too short.",
    "please increate the diffusing gradient time",
    "Chirp power: ",
    "ERROR(s) in ORV, see list or Text Output",
    "Can not find RF shape",
    "Readout gradient too large, increase FOV",
    "Error in calculation of",
    "Duty cycle exceeds allowed limit",
    "Number of satbands [",
};

// Whether `text` holds `word` as a word of its own (not inside a longer name).
bool namesWord(const std::string& text, const std::string& word)
{
    auto inName = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
    for (std::size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) {
        const std::size_t end = at + word.size();
        if ((at == 0 || !inName(text[at - 1])) && (end == text.size() || !inName(text[end])))
            return true;
    }
    return false;
}

// The reason a failed run gives (the runner's lines about the run directory and the element
// left out).
std::string reasonOf(const Outcome& o)
{
    std::string reason;
    for (const std::string& line : splitLines(o.err))
        if (line.rfind("orv-run: run directory", 0) != 0 &&
            line.find("was aborted") == std::string::npos)
            reason += line + "\n";
    return reason;
}

std::string describe(const std::string& name, const Hostile& h, const Outcome& o)
{
    std::ostringstream s;
    s << name << " = " << h.label << ": status " << o.status << " signal " << o.signal
      << (o.timedOut ? " timed out" : "") << ", " << o.maxRssKb << " KB\n"
      << o.err.substr(0, 600);
    return s.str();
}

class Sweep : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!fs::exists(program())) GTEST_SKIP() << "orv-run is not built";
        resetAll();
    }
    void TearDown() override { resetAll(); }
};

TEST_F(Sweep, HostileValuesEndCleanly)
{
    TempDirs dirs;
    const std::string base = readFile(fs::path(ORV_SHARE_DIR) / "params" / "default.par");
    struct Case {
        std::string name;
        Hostile value;
    };
    std::vector<Case> cases;
    std::vector<std::string> sets;
    for (const Name& n : sweepNames())
        for (const Hostile& h : hostileValues(n.kind)) {
            cases.push_back({n.name, h});
            sets.push_back(withValue(base, n.name, h.value));
        }
    const std::vector<Outcome> outcomes = runAll(dirs.root() / "runs", sets);
    // The outcome of 0 or "" for each name, which a value of the wrong type must repeat.
    std::map<std::string, const Outcome*> plain;
    for (std::size_t i = 0; i < cases.size(); ++i)
        if (cases[i].value.label == "0" || cases[i].value.label == "empty")
            plain[cases[i].name] = &outcomes[i];

    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        const Outcome& o = outcomes[i];
        SCOPED_TRACE(describe(c.name, c.value, o));
        ASSERT_FALSE(o.timedOut);
        ASSERT_EQ(o.signal, 0);
        EXPECT_TRUE(o.status == 0 || o.status == 1 || o.status == 2) << "exit status " << o.status;
        EXPECT_FALSE(holdsRawControlByte(o.err)) << "a raw control byte on standard error";
        if (o.status == 0) {
            EXPECT_EQ(badWait(o.statements), "");
            continue;
        }
        const std::string reason = reasonOf(o);
        bool named = namesWord(reason, c.name);
        for (const char* m : kFixedMessages) named = named || reason.find(m) != std::string::npos;
        if (named) continue;
        // A value of the wrong type that the getters read as 0 or "": judged by that outcome.
        if (c.value.wrongType && plain.count(c.name)) {
            EXPECT_EQ(o.status, plain[c.name]->status);
            EXPECT_EQ(reason, reasonOf(*plain[c.name]));
            continue;
        }
        ADD_FAILURE() << "the refusal names neither " << c.name << " nor a fixed message";
    }
}

// The values that once took seconds to minutes and gigabytes before they failed, or failed
// naming nothing: each now ends at once (the test's time limit), small, with status 1 and the
// parameter named, and leaves no temporary file behind.
TEST_F(Sweep, ReproducersEndAtOnceNamingTheParameter)
{
    struct Row {
        const char* name;
        const char* value;
        const char* named;  // a text of the refusal
    };
    // clang-format off
    const Row rows[] = {
        {"nseg", "1e9",
         "echo train length etl 6.4e-08 is below 1 (nv 64, fract_ky 32, nseg 1e+09)"},
        {"nseg", "2147483648", "echo train length etl 2.98023e-08 is below 1"},
        {"nseg", "1e-12", "nseg (1e-12 shots) must be at least 1"},
        {"ssepi", "1e9", "ssepi (1e+09) adds 2*ssepi readout lobes"},
        {"np", "1e9", "np 1e+09 is above 65536"},
        {"np", "2147483648", "np 2147483648 is above 65536"},
        {"np", "1e30", "np 1e+30 is above 65536"},
        {"nv", "1e9", "nv 1e+09 is above 4096"},
        {"nv", "63", "nv (63) must be a whole even number: fract_ky is nv/2"},
        {"np", "1", "np must be >= 2 (1)"},
        {"ns", "1.5", "ns (1.5) must be a whole number of slices, from 1 to 256"},
        {"ns", "1e-12", "ns (1e-12) must be a whole number of slices, from 1 to 256"},
        {"ddrsr", "0.5", "ddrsr (0.5 Hz) must be 0 (the default) or at least 100000 Hz"},
        {"at", "-1", "at must be >= 0 (-1 s)"},
        {"trise", "2147483648", "trise 2147483648 s is above 0.01 s"},
        {"trise", "0.5", "trise 0.5 s is above 0.01 s"},
        {"aqtm", "0.5", "aqtm 0.5 s is above 0.1 s"},
        {"skip", "0.5", "skip 0.5 s is above 0.01 s"},
        {"tblip", "0.5", "tblip 0.5 s is above 0.01 s"},
        {"trampfixed", "0.5", "trampfixed 0.5 s is above 0.01 s"},
        {"cpcor", "1e-12",
         "the chirp's reference length cpcor * p3 / 2 (1e-12 * 4e-05 s / 2) is below 0.1 us"},
        {"Rvalue", "1e-12",
         "Rvalue (1e-12, the chirps' time-bandwidth product) must be at least 1"},
        {"Rvalue", "1e9",
         "Rvalue (1e+09, the chirps' time-bandwidth product) must be at least 1 and below"},
        {"belta", "1e-12",
         "the chirp length Tp (6.272e+09 s = Ta 0.025088 s * 0.25 / belta 1e-12)"},
        {"tep", "1e30", "tep (1e+30 s) must lie within +-0.01 s"},
        {"ticks", "-1", "ticks (-1) must lie between 0 and 1e+06"},
        // Once a slice gradient too weak to scale into DAC values, and a temporary file left.
        {"thk", "1e308", "thk 1e+308 mm is above 1000 mm, the most this system plays"},
    };
    // clang-format on
    TempDirs dirs;
    const std::string base = readFile(fs::path(ORV_SHARE_DIR) / "params" / "default.par");
    std::vector<std::string> sets;
    for (const Row& r : rows) sets.push_back(withValue(base, r.name, r.value));
    const std::vector<Outcome> outcomes = runAll(dirs.root() / "runs", sets);
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        const Row& r = rows[i];
        const Outcome& o = outcomes[i];
        SCOPED_TRACE(describe(r.name, {r.value, r.value}, o));
        EXPECT_EQ(o.status, 1);
        EXPECT_NE(o.err.find(std::string("ERROR orvspen: ") + r.named), std::string::npos);
        EXPECT_LT(o.maxRssKb, 100 * 1024);
        EXPECT_FALSE(holdsRawControlByte(o.err) || holdsRawControlByte(o.out));
    }
    for (const auto& entry : fs::recursive_directory_iterator(dirs.root()))
        EXPECT_EQ(entry.path().filename().string().rfind(".orv-tmp.", 0), std::string::npos)
            << entry.path();
}

}  // namespace
}  // namespace orv::test
