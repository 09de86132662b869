// Inversion recovery: a small interpreter runs the recorded real-time statements over the slices
// of two TRs and finds, for every slice, the time from the centre of its inversion to the centre
// of its excitation (TI) and the time the module adds to each TR; the builder, the timing checks
// and the statements of the three builds.
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "module_support.h"
#include "modules/invrec.h"
#include "realtime.h"

namespace orv::test {
namespace {

// The inversion module's time as the played statements add it up, against the module's own.
constexpr double kModuleTime = 1e-13;

// ---- the interpreter ----------------------------------------------------------------------

// The sequence's clock over the real-time run of the statements; every inversion pulse's centre
// by slice.
class Interpreter {
public:
    explicit Interpreter(double rfFraction) : rfFraction_(rfFraction) {}
    void run(const std::vector<RealTimeOp>& ops)
    {
        rt_.run(ops, [this](const RealTimeOp& op) { play(op); });
        now_ = std::max(now_, gradientEnd_);
    }
    double now() const { return now_; }
    void wait(double t) { now_ += t; }
    // The centre of the latest inversion of a slice (NaN when there was none).
    double inverted(int slice) const
    {
        const auto it = inversions_.find(slice);
        return it == inversions_.end() ? NAN : it->second;
    }

private:
    void play(const RealTimeOp& op)
    {
        const auto& a = op.args;
        const std::string& call = op.entry.call;
        if (call == "delay") now_ += a[0];
        if (call == "phase_encode3_oblshapedgradient") {
            now_ = std::max(now_, gradientEnd_);
            if (a[17] != 0)
                now_ += a[3];
            else
                gradientEnd_ = now_ + a[3];
        }
        if (call == "gen_shapedpulselist") {
            inversions_[static_cast<int>(rt_[a[6]])] = now_ + a[3] + (1 - rfFraction_) * a[1];
            now_ += a[3] + a[1] + a[4];
        }
    }
    RealTime rt_;
    double rfFraction_;
    double now_ = 0, gradientEnd_ = 0;
    std::map<int, double> inversions_;
};

// What a sequence does around the module in every slice of two TRs: the module, the excitation
// a after its end, the rest e of the slice's share of TR. The TI of every slice in both TRs, and
// the module's time in each TR.
struct Played {
    std::vector<double> ti;          // by TR and slice
    std::vector<double> moduleTime;  // by TR
};

Played playTwoTrs(const std::vector<RealTimeOp>& init, const std::vector<RealTimeOp>& module,
                  int ns, double a, double e, double rfFraction)
{
    Interpreter rt(rfFraction);
    rt.run(init);
    Played p;
    for (int tr = 0; tr < 2; ++tr) {
        double inModule = 0;
        for (int slice = 0; slice < ns; ++slice) {
            const double start = rt.now();
            rt.run(module);
            inModule += rt.now() - start;
            p.ti.push_back(rt.now() + a - rt.inverted(slice));
            rt.wait(e);
        }
        p.moduleTime.push_back(inModule);
    }
    return p;
}

// ---- the fixture --------------------------------------------------------------------------

class InversionRecoveryTest : public ModuleTest {
protected:
    void prepare() override { setUpInversionRecovery(); }
    // Builds and times the module for a per-slice share e of TR, then plays two TRs.
    static Played design(double a, double e, char mintr, double tr, std::int32_t* tuned)
    {
        create_inversion_recovery();
        host::clearLog();
        const double t = calc_irTime(a, host::ns * e, mintr, tr, tuned);
        EXPECT_NEAR(t, irTime, kExact);
        const std::vector<RealTimeOp> init = recordedProgram();
        host::clearLog();
        inversion_recovery();
        const std::vector<RealTimeOp> module = recordedProgram();
        return playTwoTrs(init, module, static_cast<int>(host::ns), a, e, ssi_grad.rfFraction);
    }
};

TEST_F(InversionRecoveryTest, EverySliceKeepsItsInversionTime)
{
    // TI of every slice from the played statements, and the module's time in each TR. The
    // interleaving leaves the first slices of a partly interleaved block 4 us per later inversion
    // of the run too long (ti1_delay counts the pad once more than ti2_delay); the retuned
    // designs keep the pad out of ti2_delay (4 us short) and give the slices inverted alone
    // 4 us per interleaved inversion beyond the second.
    struct Row {
        const char* what;
        // the usual protocol: eight slices interleaved, no blocks, ti 0.3 s, the minimum TR
        int ns = 8, nsblock = 0, sequential = 0;
        double ti = 0.3, tr = 0;  // tr 0: minimum TR, no retuning
        int interleaved;
        std::vector<double> offsets;  // us, by slice
    };
    // clang-format off
    const Row rows[] = {
        {.what = "sequential", .sequential = 1, .interleaved = 1,
         .offsets = {0, 0, 0, 0, 0, 0, 0, 0}},
        {.what = "three of eight", .interleaved = 3, .offsets = {8, 4, 0, 0, 0, 0, 0, 0}},
        {.what = "three of five", .ns = 5, .interleaved = 3, .offsets = {8, 4, 0, 0, 0}},
        {.what = "all eight", .ti = 1.0, .interleaved = 8, .offsets = {0, 0, 0, 0, 0, 0, 0, 0}},
        {.what = "blocks of four", .nsblock = 4, .interleaved = 3,
         .offsets = {8, 4, 0, 0, 8, 4, 0, 0}},
        {.what = "whole blocks of three", .ns = 6, .nsblock = 3, .interleaved = 3,
         .offsets = {0, 0, 0, 0, 0, 0}},
        {.what = "sequential, retuned", .sequential = 1, .tr = 3.5, .interleaved = 1,
         .offsets = {-4, -4, -4, -4, -4, -4, -4, -4}},
        {.what = "two of eight, retuned", .tr = 2.0, .interleaved = 2,
         .offsets = {-4, 0, 0, 0, 0, 0, 0, -4}},
        {.what = "three of eight, retuned", .tr = 1.31, .interleaved = 3,
         .offsets = {-4, 0, 4, 4, 4, 4, 0, -4}},
        {.what = "five of eight, retuned", .ti = 1.0, .tr = 3.0, .interleaved = 5,
         .offsets = {-4, 0, 4, 8, 8, 4, 0, -4}},
        {.what = "all eight, retuned", .ti = 1.0, .tr = 1.8, .interleaved = 8,
         .offsets = {-4, -4, -4, -4, -4, -4, -4, -4}},
        {.what = "blocks of four, retuned", .nsblock = 4, .tr = 1.6, .interleaved = 3,
         .offsets = {-4, 0, 0, -4, -4, 0, 0, -4}},
    };
    // clang-format on
    const double a = 0.01, e = 0.1;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        again();
        setParam("ns", r.ns);
        setParam("ti", r.ti);
        irsequential = r.sequential;
        blockslices = r.nsblock != 0;
        nsblock = r.nsblock;
        std::int32_t tuned = 0;
        Played p;
        ASSERT_EQ(abortMessage([&] { p = design(a, e, r.tr == 0 ? 'y' : 'n', r.tr, &tuned); }),
                  "(no abort)");
        EXPECT_EQ(nirinterleave, r.interleaved);
        EXPECT_EQ(tuned, r.tr != 0 && r.sequential == 0 ? 1 : 0);
        ASSERT_EQ(p.ti.size(), 2u * r.ns);
        for (std::size_t i = 0; i < p.ti.size(); ++i)
            EXPECT_NEAR(p.ti[i] - r.ti, r.offsets[i % r.ns] * 1e-6, kRounding) << "slice " << i;
        for (double t : p.moduleTime) EXPECT_NEAR(t, irTime, kModuleTime);
    }
}

TEST_F(InversionRecoveryTest, BuilderDesignsPulseSliceAndCrusher)
{
    ASSERT_EQ(abortMessage(create_inversion_recovery), "(no abort)");
    EXPECT_EQ(ssi_grad.name, "ssi1");
    EXPECT_EQ(ssi_grad.thickness, 5.0);
    EXPECT_NEAR(kPrepGamma * ssi_grad.ssamp * ssi_grad.thickness / 10, ssi_grad.rfBandwidth,
                kIdentity);
    EXPECT_DOUBLE_EQ(irgradTime, ssi_grad.duration + ircrush_grad.duration);
    EXPECT_EQ(writtenBack("tpwri").size(), 1u);
    EXPECT_EQ(writtenBack("tpwrif").size(), 1u);
    // The slice plateau goes back on every call, also where the blocks keep the first design.
    host::beginElement(2);
    create_inversion_recovery();
    ASSERT_EQ(writtenBack("gssir").size(), 2u);
    EXPECT_NEAR(writtenBack("gssir")[1], ssi_grad.ssamp, kWriteBack);
    // The list of the slices' offsets: gamma * plateau * position.
    host::clearLog();
    inversion_recovery();
    const std::string& list = host::callLog()[1].args[2];
    const double first = std::strtod(list.c_str() + 1, nullptr);
    EXPECT_NEAR(first, kPrepGamma * ssi_grad.ssamp * -1.75, kIdentity);

    // A thickness factor of 0 means the imaging slice; no crusher time, no crusher.
    again();
    thkirfact = 0;
    tcrushir = 0;
    create_inversion_recovery();
    EXPECT_EQ(thkirfact, 1.0);
    EXPECT_EQ(ssi_grad.thickness, 5.0);
    EXPECT_EQ(irgradTime, ssi_grad.duration);
    EXPECT_TRUE(ircrush_grad.name.empty());
    host::clearLog();
    inversion_recovery();
    EXPECT_EQ(hostCalls("phase_encode3_oblshapedgradient").size(), 1u);
}

TEST_F(InversionRecoveryTest, SwitchedOffNothingHappens)
{
    setText("ir", "n");
    create_inversion_recovery();
    std::int32_t tuned = 0;
    EXPECT_EQ(calc_irTime(0.01, 0.8, 'n', 1.0, &tuned), 0.0);
    EXPECT_EQ(tune_irTime(0.01, 0.8, 1.0, &tuned), 0.8);
    inversion_recovery();
    EXPECT_TRUE(host::callLog().empty());
    EXPECT_TRUE(ssi_grad.name.empty());
    EXPECT_EQ(irTime, 0.0);
}

TEST_F(InversionRecoveryTest, InversionAndRepetitionTimeChecks)
{
    create_inversion_recovery();
    calc_minirTime(0.01, 0.8);
    const double shortest = timin;
    // The minimum asked for: TI becomes it, written back a little above it.
    minti = "y";
    calc_minirTime(0.01, 0.8);
    EXPECT_EQ(host::ti, shortest);
    EXPECT_NEAR(writtenBack("ti").back(), shortest + 1.25e-8, kWriteBack);
    minti = "n";
    // TI exactly at its minimum passes, a picosecond less ends the run.
    host::ti = shortest;
    EXPECT_EQ(abortMessage([] { calc_minirTime(0.01, 0.8); }), "(no abort)");
    host::ti = shortest - 1e-12;
    EXPECT_EQ(abortMessage([] { calc_minirTime(0.01, 0.8); }),
              sformat("TI too short.  Minimum TI = %.2fms\n", shortest * 1000 + 0.005));

    // A TR short of the module and the rest by 1e-9 s passes; by more it ends the run.
    again();
    create_inversion_recovery();
    calc_minirTime(0.01, 0.8);
    const double minimum = irTime + 0.8;
    std::int32_t tuned = 0;
    calc_irTime(0.01, 0.8, 'n', minimum + 1.0, &tuned);
    ASSERT_EQ(tuned, 1);
    // Once retuned, the check and the retuning are skipped.
    EXPECT_EQ(calc_irTime(0.01, 0.8, 'n', 0.5, &tuned), irTime);
    tuned = 0;
    EXPECT_NO_THROW(calc_irTime(0.01, 0.8, 'y', 0.5, &tuned));
    EXPECT_EQ(tuned, 0);
    again();
    create_inversion_recovery();
    EXPECT_EQ(abortMessage([&] { calc_irTime(0.01, 0.8, 'n', minimum - 0.9e-9, &tuned); }),
              "(no abort)");
    tuned = 0;
    EXPECT_EQ(abortMessage([&] { calc_irTime(0.01, 0.8, 'n', minimum - 2e-9, &tuned); }),
              sformat("TR too short.  Minimum TR = %.2fms\n", minimum * 1000 + 0.005));
}

TEST_F(InversionRecoveryTest, DesignsTheModuleCannotPlayEndTheRun)
{
    struct Row {
        const char* what;
        void (*prepare)();
        bool issue;  // the issuer's check rather than the timing's
        const char* message;
    };
    // clang-format off
    const Row rows[] = {
        {.what = "more slices than positions", .prepare = [] { PrepTest::setParam("ns", 300); },
         .issue = false,
         .message = "ERROR: calc_minirTime: 300 slices (ns) exceed the 256 slice positions (pss) "
                    "it can hold\n"},
        {.what = "no slice", .prepare = [] { PrepTest::setParam("ns", 0); }, .issue = false,
         .message = "ERROR: the number of slices ns (0) must be above 0\n"},
        {.what = "blocks of no slice",
         .prepare = [] { blockslices = 1; nsblock = 0; PrepTest::setText("seqcon", "nnnnn"); },
         .issue = false,
         .message = "ERROR: the inversion block (0 slices: nsblock, or ns without blocked slices) "
                    "must hold at least one slice\n"},
        {.what = "retuned without room", .prepare = [] { PrepTest::setParam("ti", 0.2); },
         .issue = false,
         .message = "ERROR: the retuned delay ti3_delay is -2.85714e-06 s, below 0: TR and TI "
                    "leave no room for 8 interleaved inversions\n"},
        {.what = "issued for more slices", .prepare = [] { PrepTest::setParam("ns", 257); },
         .issue = true,
         .message = "ERROR: inversion_recovery: 257 slices (ns) exceed the 256 slice positions "
                    "(pss) it can hold\n"},
        {.what = "seqcon without a slice mode", .prepare = [] { PrepTest::setText("seqcon", "n"); },
         .issue = true,
         .message = "ERROR: inversion_recovery: seqcon ('n') has no second character: the "
                    "slice-loop mode of the slice lists\n"},
    };
    // clang-format on
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        again();
        create_inversion_recovery();
        r.prepare();
        std::int32_t tuned = 0;
        EXPECT_EQ(abortMessage([&] {
                      if (r.issue) {
                          inversion_recovery();
                      } else {
                          // A TR without spare time, slices 10 ms apart (what the retuning case
                          // needs).
                          calc_minirTime(0.01, 0.08);
                          calc_irTime(0.01, 0.08, 'n', irTime + 0.08, &tuned);
                      }
                  }),
                  r.message);
    }
}

TEST_F(InversionRecoveryTest, StatementsOfTheThreeBuilds)
{
    const ThreeBuilds builds = recordThreeBuilds([] {
        create_inversion_recovery();
        host::clearLog();
        std::int32_t tuned = 0;
        calc_irTime(0.01, 0.8, 'y', 0, &tuned);
        inversion_recovery();
    });
    const std::vector<std::string> expected = {
        "70 assign", "74",        "74",        "74",        "12",        "shapelist", "70 modn",
        "23",        "70 assign", "70 assign", "15",        "23",        "81",        "60",
        "61",        "10",        "70 sub",    "23",        "10",        "15",        "31",
        "10",        "listpulse", "10",        "31",        "70 sub",    "70 sub",    "23",
        "10",        "13",        "10",        "15",        "70 add",    "16",        "70 modn",
        "23",        "70 assign", "13",        "70 assign", "15",        "13",        "10",
        "15",        "70 incr",   "143",       "70 assign", "70 assign", "15"};
    for (const auto& codes : builds.codes) EXPECT_EQ(codes, expected);
    expectGolden(ORV_GOLDEN_DIR "/invrec_builds.txt", builds.text);
}

}  // namespace
}  // namespace orv::test
