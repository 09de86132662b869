// The modules' own state, each module's as one value: the builders leave something in it, and
// the library reset puts every one back to its value-initialised form. The preparation modules
// are those of the one list (modules/preparation.h), which the reset walks: each module of it
// with a state of its own has its rows here, and every module the folder's headers declare is on
// it.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <set>
#include <sstream>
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

void expectAllInitial()
{
    for (const StateRow& s : kStates) EXPECT_TRUE(s.initial()) << s.what;
}

class ModuleStateTest : public ModuleTest {
protected:
    void prepare() override {}
};

// A header's code: its text with every comment and every string or character literal blanked,
// so that a name in a comment or a text is not taken for a declaration.
std::string codeOf(const std::string& text)
{
    std::string code = text;
    for (std::size_t i = 0; i < code.size(); ++i) {
        const auto blankUntil = [&](std::size_t end) {
            for (std::size_t j = i; j < std::min(end, code.size()); ++j)
                if (code[j] != '\n') code[j] = ' ';
            i = std::min(end, code.size()) - 1;
        };
        if (code.compare(i, 2, "//") == 0) {
            blankUntil(code.find('\n', i));
        } else if (code.compare(i, 2, "/*") == 0) {
            const std::size_t end = code.find("*/", i + 2);
            blankUntil(end == std::string::npos ? end : end + 2);
        } else if (code[i] == '"' || code[i] == '\'') {
            std::size_t j = i + 1;
            while (j < code.size() && code[j] != code[i]) j += code[j] == '\\' ? 2 : 1;
            blankUntil(j + 1);
        }
    }
    return code;
}

// The functions a header's code declares under a name `pattern` matches (its one group), however
// the declaration is laid out: any return type and parameter list, over any number of lines.
std::vector<std::string> declared(const std::string& code, const char* pattern)
{
    const std::regex name(std::string(R"(\b()") + pattern + R"()\s*\()");
    std::vector<std::string> out;
    for (auto it = std::sregex_iterator(code.begin(), code.end(), name);
         it != std::sregex_iterator(); ++it)
        out.push_back((*it)[1]);
    return out;
}
constexpr const char* kBuilder = R"(create_\w+)";
constexpr const char* kReset = R"(reset\w+State)";

// The scan finds a builder however it is declared, and none in a comment or a text.
TEST(PreparationModules, TheHeaderScanFindsEveryDeclaredBuilder)
{
    const struct {
        const char* header;
        std::vector<std::string> builders;
    } rows[] = {
        {"void create_a();\n", {"create_a"}},
        {"void create_b(int);\n", {"create_b"}},
        {"void create_c(void);\n", {"create_c"}},
        {"void create_d (double gap = 1.0);\n", {"create_d"}},
        {"void\ncreate_e(\n    int slices,\n    double gap);\n", {"create_e"}},
        {"[[nodiscard]] int create_f() noexcept;\n", {"create_f"}},
        {"  void create_g(); void create_h(const char* name);\n", {"create_g", "create_h"}},
        {"// void create_i();\n/* void create_j();\n   void create_k(int); */\n", {}},
        {"inline const char* kName = \"create_l(\";\nconstexpr char c = '\"';\n", {}},
        {"void mycreate_m();\nvoid create_n_tail(int);\n", {"create_n_tail"}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.header);
        EXPECT_EQ(declared(codeOf(r.header), kBuilder), r.builders);
    }
    EXPECT_EQ(declared(codeOf("void resetFooState(\n);\n"), kReset),
              std::vector<std::string>{"resetFooState"});
}

// A module that the folder's headers declare (a builder create_..., however declared), but that
// the list lacks, is neither reset nor tested: it fails here. One with a reset of its own has it
// on the list.
TEST(PreparationModules, EveryModuleTheHeadersDeclareIsOnTheList)
{
    std::set<std::string> found;
    for (const auto& entry :
         std::filesystem::directory_iterator(ORV_TEST_SOURCE_DIR "/../modules")) {
        if (entry.path().extension() != ".h") continue;
        std::ifstream in(entry.path());
        std::stringstream text;
        text << in.rdbuf();
        const std::string code = codeOf(text.str());
        const bool resets = !declared(code, kReset).empty();
        for (const std::string& b : declared(code, kBuilder)) {
            found.insert(b);
            const PreparationModule* m = listedModule(b);
            ASSERT_NE(m, nullptr) << b << " (" << entry.path().filename().string()
                                  << ") is not on the list of preparation modules";
            EXPECT_NE(m->create, nullptr) << b;
            if (resets) {
                EXPECT_NE(m->reset, nullptr) << b << " has a reset the list lacks";
            }
        }
    }
    EXPECT_FALSE(found.empty());
    for (const PreparationModule& m : preparationModules())
        EXPECT_EQ(found.count(m.builder), 1u) << m.builder << " is declared by no header";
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
        const PreparationModule* m = listedModule(s.what);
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
        {"create_ovsbands", setUpOuterVolume, nullptr, {}},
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
