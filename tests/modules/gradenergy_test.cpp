// The gradient energy check: the duty of each axis is the square root of its energy over k times
// the pass time, k from the loops seqcon compiles and the array elements per receiver; what the
// check says and does by orvduty, checksilent, checkflag and the array element; and the figures
// that give no fraction.
#include <cmath>
#include <string>
#include <vector>

#include "base/text.h"
#include "modules/gradenergy.h"
#include "prep_fixture.h"

namespace orv::test {
namespace {

class GradEnergyTest : public PrepTest {
protected:
    // Six array elements, two receivers: the host's arraydim counts twelve, six per receiver.
    // Peak and RMS current limits 200 and 100: an allowed fraction of 0.5.
    static void load(const std::string& extra, int element = 6)
    {
        loadHostParameters(
            "array \"xx\"\nxx 1 2 3 4 5 6\nrcvrs \"yny\"\ncurrentlimit 200\n"
            "RMScurrentlimit 100\nseqfil \"epi\"\nnv 64\nnv2 32\n" +
                extra,
            element);
    }
    static std::vector<std::string> texts() { return messages("text_message"); }
};

TEST_F(GradEnergyTest, DutyIsTheRootOfEnergyOverTheAveragingTime)
{
    struct Row {
        const char* seqcon;
        int checkflag;
        double k;  // loops the energy is averaged over
    };
    const Row rows[] = {
        {"nnnnn", 0, 6},       {"nncnn", 0, 64 * 6},
        {"nnncn", 0, 32 * 6},  {"nnccn", 0, 64 * 32 * 6},
        {"nnccn", 1, 64 * 32}, {"nnnnn", 1, 1},
        {"nn", 0, 6},          {"nnc", 0, 64 * 6},
    };
    const double time = 0.002;
    const double energy[3] = {1e-3, 4e-3, 9e-3};
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.seqcon << " " << r.checkflag);
        restart();
        load(sformat("seqcon \"%s\"\ncheckflag %d\norvduty 1\ngradenergy %g %g %g\n", r.seqcon,
                     r.checkflag, energy[0], energy[1], energy[2]));
        calc_grad_duty(time);
        ASSERT_GE(texts().size(), 2u);
        EXPECT_EQ(texts()[0],
                  "Grad energy X: 0.001    Grad energy Y: 0.004    Grad energy Z: 0.009");
        double duty[3];
        for (int a = 0; a < 3; ++a) duty[a] = std::sqrt(energy[a] / (r.k * time));
        EXPECT_EQ(texts()[1],
                  sformat("Grad duty X: %.3g%%    Grad duty Y: %.3g%%    Grad duty Z: %.3g%%",
                          duty[0] * 100, duty[1] * 100, duty[2] * 100));
        // Every axis above the allowed fraction is named; then the warning.
        std::vector<std::string> expected = {texts()[0], texts()[1]};
        for (int a = 0; a < 3; ++a)
            if (duty[a] > 0.5)
                expected.push_back(
                    sformat("epi: %c gradient duty cycle %5.1f%% exceeds allowed limit of %5.1f%%",
                            "XYZ"[a], duty[a] * 100, 50.0));
        EXPECT_EQ(texts(), expected);
        EXPECT_EQ(messages("warn_message"),
                  expected.size() > 2
                      ? std::vector<std::string>{"epi: Duty cycle exceeds allowed limit"}
                      : std::vector<std::string>{});
    }
}

