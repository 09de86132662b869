// Values the scanner could not play as the sequence would write them back end the run before the
// stream, with a message that names the parameter: each row ends the run before the stream's
// first statement (and, where the refusal comes before them, before the excitation's width is
// written and the generator runs).
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "base/params.h"
#include "base/text.h"
#include "modules/globals.h"
#include "sequence_fixture.h"

namespace orv::test {
namespace {

using RefusalsTest = SequenceTest;

struct Refusal {
    const char* what;
    std::vector<Change> changes;
    const char* named;              // a text the message holds
    bool beforeExcitation = false;  // nor "p1= " nor the generator
};

// The minimum te with the rephaser outlasting the echo's first half (glim 5).
double minimumTe()
{
    return lastSequenceRun().TEmin;
}

TEST_F(RefusalsTest, EachEndsTheRunNamingTheParameter)
{
    install("default.par", {{"glim", 5.0}});
    run();
    const double te = minimumTe() - 1e-9;
    // An excitation shape whose time-bandwidth product is 0.
    {
        std::ofstream f(dirs().user() / "shapelib" / "flat.RF");
        f << "# VERSION       1.0\n# TYPE          selective\n# MODULATION    amplitude\n"
             "# EXCITEWIDTH   0.0\n# INVERTWIDTH   0.0\n# INTEGRAL      1.0\n"
             "# RF_FRACTION   0.5000\n# STEPS         2\n"
             "       0.0         1023.0         1.0\n       0.0         1023.0         1.0\n";
    }
    // clang-format off
    const Refusal rows[] = {
        {.what = "te 1 ns below a long rephaser's minimum",
         .changes = {{"glim", 5.0}, {"minte", "n"}, {"te", te}},
         .named = "te is too short, minimum is"},
        {.what = "at above aqtm", .changes = {{"at", 0.0003}},
         .named = "at (0.0003 s) is above aqtm (0.000256 s)", .beforeExcitation = true},
        {.what = "alfa negative", .changes = {{"alfa", -1e-6}},
         .named = "alfa must be >= 0 (-1e-06 s)", .beforeExcitation = true},
        {.what = "rof1 negative", .changes = {{"rof1", -1e-6}}, .named = "rof1 must be >= 0",
         .beforeExcitation = true},
        {.what = "rof2 negative", .changes = {{"rof2", -1e-6}}, .named = "rof2 must be >= 0",
         .beforeExcitation = true},
        {.what = "nt 0", .changes = {{"nt", 0.0}}, .named = "nt must be >= 1 (0)",
         .beforeExcitation = true},
        {.what = "nt -1", .changes = {{"nt", -1.0}}, .named = "nt must be >= 1 (-1)",
         .beforeExcitation = true},
        {.what = "ssc -1", .changes = {{"ssc", -1.0}}, .named = "ssc must be >= 0 (-1)",
         .beforeExcitation = true},
        {.what = "no such excitation shape, orvabort 1",
         .changes = {{"p1pat", "nosuch"}, {"orvabort", 1.0}},
         .named = "p1pat: the excitation shape 'nosuch.RF' cannot be found",
         .beforeExcitation = true},
        {.what = "excitation of no time-bandwidth product", .changes = {{"p1pat", "flat"}},
         .named = "p1pat: the excitation shape 'flat' has no time-bandwidth product above 0",
         .beforeExcitation = true},
        {.what = "excitation of no time-bandwidth product, orvabort 1",
         .changes = {{"p1pat", "flat"}, {"orvabort", 1.0}},
         .named = "p1pat: the excitation shape 'flat'", .beforeExcitation = true},
        {.what = "p3 0", .changes = {{"p3", 0.0}}, .named = "cpcor * p3 (1 * 0 s) is not above 0"},
        {.what = "an echo train below 1", .changes = {{"nseg", 1e9}},
         .named = "echo train length etl 6.4e-08 is below 1 (nv 64, fract_ky 32, nseg 1e+09)",
         .beforeExcitation = true},
    };
    // clang-format on
    for (const Refusal& row : rows) {
        SCOPED_TRACE(row.what);
        install("default.par", row.changes);
        const std::string message = abortOf();
        EXPECT_NE(message.find(row.named), std::string::npos) << message;
        EXPECT_EQ(message.rfind("ERROR orvspen: ", 0) == 0 || message.rfind("Chirp ", 0) == 0, true)
            << message;
        // The stream proper was not begun.
        EXPECT_FALSE(issued("status"));
        EXPECT_FALSE(issued("delay"));
        for (const auto& e : host::callLog()) {
            if (row.beforeExcitation) {
                EXPECT_NE(e.text.rfind("p1= ", 0), 0u) << e.text;
                EXPECT_NE(e.call, "system") << e.text;
            }
        }
    }
}

// A chirp above the power limit: the fixed "Chirp power" message, after a warning that names
// the figure, the limit and what sets the power in this run, each figure as the run has it; the
// power follows cpcor, Rvalue and belta as the warning says (p3 does not move it), and a lower
// belta plays.
TEST_F(RefusalsTest, TheChirpPowerLimitNamesWhatSetsThePower)
{
    const std::string power =
        "ERROR orvspen: the chirp's power (53 dB) is above 50 dB: on the "
        "calibration of rfcoil 'volume' it rises with cpcor (";
    const std::string length =
        "falls with the chirp's length (Tp 0.012544 s = Ta 0.025088 s * "
        "0.25 / belta 0.5) by 20 dB: ";
    struct Row {
        const char* what;
        std::vector<Change> changes;
        std::string warning;  // empty: the run plays
    };
    // clang-format off
    const Row rows[] = {
        {"cpcor 20", {{"cpcor", 20.0}},
         power + "20) by 20 dB a decade and with Rvalue (60) by 10 dB, and " + length +
             "lower cpcor, Rvalue or belta\n"},
        {"cpcor 20, p3 twice as long", {{"cpcor", 20.0}, {"p3", 8e-5}},
         power + "20) by 20 dB a decade and with Rvalue (60) by 10 dB, and " + length +
             "lower cpcor, Rvalue or belta\n"},
        {"cpcor 10, Rvalue 240", {{"cpcor", 10.0}, {"Rvalue", 240.0}},
         power + "10) by 20 dB a decade and with Rvalue (240) by 10 dB, and " + length +
             "lower cpcor, Rvalue or belta\n"},
        {"cpcor 20, Resmod FT", {{"cpcor", 20.0}, {"Resmod", "FT"}},
         power + "20) by 20 dB a decade and with Rvalue (64 = nv/nseg * 0.25 / belta / "
             "(1 - belta), Resmod \"FT\") by 10 dB, and " + length + "lower cpcor or belta\n"},
        {"cpcor 20, belta 0.25: a chirp twice as long", {{"cpcor", 20.0}, {"belta", 0.25}}, ""},
    };
    // clang-format on
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        install("default.par", row.changes);
        const std::string message = abortOf();
        const std::vector<std::string> said = messages();
        if (row.warning.empty()) {
            EXPECT_EQ(message, "(no abort)");
            EXPECT_TRUE(issued("status"));
            continue;
        }
        EXPECT_EQ(message, "Chirp power: 53.000000 maybe too high\n, please check");
        ASSERT_EQ(said.size(), 2u);
        EXPECT_EQ(said[0], row.warning);
        EXPECT_FALSE(issued("status"));
    }
}

// A formula as a warning prints it, evaluated: numbers, the names in `values`, + - * / ^ and
// parentheses, with the usual precedence.
class Formula {
public:
    Formula(std::string text, std::map<std::string, double> values)
        : text_(std::move(text)), values_(std::move(values))
    {
    }
    double value()
    {
        const double v = sum();
        skipBlanks();
        EXPECT_EQ(at_, text_.size()) << "not read to its end: " << text_;
        return v;
    }

private:
    void skipBlanks()
    {
        while (at_ < text_.size() && text_[at_] == ' ') ++at_;
    }
    bool take(char c)
    {
        skipBlanks();
        if (at_ < text_.size() && text_[at_] == c) return ++at_, true;
        return false;
    }
    double sum()
    {
        double v = product();
        for (;;) {
            if (take('+'))
                v += product();
            else if (take('-'))
                v -= product();
            else
                return v;
        }
    }
    double product()
    {
        double v = power();
        for (;;) {
            if (take('*'))
                v *= power();
            else if (take('/'))
                v /= power();
            else
                return v;
        }
    }
    double power()
    {
        const double v = atom();
        return take('^') ? std::pow(v, atom()) : v;
    }
    double atom()
    {
        if (take('(')) {
            const double v = sum();
            EXPECT_TRUE(take(')')) << text_;
            return v;
        }
        skipBlanks();
        std::size_t end = at_;
        while (end < text_.size() && (std::isalnum(static_cast<unsigned char>(text_[end])) ||
                                      text_[end] == '.' || text_[end] == '_'))
            ++end;
        const std::string word = text_.substr(at_, end - at_);
        at_ = end;
        if (!word.empty() && (std::isdigit(static_cast<unsigned char>(word[0])) || word[0] == '.'))
            return std::stod(word);
        const auto it = values_.find(word);
        EXPECT_NE(it, values_.end()) << "no value printed for '" << word << "' in " << text_;
        return it == values_.end() ? std::nan("") : it->second;
    }

