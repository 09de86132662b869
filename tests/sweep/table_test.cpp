// The sweep's table of parameters (sweep_names.h) against what runs of the bundled sets read:
// every name the host's getters are asked in each build and element, and every host global, is
// in it, so the sweep (dev preset only) cannot leave a parameter out. Built into the sequence's
// tests, so it runs in every preset.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "host/standin.h"
#include "sequence/entry.h"
#include "sequence/frame.h"
#include "support/support.h"
#include "sweep_names.h"

namespace orv::test {
namespace {

namespace fs = std::filesystem;

class Sweep : public ::testing::Test {
protected:
    void SetUp() override { resetAll(); }
    void TearDown() override { resetAll(); }
};

// Every name a run of a bundled set reads, in each build and element, is in the table.
TEST_F(Sweep, TheTableHoldsEveryParameterARunReads)
{
    std::set<std::string> table;
    for (const Name& n : sweepNames()) table.insert(n.name);
    std::set<std::string> read;
    for (const char* set : {"default.par", "diffusion.par", "arrayed.par"}) {
        for (auto entry : {pulsesequence, x_pulsesequence, t_pulsesequence}) {
            resetAll();
            TempDirs dirs;
            const fs::path share = ORV_SHARE_DIR;
            const auto options = fs::copy_options::recursive | fs::copy_options::overwrite_existing;
            fs::copy(share / "user", dirs.user(), options);
            fs::copy(share / "system", dirs.system(), options);
            host::setToolDirectory(std::string(ORV_BINARY_DIR) + "/generator");
            host::loadParameterSet(host::ParameterSet::parseFile(share / "params" / set));
            host::setDirectories(dirs.user().string(), dirs.system().string());
            for (int ix = 1; ix <= host::arrayElements(); ++ix) {
                host::beginElement(ix);
                entry();
            }
            for (const std::string& name : host::askedParameterNames()) read.insert(name);
        }
    }
    for (const std::string& name : host::globalParameterNames()) read.insert(name);
    std::vector<std::string> missing;
    for (const std::string& name : read)
        if (!table.count(name)) missing.push_back(name);
    std::string list;
    for (const std::string& name : missing) list += " " + name;
    EXPECT_TRUE(missing.empty()) << "not in the sweep's table:" << list;
}

// The sweep's own rows hold only what the frame's table cannot say: none repeats a frame row
// without a rule, and every frame row with a rule has one (the kind of value a set gives it).
TEST_F(Sweep, OwnRowsHoldOnlyWhatTheFramesTableCannotSay)
{
    std::set<std::string> own;
    for (const Name& n : kOwnSweepNames)
        EXPECT_TRUE(own.insert(n.name).second) << n.name << " twice";
    for (const HostParameter& p : frameParameters()) {
        if (p.rule)
            EXPECT_TRUE(own.count(p.name)) << p.name << ": a frame row with a rule needs a row in "
                                           << "sweep_names.inc";
        else
            EXPECT_FALSE(own.count(p.name)) << p.name << ": the frame's table holds it already";
    }
}

}  // namespace
}  // namespace orv::test
