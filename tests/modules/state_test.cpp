// The modules' own state, each module's as one value: the builders leave something in it, and
// the library reset puts every one back to its value-initialised form. The outer-volume and the
// saturation-band modules refuse each other, so each runs on its own.
#include <functional>
#include <string>
#include <vector>

#include "epi_fixture.h"
#include "module_support.h"
#include "modules/asl.h"
#include "modules/dutycycle.h"
#include "modules/invrec.h"
#include "modules/ovs.h"
#include "modules/satbands.h"
#include "modules/tagging.h"
#include "modules/watersup.h"
#include "sequence/reset.h"

namespace orv::test {
namespace {

struct StateRow {
    const char* what;
    std::function<bool()> initial;
};

// Every module's state against its value-initialised form.
const StateRow kStates[] = {
    {"asl", [] { return aslState == AslState{}; }},
    {"duty cycle", [] { return dutyCycleState == DutyCycleState{}; }},
    {"inversion recovery", [] { return inversionRecoveryState == InversionRecoveryState{}; }},
    {"outer volume", [] { return ovsState == OvsState{}; }},
    {"saturation bands", [] { return satBandsState == SatBandsState{}; }},
    {"tagging", [] { return taggingState == TaggingState{}; }},
    {"water suppression", [] { return waterSuppressionState == WaterSuppressionState{}; }},
    {"echo-planar inputs", [] { return epiInputsForgotten(); }},
};

bool initial(const char* what)
{
    for (const StateRow& s : kStates)
        if (std::string(s.what) == what) return s.initial();
    ADD_FAILURE() << "no state " << what;
    return true;
}

void expectAllInitial()
{
    for (const StateRow& s : kStates) EXPECT_TRUE(s.initial()) << s.what;
}

class ModuleStateTest : public ModuleTest {
protected:
    void prepare() override {}
};

TEST_F(ModuleStateTest, ResetLibraryLeavesEveryModuleStateAsAtProcessStart)
{
    struct Run {
        const char* what;
        std::function<void()> build;
        std::vector<const char*> changed;  // the states the run leaves off their initial form
    };
    const Run runs[] = {
        {"outer volume, then water suppression",
         [] {
             SliceSelectGradient* voxel[3] = {&vox1_grad, &vox2_grad, &vox3_grad};
             for (SliceSelectGradient* v : voxel) {
                 v->thickness = 20;
                 v->rfBandwidth = 2000;
             }
             setText("ovs", "y");
             get_ovsparameters();
             create_ovsbands();
             get_wsparameters();
             create_watersuppress();
         },
         {"outer volume", "water suppression"}},
        {"saturation bands, with their duty cycle",
         [] {
             sat = "y";
             checkduty = "y";
             init_duty_cycle();
             host::setParameter("satthk", std::vector<double>{10, 20});
             host::setParameter("satpos", std::vector<double>{1.0, -2.0});
             host::setParameter("spsi", std::vector<double>{0, 90});
             host::setParameter("sphi", std::vector<double>{0, 30});
             host::setParameter("stheta", std::vector<double>{45, 60});
             host::beginElement(1);
             create_satbands();
         },
         {"saturation bands", "duty cycle"}},
        {"inversion recovery",
         [] {
             setUpInversionRecovery();
             create_inversion_recovery();
             calc_minirTime(0.01, 0.8);
         },
         {"inversion recovery"}},
        {"tagging",
         [this] {
             setUpTagging();
             create_tag();
         },
         {"tagging"}},
        {"arterial spin labelling",
         [] {
             setUpAsl();
             create_asl();
         },
         {"asl"}},
    };
    for (const Run& r : runs) {
        SCOPED_TRACE(r.what);
        again();
        expectAllInitial();
        ASSERT_EQ(abortMessage(r.build), "(no abort)");
        for (const char* state : r.changed) EXPECT_FALSE(initial(state)) << state;
        resetLibrary();
        expectAllInitial();
    }
}

TEST_F(EpiTest, ResetLibraryForgetsTheRememberedInputs)
{
    EXPECT_TRUE(epiInputsForgotten());
    run(EpiProtocol{});
    EXPECT_FALSE(epiInputsForgotten());
    resetLibrary();
    expectAllInitial();
}

}  // namespace
}  // namespace orv::test
