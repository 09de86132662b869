// The modules' own state, each module's as one value: the builders leave something in it, and
// the library reset puts every one back to its value-initialised form. The preparation modules
// are those of the one list (modules/preparation.h), which the reset walks: each module of it
// with a state of its own has its rows here, and every module the folder's headers declare is on
// it.
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "epi_fixture.h"
#include "module_support.h"
#include "modules/asl.h"
#include "modules/dutycycle.h"
#include "modules/invrec.h"
#include "modules/ovs.h"
#include "modules/preparation.h"
#include "modules/satbands.h"
#include "modules/tagging.h"
#include "modules/watersup.h"
#include "sequence/reset.h"

namespace orv::test {
namespace {

struct StateRow {
    const char* what;  // a preparation module's builder, or another part's name
    std::function<bool()> initial;
};

// Every module's state against its value-initialised form: the preparation modules by their
// builders, then the other parts with a state of their own.
const StateRow kStates[] = {
    {"create_asl", [] { return aslState == AslState{}; }},
    {"create_inversion_recovery",
     [] { return inversionRecoveryState == InversionRecoveryState{}; }},
    {"create_ovsbands", [] { return ovsState == OvsState{}; }},
    {"create_satbands", [] { return satBandsState == SatBandsState{}; }},
    {"create_tag", [] { return taggingState == TaggingState{}; }},
    {"create_watersuppress", [] { return waterSuppressionState == WaterSuppressionState{}; }},
    {"duty cycle", [] { return dutyCycleState == DutyCycleState{}; }},
    {"echo-planar inputs", [] { return epiInputsForgotten(); }},
};

const StateRow* stateOf(const std::string& what)
{
    for (const StateRow& s : kStates)
        if (s.what == what) return &s;
    return nullptr;
}

const PreparationModule* moduleOf(const std::string& builder)
{
    for (const PreparationModule& m : preparationModules())
        if (m.builder == builder) return &m;
    return nullptr;
}

void expectAllInitial()
{
    for (const StateRow& s : kStates) EXPECT_TRUE(s.initial()) << s.what;
}

class ModuleStateTest : public ModuleTest {
protected:
    void prepare() override {}
};

// A module that the folder's headers declare (a builder create_...), but that the list lacks, is
// neither reset nor tested: it fails here. One with a reset of its own has it on the list.
TEST(PreparationModules, EveryModuleTheHeadersDeclareIsOnTheList)
{
    const std::regex builder(R"(^void (create_\w+)\(\);)");
    const std::regex reset(R"(^void (reset\w+State)\(\);)");
    std::set<std::string> declared;
    for (const auto& entry :
         std::filesystem::directory_iterator(ORV_TEST_SOURCE_DIR "/../modules")) {
        if (entry.path().extension() != ".h") continue;
        std::ifstream in(entry.path());
        std::vector<std::string> builders;
        bool resets = false;
        for (std::string line; std::getline(in, line);) {
            std::smatch m;
            if (std::regex_search(line, m, builder)) builders.push_back(m[1]);
            if (std::regex_search(line, reset)) resets = true;
        }
        for (const std::string& b : builders) {
            declared.insert(b);
            const PreparationModule* m = moduleOf(b);
            ASSERT_NE(m, nullptr) << b << " (" << entry.path().filename().string()
                                  << ") is not on the list of preparation modules";
            EXPECT_NE(m->create, nullptr) << b;
            if (resets) {
                EXPECT_NE(m->reset, nullptr) << b << " has a reset the list lacks";
            }
        }
    }
    EXPECT_FALSE(declared.empty());
    for (const PreparationModule& m : preparationModules())
        EXPECT_EQ(declared.count(m.builder), 1u) << m.builder << " is declared by no header";
}

// Each module of the list with a state of its own has its state row, and each builder's row a
// module.
TEST(PreparationModules, EveryModuleWithAStateHasItsRow)
{
    for (const PreparationModule& m : preparationModules()) {
        if (m.reset) {
            EXPECT_NE(stateOf(m.builder), nullptr) << m.builder;
        }
    }
    for (const StateRow& s : kStates) {
        if (std::string(s.what).rfind("create_", 0) != 0) continue;
        const PreparationModule* m = moduleOf(s.what);
        ASSERT_NE(m, nullptr) << s.what;
        EXPECT_NE(m->reset, nullptr) << s.what;
    }
}

TEST_F(ModuleStateTest, ResetLibraryLeavesEveryModuleStateAsAtProcessStart)
{
    struct Run {
        const char* builder;
        std::function<void()> setUp;           // before the builder
        std::function<void()> after;           // after it (null: nothing)
        std::vector<const char*> alsoChanged;  // other states the run leaves off their form
    };
    const Run runs[] = {
        {"create_ovsbands",
         [] {
             SliceSelectGradient* voxel[3] = {&vox1_grad, &vox2_grad, &vox3_grad};
             for (SliceSelectGradient* v : voxel) {
                 v->thickness = 20;
                 v->rfBandwidth = 2000;
             }
             setText("ovs", "y");
             get_ovsparameters();
         },
         nullptr,
         {}},
        {"create_watersuppress", [] { get_wsparameters(); }, nullptr, {}},
        {"create_satbands",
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
         },
         nullptr,
         {"duty cycle"}},
        {"create_inversion_recovery",
         [] { setUpInversionRecovery(); },
         [] { calc_minirTime(0.01, 0.8); },
         {}},
        {"create_tag", [this] { setUpTagging(); }, nullptr, {}},
        {"create_asl", [] { setUpAsl(); }, nullptr, {}},
    };
    for (const PreparationModule& m : preparationModules()) {
        if (!m.reset) continue;
        SCOPED_TRACE(m.builder);
        const Run* run = nullptr;
        for (const Run& r : runs)
            if (std::string(r.builder) == m.builder) run = &r;
        ASSERT_NE(run, nullptr) << "no run of " << m.builder;
        again();
        expectAllInitial();
        ASSERT_EQ(abortMessage([&] {
                      run->setUp();
                      m.create();
                      if (run->after) run->after();
                  }),
                  "(no abort)");
        EXPECT_FALSE(stateOf(m.builder)->initial());
        for (const char* state : run->alsoChanged) EXPECT_FALSE(stateOf(state)->initial()) << state;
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