TEST_F(GradEnergyTest, WhenTheCheckSpeaksAndWhatFollows)
{
    // Energies for duties 0.25, 0.5 (exactly the limit: passes) and 0.75 over 0.002 s and k 6
    // (the six elements per receiver), or k 1 with checkflag. The check speaks on the last
    // element, the sixth.
    const std::string overSix = "gradenergy 0.00075 0.003 0.00675\nseqcon \"nnnnn\"\n";
    const std::string overOne = "gradenergy 0.000125 0.0005 0.001125\nseqcon \"nnnnn\"\n";
    const std::string zLine = "epi: Z gradient duty cycle  75.0% exceeds allowed limit of  50.0%";
    struct Row {
        const char* what;
        std::string set;
        int element;
        std::vector<std::string> texts;
        const char* warning = "";  // "" none
        const char* abort = "";    // "" none
    };
    // clang-format off
    const Row rows[] = {
        {.what = "orvduty 0, last element", .set = overSix, .element = 6, .texts = {zLine},
         .abort = "epi: Duty cycle exceeds allowed limit"},
        {.what = "orvduty 0, not the last", .set = overSix, .element = 3, .texts = {}},
        {.what = "checkflag: every element", .set = overOne + "checkflag 1\n", .element = 1,
         .texts = {zLine}, .abort = "epi: Duty cycle exceeds allowed limit"},
        {.what = "checksilent", .set = overSix + "option \"checksilent\"\n", .element = 6,
         .texts = {}},
        {.what = "orvduty 1", .set = overSix + "orvduty 1\n", .element = 6,
         .texts = {"Grad energy X: 0.00075    Grad energy Y: 0.003    Grad energy Z: 0.00675",
                   "Grad duty X: 25%    Grad duty Y: 50%    Grad duty Z: 75%", zLine},
         .warning = "epi: Duty cycle exceeds allowed limit"},
    };
    // clang-format on
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        restart();
        load(r.set, r.element);
        const std::string ended = abortMessage([] { calc_grad_duty(0.002); });
        EXPECT_EQ(texts(), r.texts);
        EXPECT_EQ(ended, *r.abort ? r.abort : "(no abort)");
        const auto warnings = messages("warn_message");
        EXPECT_EQ(warnings.empty() ? "" : warnings.back(), std::string(r.warning));
    }
    // Nothing above the limit: nothing at all.
    restart();
    load("gradenergy 0.000375 0.0015 0.0015\nseqcon \"nnnnn\"\n");
    calc_grad_duty(0.002);
    EXPECT_TRUE(host::callLog().empty());
}

TEST_F(GradEnergyTest, FiguresThatGiveNoFraction)
{
    // They would let every axis pass: they end the run, or warn with orvduty.
    struct Row {
        const char* what;
        double currentlimit, nv;
        double time;
        const char* text;
    };
    // clang-format off
    const Row rows[] = {
        {.what = "no current limit", .currentlimit = 0, .nv = 64, .time = 0.002,
         .text = "epi: currentlimit (0) must be above 0 for the gradient duty cycle"},
        {.what = "negative current limit", .currentlimit = -5, .nv = 64, .time = 0.002,
         .text = "epi: currentlimit (-5) must be above 0 for the gradient duty cycle"},
        {.what = "no time", .currentlimit = 200, .nv = 64, .time = 0.0,
         .text = "epi: the gradient duty cycle's averaging time (0 s) must be above 0"},
        {.what = "no phase-encode steps", .currentlimit = 200, .nv = 0, .time = 0.002,
         .text = "epi: the gradient duty cycle's averaging time (0 s) must be above 0"},
    };
    // clang-format on
    for (const Row& r : rows) {
        for (double flag : {0.0, 1.0}) {
            SCOPED_TRACE(testing::Message() << r.what << ", orvduty " << flag);
            restart();
            loadHostParameters(sformat("array \"xx\"\nxx 1 2 3\nrcvrs \"y\"\nRMScurrentlimit 100\n"
                                       "seqfil \"epi\"\nseqcon \"nncnn\"\ngradenergy 1 1 1\n"
                                       "orvduty %g\ncurrentlimit %g\nnv %g\n",
                                       flag, r.currentlimit, r.nv),
                               3);
            const std::string ended = abortMessage([&] { calc_grad_duty(r.time); });
            const auto t = texts();
            ASSERT_FALSE(t.empty());
            EXPECT_EQ(t.back(), r.text);
            EXPECT_EQ(flag == 0 ? ended : messages("warn_message").back(),
                      "epi: Duty cycle exceeds allowed limit");
            if (flag != 0) {
                EXPECT_EQ(ended, "(no abort)");
            }
        }
    }
}

TEST_F(GradEnergyTest, ReceiversWithoutYLeaveTheElementsUndivided)
{
    // Six elements, no active receiver: k counts all six, the last element speaks.
    loadHostParameters(
        "array \"xx\"\nxx 1 2 3 4 5 6\nrcvrs \"nn\"\ncurrentlimit 200\nRMScurrentlimit 100\n"
        "seqfil \"epi\"\nseqcon \"nnnnn\"\norvduty 1\ngradenergy 0.0003 0.0003 0.0003\n",
        6);
    calc_grad_duty(0.002);
    EXPECT_EQ(messages("warn_message").front(),
              "WARNING: rcvrs has no active receiver; arraydim is not divided by it");
    ASSERT_GE(texts().size(), 2u);
    EXPECT_EQ(texts()[1], "Grad duty X: 15.8%    Grad duty Y: 15.8%    Grad duty Z: 15.8%");
}

}  // namespace
}  // namespace orv::test
