// Every preparation module's reported duration against what its issuer plays, for each module of
// the one list (modules/preparation.h) whose issuer plays what it reports: the module switched
// on alone in a small sequence of its own, in the acquisition build, its statements timed on the
// played-stream clock (tests/sequence/stream_clock.h: each statement lasts what the host's
// description of it says), to the nanosecond. The inversion recovery's statements act slice by
// slice through real-time variables: they are run over the slices of one TR first (realtime.h).
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/statements.h"
#include "module_support.h"
#include "modules/invrec.h"
#include "modules/mtc.h"
#include "modules/ovs.h"
#include "modules/preparation.h"
#include "modules/satbands.h"
#include "modules/tagging.h"
#include "modules/watersup.h"
#include "realtime.h"
#include "sequence/stream_clock.h"

namespace orv::test {
namespace {

constexpr double kNanosecond = 1e-9;

// The statements of the log since the last clearLog.
std::vector<host::LogEntry> loggedStatements()
{
    std::vector<host::LogEntry> out;
    for (const host::LogEntry& e : host::callLog())
        if (e.stream == host::Stream::Statement) out.push_back(e);
    return out;
}

// The clock at the end of the played statements.
double playedClock(const std::vector<host::LogEntry>& played)
{
    std::vector<const host::LogEntry*> statements;
    for (const host::LogEntry& e : played) statements.push_back(&e);
    return StreamClock(std::move(statements)).end();
}

// The builder, then the issuer once: what the issuer plays. The builder issues nothing.
std::vector<host::LogEntry> alone(const std::function<void()>& build,
                                  const std::function<void()>& issue)
{
    host::clearLog();
    build();
    EXPECT_TRUE(loggedStatements().empty()) << "the builder issued statements";
    host::clearLog();
    issue();
    return loggedStatements();
}

// The inversion module in the slice loop of one TR: its builder and timing (which issues the
// real-time variables' set-up), then its statements once per slice, run as the scanner runs them.
// a is the time from the module's end to the excitation's centre, e the rest of a slice's share of
// TR, tr 0 the minimum TR.
std::vector<host::LogEntry> oneTrOfInversions(double a, double e, double tr)
{
    create_inversion_recovery();
    host::clearLog();
    std::int32_t tuned = 0;
    calc_irTime(a, host::ns * e, tr == 0 ? 'y' : 'n', tr, &tuned);
    const std::vector<RealTimeOp> setUp = recordedProgram();
    host::clearLog();
    inversion_recovery();
    const std::vector<RealTimeOp> perSlice = recordedProgram();
    std::vector<host::LogEntry> played;
    RealTime rt;
    const auto keep = [&played](const RealTimeOp& op) { played.push_back(op.entry); };
    rt.run(setUp, keep);
    for (int slice = 0; slice < static_cast<int>(host::ns); ++slice) rt.run(perSlice, keep);
    return played;
}

class ModuleTimeTest : public ModuleTest {
protected:
    void prepare() override {}
    static void setBands(const std::vector<double>& thk)
    {
        const std::size_t n = thk.size();
        sat = "y";
        host::setParameter("flipsat", 90);
        host::setParameter("satthk", thk);
        host::setParameter("satpos", std::vector<double>(n, 0.5));
        host::setParameter("spsi", std::vector<double>(n, 30));
        host::setParameter("sphi", std::vector<double>(n, 45));
        host::setParameter("stheta", std::vector<double>(n, 60));
        host::beginElement(1);
    }
    static void setWaterSuppression(const char* scheme, const char* pulses)
    {
        setText("wss", scheme);
        setText("wsrf", pulses);
        get_wsparameters();
    }
    static void setInversions(int ns, int block, int sequential, double ti)
    {
        setUpInversionRecovery();
        setParam("ns", ns);
        setParam("ti", ti);
        irsequential = sequential;
        blockslices = block != 0;
        nsblock = block;
    }
};

TEST_F(ModuleTimeTest, ReportedDurationIsThePlayedClock)
{
    struct Row {
        const char* builder;  // the module, on the list (modules/preparation.h)
        const char* what;
        std::function<void()> setUp;
        // The module built and played: what its issuer plays (null: its builder, then its issuer
        // once).
        std::function<std::vector<host::LogEntry>()> played = nullptr;
        bool outerVolumeFitted = false;
    };
    const auto inversions = [](double tr) {
        return [tr] { return oneTrOfInversions(0.01, 0.1, tr); };
    };
    const auto tag = [this](int dir, double wtagCm, double dtagCm, double ptagS) {
        return [=, this] {
            setUpTagging();
            tagdir = dir;
            wtag = wtagCm;
            dtag = dtagCm;
            ptag = ptagS;
        };
    };
    // clang-format off
    const Row rows[] = {
        {"create_satbands", "saturation, one band", [] { setBands({10}); }},
        {"create_satbands", "saturation, three bands", [] { setBands({10, 20, 15}); }},
        {"create_satbands", "saturation, six bands, rof1 = rof2 = 10 us",
         [] { setParam("rof2", 1e-5); setBands({10, 20, 15, 30, 12, 40}); }},
        {"create_tag", "tagging, no train", tag(0, 1, 2.25, 0.0036)},
        {"create_tag", "tagging, along x", tag(1, 1, 2.25, 0.0036)},
        {"create_tag", "tagging, along y", tag(2, 1, 2.25, 0.0036)},
        {"create_tag", "tagging, a grid of 17 sub-pulses a train", tag(3, 0.2, 0.8, 0.008)},
        {"create_watersuppress", "water suppression, VAPOR",
         [] { setWaterSuppression("vapor", "y"); }},
        {"create_watersuppress", "water suppression, VAPOR without pulses",
         [] { setWaterSuppression("vapor", "n"); }},
        {"create_watersuppress", "water suppression, WET", [] { setWaterSuppression("wet", "y"); }},
        {"create_watersuppress", "water suppression, WET without pulses",
         [] { setWaterSuppression("wet", "n"); }},
        {"create_watersuppress", "water suppression, DRY", [] { setWaterSuppression("dry", "y"); }},
        {"create_watersuppress", "water suppression, single CHESS",
         [] { setWaterSuppression("1chess", "y"); }},
        {"create_watersuppress", "water suppression, VAPOR with outer volume fitted",
         [] { setUpOuterVolume(); create_ovsbands(); setWaterSuppression("vapor", "y"); },
         nullptr, true},
        {"create_ovsbands", "outer volume", setUpOuterVolume},
        {"create_inversion_recovery", "inversion recovery, sequential",
         [] { setInversions(8, 0, 1, 0.3); }, inversions(0)},
        {"create_inversion_recovery", "inversion recovery, three of eight interleaved",
         [] { setInversions(8, 0, 0, 0.3); }, inversions(0)},
        {"create_inversion_recovery", "inversion recovery, all eight interleaved",
         [] { setInversions(8, 0, 0, 1.0); }, inversions(0)},
        {"create_inversion_recovery", "inversion recovery, blocks of four",
         [] { setInversions(8, 4, 0, 0.3); }, inversions(0)},
        {"create_inversion_recovery", "inversion recovery, three of eight, retuned",
         [] { setInversions(8, 0, 0, 0.3); }, inversions(1.31)},
        {"create_inversion_recovery", "inversion recovery, five of eight, retuned",
         [] { setInversions(8, 0, 0, 1.0); }, inversions(3.0)},
        {"create_mtc", "magnetisation transfer", [] {}},
        {"create_fatsat", "fat saturation", [] {}},
    };
    // clang-format on
    // Every module of the list whose issuer plays what it reports has its rows.
    for (const PreparationModule& m : preparationModules()) {
        if (!m.issue || !m.reportedTime) continue;
        bool found = false;
        for (const Row& r : rows) found = found || m.builder == std::string(r.builder);
        EXPECT_TRUE(found) << m.builder << " has no row";
    }
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        const PreparationModule& m = moduleOf(r.builder);
        ASSERT_NE(m.reportedTime, nullptr);
        again();
        const BuildScope acquisition(Build::Acquisition);
        std::vector<host::LogEntry> played;
        ASSERT_EQ(abortMessage([&] {
                      r.setUp();
                      played = r.played ? r.played() : alone(m.create, m.issue);
                  }),
                  "(no abort)");
        const double clock = playedClock(played);
        EXPECT_GT(clock, 0.0);
        EXPECT_NEAR(*m.reportedTime, clock, kNanosecond);
        if (r.outerVolumeFitted) {
            EXPECT_EQ(global_ovs, 0.0);
        }
    }
}

// The inversion's issuer branches slice by slice in real time: a count of its statements would
// add both arms, so the counting pass refuses it by name, and irTime comes from its formula.
TEST_F(ModuleTimeTest, ACountOfTheInversionsIssuerIsRefusedByName)
{
    setInversions(8, 0, 0, 0.3);
    ASSERT_EQ(abortMessage(create_inversion_recovery), "(no abort)");
    EXPECT_EQ(abortMessage([] { playedTime("inversion_recovery", inversion_recovery); }),
              "ERROR: playedTime(inversion_recovery): ifzero plays for as long as the host's run "
              "decides (a real-time loop, a branch, a wait for outside events), which a count of "
              "the issued statements cannot tell; a module whose issuer plays it reports its time "
              "by a formula (as irTime does)\n");
}

}  // namespace
}  // namespace orv::test