    std::string text_;
    std::map<std::string, double> values_;
    std::size_t at_ = 0;
};

// The strip warning's figure recomputed from the formula of the band it prints, with the values
// it prints: the band over gamma and the strip is the gradient it says is needed (to its printed
// digits); under Resmod "FT" the printed Rvalue is its printed formula's value too.
void expectFigureFromItsFormula(const std::string& warning)
{
    const std::string lead = "it is the chirps' y bandwidth ";
    const std::size_t from = warning.find(lead);
    ASSERT_NE(from, std::string::npos) << warning;
    const std::size_t start = from + lead.size();
    const std::size_t stop = warning.find(" (R", start);
    ASSERT_NE(stop, std::string::npos) << warning;
    const std::map<std::string, double> values = {
        {"Rvalue", numberAfter(warning, "Rvalue ")},
        {"belta", numberAfter(warning, "belta ")},
        {"Ta", numberAfter(warning, "the train Ta ")},
        {"nseg", numberAfter(warning, "nseg ")},
        {"nv", warning.find("; nv ") != std::string::npos ? numberAfter(warning, "; nv ")
                                                          : std::nan("")}};
    const double band = Formula(warning.substr(start, stop - start), values).value();
    const double strip = numberAfter(warning, "10*lpe/nseg of ");  // mm
    EXPECT_NEAR(strip, 10 * numberAfter(warning, "(lpe ") / values.at("nseg"), 1e-9);
    const double needs = band / (host::nuc_gamma() * 0.1 * strip);
    EXPECT_NEAR(needs, numberAfter(warning, "needs "), 0.05 + 1e-9) << warning;
    if (warning.find("Resmod \"FT\"") == std::string::npos) return;
    const std::size_t equals = warning.find(" = ", warning.find("Rvalue "));
    const std::size_t end = warning.find(';', equals);
    ASSERT_NE(end, std::string::npos) << warning;
    EXPECT_NEAR(Formula(warning.substr(equals + 3, end - equals - 3), values).value(),
                values.at("Rvalue"), 1e-9 * values.at("Rvalue"))
        << warning;
}

// The chirps' y encoding of a strip 10*lpe/nseg too thin for gmax at the chirps' y bandwidth: the
// library's text ("Thickness too small", naming a thickness nobody set) after the sequence's
// warning, which names the strip, lpe and nseg, the gradient it needs against gmax and what sets
// it; said exactly when the library refuses (at the boundary, with orvabort 0, and not where the
// library fails otherwise first, a crusher of no duration). The figure is the one the library
// refuses: lpe raised by it over gmax (and 1 %) plays, 1 % short of that not (where the train
// keeps its length: below lpe 0.2 the blips lengthen it); and each change the warning names
// plays.
TEST_F(RefusalsTest, ThePhaseStripLimitNamesLpeAndNseg)
{
    const std::string library = "ERROR gradient Gy: Thickness too small, minimum is ";
    const std::string strip =
        "ERROR orvspen: the chirps' y gradient needs %s G/cm, above gmax (30 G/cm), to encode the "
        "phase strip 10*lpe/nseg of %s mm (lpe %s cm, nseg 8): it is the chirps' y bandwidth ";
    const std::string lower =
        "over gamma and the strip; raise lpe, lower nseg, Rvalue or belta, "
        "or lengthen the train\n";
    const auto warning = [&](const char* needs, const char* mm, const char* lpe,
                             const std::string& band, const std::string& what) {
        return sformat(strip.c_str(), needs, mm, lpe) + band + " " + what;
    };
    const std::string ftLower =
        "over gamma and the strip; raise lpe, or lower belta or nseg (a "
        "wider strip)\n";
    struct Row {
        const char* what;
        std::vector<Change> changes;
        std::string warning;  // empty: no such warning (the run may end otherwise)
        double lpe = 0;       // the lpe of the row, raised by the figure named
        const char* end = "ERROR(s) in ORV, see list or Text Output";
    };
    // clang-format off
    const Row rows[] = {
        {"nseg 8, lpe 1", {{"nseg", 8.0}, {"lpe", 1.0}},
         warning("35.9", "1.25", "1",
                 "4 * Rvalue * belta^2 / Ta (Rvalue 60, belta 0.5, the train Ta 0.003136 s)",
                 lower), 1.0},
        {"nseg 8, lpe 1, orvabort 0: the library's text ends the run",
         {{"nseg", 8.0}, {"lpe", 1.0}, {"orvabort", 0.0}},
         warning("35.9", "1.25", "1",
                 "4 * Rvalue * belta^2 / Ta (Rvalue 60, belta 0.5, the train Ta 0.003136 s)",
                 lower), 0, "ERROR gradient Gy: Thickness too small, minimum is 1.50mm"},
        {"the drawn protocol: lpe 2.4, nseg 8, Rvalue 126 (thk too thin for its band as well)",
         {{"lpe", 2.4}, {"nseg", 8.0}, {"Rvalue", 126.0}},
         warning("31.5", "3", "2.4",
                 "4 * Rvalue * belta^2 / Ta (Rvalue 126, belta 0.5, the train Ta 0.003136 s)",
                 lower)},
        {"the drawn protocol, thk 4",
         {{"lpe", 2.4}, {"nseg", 8.0}, {"Rvalue", 126.0}, {"thk", 4.0}},
         warning("31.5", "3", "2.4",
                 "4 * Rvalue * belta^2 / Ta (Rvalue 126, belta 0.5, the train Ta 0.003136 s)",
                 lower), 2.4},
        {"at the boundary: 30.01 G/cm", {{"nseg", 8.0}, {"lpe", 1.198}},
         warning("30.01", "1.4975", "1.198",
                 "4 * Rvalue * belta^2 / Ta (Rvalue 60, belta 0.5, the train Ta 0.003136 s)",
                 lower)},
        {"Resmod FT, lpe 0.1", {{"nseg", 8.0}, {"lpe", 0.1}, {"Resmod", "FT"}},
         warning("41.9", "0.125", "0.1",
                 "(nv/nseg) * belta / (1 - belta) / Ta (Resmod \"FT\": Rvalue 8 = nv/nseg * 0.25 / "
                 "belta / (1 - belta); nv 64, belta 0.5, the train Ta 0.003584 s)", ftLower)},
        {"Resmod FT, lpe 0.1, nv 128: nv does not lower it",
         {{"nseg", 8.0}, {"lpe", 0.1}, {"Resmod", "FT"}, {"nv", 128.0}},
         warning("41.9", "0.125", "0.1",
                 "(nv/nseg) * belta / (1 - belta) / Ta (Resmod \"FT\": Rvalue 16 = nv/nseg * 0.25 "
                 "/ belta / (1 - belta); nv 128, belta 0.5, the train Ta 0.007168 s)", ftLower)},
        {"a crusher of no duration fails first: no warning",
         {{"nseg", 8.0}, {"lpe", 1.0}, {"tcrush", 0.0}}, ""},
        {"just within: lpe 1.1983", {{"nseg", 8.0}, {"lpe", 1.1983}}, "", 0, "(no abort)"},
        {"Rvalue 40", {{"nseg", 8.0}, {"lpe", 1.0}, {"Rvalue", 40.0}}, "", 0, "(no abort)"},
        {"belta 0.4", {{"nseg", 8.0}, {"lpe", 1.0}, {"belta", 0.4}}, "", 0, "(no abort)"},
        {"nseg 4", {{"nseg", 4.0}, {"lpe", 1.0}}, "", 0, "(no abort)"},
        {"a longer train: nv 128", {{"nseg", 8.0}, {"lpe", 1.0}, {"nv", 128.0}}, "", 0,
         "(no abort)"},
        {"Resmod FT, belta 0.3", {{"nseg", 8.0}, {"lpe", 0.1}, {"Resmod", "FT"}, {"belta", 0.3}},
         "", 0, "(no abort)"},
        {"Resmod FT, nseg 4", {{"nseg", 4.0}, {"lpe", 0.1}, {"Resmod", "FT"}}, "", 0,
         "(no abort)"},
    };
    // clang-format on
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        install("default.par", row.changes);
        EXPECT_EQ(abortOf(), row.end);
        const std::vector<std::string> said = messages();
        std::size_t at = said.size();
        for (std::size_t i = 0; i < said.size(); ++i)
            if (said[i].rfind(library, 0) == 0) at = i;
        const auto warned = std::count_if(said.begin(), said.end(), [](const std::string& m) {
            return m.find("phase strip") != std::string::npos;
        });
        EXPECT_EQ(warned, row.warning.empty() ? 0 : 1);
        if (row.warning.empty()) {
            EXPECT_EQ(at, said.size()) << "the library refused the strip without the warning";
            continue;
        }
        ASSERT_LT(at, said.size()) << "the warning without the library's refusal";
        ASSERT_GE(at, 1u);
        EXPECT_EQ(said[at - 1], row.warning);
        EXPECT_FALSE(issued("status"));
        expectFigureFromItsFormula(row.warning);
        if (row.lpe == 0) continue;
        // The figure named: lpe raised by it over gmax plays with 1 % to spare, not 1 % short.
        const std::size_t from = row.warning.find("needs ") + 6;
        const double needs = std::stod(row.warning.substr(from));
        for (const double margin : {1.01, 0.99}) {
            SCOPED_TRACE(margin);
            std::vector<Change> changes = row.changes;
            changes.emplace_back("lpe", row.lpe * needs / host::gmax * margin);
            install("default.par", changes);
            EXPECT_EQ(abortOf() == "(no abort)", margin > 1);
        }
    }
}

// With the rephaser outlasting the echo's first half the minimum te is twice the y encoding
// gradient and the rephaser (the time between the chirps' centres, twice), and at it te_delay2
// is 0: nothing of the rephaser is left to fill.
TEST_F(RefusalsTest, MinimumTeWithALongRephaser)
{
    const std::vector<Change> variants[] = {
        {{"glim", 5.0}},
        {{"gmax", 4.0}, {"lro", 15.0}, {"lpe", 15.0}},
    };
    for (const auto& changes : variants) {
        SCOPED_TRACE(changes[0].name);
        install("default.par", changes);
        run();
        EXPECT_NEAR(host::te, 2 * (Gy_enc.duration + Gz_per.duration), kExact);
        EXPECT_NEAR(resultLine("te= "), host::te, kResultLine);
        EXPECT_NEAR(last().te_delay2, 0.0, kExact);
        EXPECT_GT(last().te_delay1, 0.0);
    }
}

}  // namespace
}  // namespace orv::test
