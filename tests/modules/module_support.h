// What the tests of the preparation modules off the sequence's road share: a fixture that sets
// each module up afresh, the issued statements of any build as one sequence of codes that is the
// same in all three builds, the records of the three builds, and logged arrays read back.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "base/params.h"
#include "base/state.h"
#include "host/standin.h"
#include "modules/asl.h"
#include "modules/globals.h"
#include "modules/ovs.h"
#include "modules/preparation.h"
#include "prep_fixture.h"

namespace orv::test {

namespace detail {

inline std::string operationOf(int sub)
{
    static const std::map<int, std::string> kOps = {
        {51, "add"}, {52, "assign"}, {59, "incr"}, {65, "modn"}, {69, "sub"}};
    const auto it = kOps.find(sub);
    return "70 " + (it == kOps.end() ? std::to_string(sub) : it->second);
}

inline std::string acquisitionCode(const std::string& call)
{
    static const std::map<std::string, std::string> kCodes = {
        {"delay", "10"},
        {"genPower", "60"},
        {"genPowerF", "61"},
        {"genRFPulse", "48"},
        {"phase_encode3_oblshapedgradient", "31"},
        {"gen_offsetlist", "12"},
        {"gen_offsetglist", "12"},
        {"F_initval", "74"},
        {"ifzero", "23"},
        {"elsenz", "13"},
        {"endif", "15"},
        {"loop", "81"},
        {"endloop", "16"},
        {"ifrtEQ", "143"},
        {"assign", "70 assign"},
        {"add", "70 add"},
        {"sub", "70 sub"},
        {"incr", "70 incr"},
        {"modn", "70 modn"},
    };
    const auto it = kCodes.find(call);
    return it == kCodes.end() ? call : it->second;
}

}  // namespace detail

// The issued statements as codes: the display record's code (and, for arithmetic, its
// operation), the timing record's code and sub-code, or the acquisition statement's code.
// The codes of the statement stream since the last clearLog; list calls read "shapelist" and
// "listpulse", rotations "120" (a direct host call or a statement).
inline std::vector<std::string> statementCodes()
{
    std::vector<std::string> out;
    for (const host::LogEntry& e : host::callLog()) {
        if (e.stream != host::Stream::Statement) continue;
        if (e.call == "set_rotation_matrix") {
            out.push_back("120");
        } else if (e.call == "gen_shapelist_init" || e.call == "zev_shapelist") {
            out.push_back("shapelist");
        } else if (e.call == "gen_shapedpulselist" || e.call == "zev_shapedpulselist") {
            out.push_back("listpulse");
        } else if (e.call == "ZEVprint") {
            const std::string code = e.text.substr(0, e.text.find(' '));
            if (code != "70") {
                out.push_back(code);
            } else {
                const std::size_t op = e.text.find(' ') + 1;
                out.push_back("70 " + e.text.substr(op, e.text.find(' ', op) - op));
            }
        } else if (e.call == "ZEVtimer") {
            const int code = std::atoi(e.args[0].c_str());
            out.push_back(code == 70 ? detail::operationOf(std::atoi(e.args[1].c_str()))
                                     : std::to_string(code));
        } else {
            out.push_back(detail::acquisitionCode(e.call));
        }
    }
    return out;
}

// The numbers of a logged array "[a, b, ...]".
inline std::vector<double> loggedNumbers(const std::string& list)
{
    std::vector<double> out;
    const char* p = list.c_str() + 1;
    while (*p && *p != ']') {
        char* end = nullptr;
        out.push_back(std::strtod(p, &end));
        p = end;
        while (*p == ',' || *p == ' ') ++p;
    }
    return out;
}

// The module of the list of preparation modules (modules/preparation.h) whose builder is
// `builder`; null where none is.
inline const PreparationModule* listedModule(const std::string& builder)
{
    for (const PreparationModule& m : preparationModules())
        if (m.builder == builder) return &m;
    return nullptr;
}
// The same, a test failure where the list lacks it (then a module of nothing).
inline const PreparationModule& moduleOf(const std::string& builder)
{
    if (const PreparationModule* m = listedModule(builder)) return *m;
    ADD_FAILURE() << builder << " is not on the list of preparation modules";
    static const PreparationModule none{};
    return none;
}

// The preparation-module fixture with a module's own set-up, run at the start and again after
// every restart.
class ModuleTest : public PrepTest {
protected:
    void SetUp() override
    {
        PrepTest::SetUp();
        prepare();
    }
    void again()
    {
        restart();
        prepare();
    }
    virtual void prepare() = 0;

