// The sweep's table of parameters (sweep_names.h) against what runs of the bundled sets read:
// every name the host's getters are asked in each build and element, and every host global, is
// in it, so the sweep (dev preset only) cannot leave a parameter out. And the program's one list
// of the names it reads (sequence/parameter_names.h), from which the runner names a misspelt
// parameter, against both: it holds the sweep's table and every name a module switched on reads,
// and no name that nothing reads. Built into the sequence's tests, so it runs in every preset.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "base/params.h"
#include "host/standin.h"
#include "modules/asl.h"
#include "modules/epi.h"
#include "modules/gradenergy.h"
#include "modules/invrec.h"
#include "modules/mtc.h"
#include "modules/ovs.h"
#include "modules/satbands.h"
#include "modules/tagging.h"
#include "modules/watersup.h"
#include "sequence/entry.h"
#include "sequence/frame.h"
#include "sequence/parameter_names.h"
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

// The names the program reads in some configuration: its own list and the host's.
std::set<std::string> programNames()
{
    std::set<std::string> names;
    for (const std::string& name : readableParameterNames()) names.insert(name);
    for (const std::string& name : host::hostParameterNames()) names.insert(name);
    return names;
}

// Loads a bundled set with the bundled user and system directories and the generator.
void loadBundled(const TempDirs& dirs, const std::string& set, const std::string& changes = "")
{
    const fs::path share = ORV_SHARE_DIR;
    const auto options = fs::copy_options::recursive | fs::copy_options::overwrite_existing;
    fs::copy(share / "user", dirs.user(), options);
    fs::copy(share / "system", dirs.system(), options);
    host::setToolDirectory(std::string(ORV_BINARY_DIR) + "/generator");
    host::ParameterSet parameters = host::ParameterSet::parseFile(share / "params" / set);
    const host::ParameterSet changed = host::ParameterSet::parseText(changes);
    for (const host::Parameter& p : changed.parameters()) {
        if (p.isText)
            parameters.setText(p.name, p.texts);
        else
            parameters.setReal(p.name, p.reals);
    }
    host::loadParameterSet(std::move(parameters));
    host::setDirectories(dirs.user().string(), dirs.system().string());
}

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
            loadBundled(dirs, set);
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
    // What the runs read is on the program's list too, so no bundled run names a parameter as
    // misspelt.
    const std::set<std::string> program = programNames();
    std::string unlisted;
    for (const std::string& name : read)
        if (!program.count(name)) unlisted += " " + name;
    EXPECT_EQ(unlisted, "") << "not on the program's list (sequence/parameter_names.cpp)";
}

// The program's list holds every name of the sweep's table: the table shows how complete it must
// be.
TEST_F(Sweep, TheProgramsListHoldsTheTable)
{
    const std::set<std::string> program = programNames();
    std::string missing;
    for (const Name& n : sweepNames())
        if (!program.count(n.name)) missing += std::string(" ") + n.name;
    EXPECT_EQ(missing, "") << "on the sweep's table, not on the program's list";
}

// Every module switched on, the ones this sequence does not call among them, with the pulses it
// can synthesise: each name it reads is on the program's list, and every name of the list is
// read by one of these runs or by a run of the bundled sets, so the list names no parameter
// that nothing reads.
TEST_F(Sweep, TheProgramsListHoldsWhatEveryModuleReadsAndNothingElse)
{
    std::set<std::string> read;
    for (const char* set : {"default.par", "diffusion.par"}) {
        for (auto entry : {pulsesequence, x_pulsesequence, t_pulsesequence}) {
            resetAll();
            TempDirs dirs;
            loadBundled(dirs, set, "ws \"y\"\ncheckflag 1\n");
            entry();
            for (const std::string& name : host::askedParameterNames()) read.insert(name);
        }
    }
    resetAll();
    TempDirs dirs;
    // Each module on, with what it needs to reach its powers; synthesised pulses read their
    // settings ("<stem>pars"); checkduty works the duty cycle out. Outer-volume suppression reads
    // its parameters before it refuses to run beside the saturation bands.
    loadBundled(dirs, "default.par",
                "sat \"y\"\nsatpat \"ORVsinc\"\nsatthk 5\nsatpos 1\nspsi 0\nsphi 0\n"
                "stheta 0\npsatpars 4 0 3\novs \"y\"\nir \"y\"\npipat \"ORVsinc\"\n"
                "pipars 4 0 3\nmt \"y\"\nmtpat \"ORVgauss\"\npmtpars 4 0 3\nfsat \"y\"\n"
                "fsatpat \"ORVgauss\"\npfsatpars 4 0 3\ntag \"y\"\ntagpat \"hard\"\n"
                "wtag 1\ndtag 2\nptag 0.004\nfliptag 90\npw 2e-5\ngcrushtag 2\ntcrushtag 0.002\n"
                "flipmt 90\nasltag 1\nquipss \"y\"\nnquipss 1\nqgcrush 1\nqtcrush 0.001\n"
                "ws \"y\"\ncheckduty \"y\"\n");
    get_parameters();
    const struct {
        const char* what;
        void (*build)();
    } modules[] = {
        {"water suppression",
         [] {
             get_wsparameters();
             create_watersuppress();
             watersuppress();
         }},
        {"saturation bands", create_satbands},
        {"outer-volume suppression",
         [] {
             get_ovsparameters();
             create_ovsbands();
         }},
        {"inversion recovery", create_inversion_recovery},
        {"arterial spin labelling", create_asl},
        {"magnetisation transfer", create_mtc},
        {"fat saturation", create_fatsat},
        {"tagging", create_tag},
        {"duty cycle", [] { calc_grad_duty(1.0); }},
        {"phase-encode table", [] { (void)set_pe_order(); }},
    };
    const std::set<std::string> program = programNames();
    for (const auto& m : modules) {
        SCOPED_TRACE(m.what);
        // Each on an element of its own: two builders of one global record (the inversion and
        // the labelling module's ssi_grad) are refused in one element before they read anything.
        host::beginElement(1);
        // A module that ends the run has read what it reads by then.
        try {
            m.build();
        } catch (const host::RunAborted&) {
        }
        std::string unlisted;
        for (const std::string& name : host::askedParameterNames())
            if (read.insert(name).second && !program.count(name)) unlisted += " " + name;
        EXPECT_EQ(unlisted, "") << "read, and not on the program's list";
    }
    for (const std::string& name : host::hostParameterNames()) read.insert(name);
    std::string unread;
    for (const std::string& name : program)
        if (!read.count(name)) unread += " " + name;
    EXPECT_EQ(unread, "") << "on the program's list, and read by none of these runs";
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