    // The set-ups of the modules that more than one test file builds.
    // Tagging: stripes 2.25 cm apart and 1 cm wide (nine sub-pulses 400 us apart), hard
    // sub-pulses of 20 us and 90 degrees in all, along x; as the frame constructs the records.
    void setUpTagging()
    {
        std::filesystem::copy_file(ORV_SHARE_DIR "/system/shapelib/hard.RF",
                                   systemDir() / "shapelib" / "hard.RF");
        initRf(tag_rf);
        initGeneric(tagcrush_grad);
        initGeneric(tag_grad);
        setParam("pw", 20e-6);
        setParam("tagpwr", 40);
        setParam("tagpwrf", 2000);
        tag = "y";
        tagpat = "hard";
        tagdir = 1;
        wtag = 1;
        dtag = 2.25;
        ptag = 0.0036;
        fliptag = 90;
        gcrushtag = 2;
        tcrushtag = 0.002;
    }
    // Arterial spin labelling: a 5 mm slice, a 100 mm label slab 0.5 cm beyond it (B = 5.75 cm),
    // a 20 mm saturation slab (D = 1.75 cm); four slices.
    static void setUpAsl()
    {
        loadHostParameters(std::string(kPrepParameters) +
                           "pipat \"band10\"\npi 0.005\nthk 5\nns 4\npss -1.5 -0.5 0.5 1.5\n"
                           "tpwri 40\ntpwrif 2000\ntpwrsat 30\ntpwrsatf 3000\n"
                           "gdiff 2\ntdelta 0.005\n");
        asltype = ASL_OTHER;
        asltag = 1;
        irthk = 100;
        irgap = 0.5;
        flipir = 180;
        gcrushir = 1;
        tcrushir = 0.002;
        diff = "n";
        quipss = "y";
        satthk[0] = 20;
        qgcrush = 1.5;
        qtcrush = 0.001;
        nquipss = 2;
    }
    // Outer-volume suppression on: a voxel of 20 mm and 2000 Hz on each axis, its parameters
    // read.
    static void setUpOuterVolume()
    {
        for (SliceSelectGradient* v : {&vox1_grad, &vox2_grad, &vox3_grad}) {
            v->thickness = 20;
            v->rfBandwidth = 2000;
        }
        setText("ovs", "y");
        get_ovsparameters();
    }
    // Inversion recovery: an inversion of 5 ms (band10) on a 5 mm slice with a 2 ms crusher; 8
    // slices.
    static void setUpInversionRecovery()
    {
        loadHostParameters(std::string(kPrepParameters) +
                           "ir \"y\"\npipat \"band10\"\npi 0.005\nthk 5\nns 8\nti 0.3\n"
                           "pss -1.75 -1.25 -0.75 -0.25 0.25 0.75 1.25 1.75\n"
                           "tpwri 40\ntpwrif 2000\n");
        flipir = 180;
        thkirfact = 1;
        gcrushir = 1.0;
        tcrushir = 0.002;
        minti = "n";
        irsequential = 0;
        blockslices = 0;
        nsblock = 0;
    }

    // What `issue` hands the host in each build, from a fresh set-up: the codes of each build
    // and the rendered statement streams of all three, joined.
    struct ThreeBuilds {
        std::vector<std::vector<std::string>> codes;
        std::string text;
    };
    template <class Issue>
    ThreeBuilds recordThreeBuilds(Issue&& issue)
    {
        ThreeBuilds out;
        for (Build b : {Build::Acquisition, Build::Display, Build::Timing}) {
            again();
            BuildScope scope(b);
            issue();
            out.codes.push_back(statementCodes());
            out.text += statementText();
        }
        return out;
    }
};

}  // namespace orv::test
