// The parameter frame: library globals from host parameters, TR/NT means, orientation check,
// array parsing, global records over array elements, start-up block and blocked slices.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <numbers>
#include <random>
#include <string>
#include <variant>
#include <vector>

#include "base/nsblock.h"
#include "base/params.h"
#include "base/state.h"
#include "base/text.h"
#include "host/standin.h"
#include "modules/globals.h"
#include "sequence/array.h"
#include "sequence/frame.h"
#include "sequence/structures.h"
#include "support/support.h"

namespace {

using orv::sformat;
using orv::test::OrvTest;

class Frame : public OrvTest {
protected:
    // Installs a parameter set from text and starts element ix.
    void load(const std::string& text, int ix = 1)
    {
        host::loadParameterSet(host::ParameterSet::parseText(text));
        host::beginElement(ix);
    }
    bool messageContains(const std::string& piece)
    {
        for (const std::string& m : host::messages())
            if (m.find(piece) != std::string::npos) return true;
        return false;
    }
};

TEST_F(Frame, GlimAndGlimpeAreFractionsOfGmax)
{
    load("glim 50\nglimpe 0\n");
    orv::retrieve_parameters();
    EXPECT_DOUBLE_EQ(orv::glim, 0.5);
    EXPECT_DOUBLE_EQ(orv::glimpe, 1.0);
    EXPECT_FALSE(messageContains("glim"));

    load("glim 0\nglimpe 80\n");
    orv::retrieve_parameters();
    EXPECT_DOUBLE_EQ(orv::glim, 0.2);
    EXPECT_DOUBLE_EQ(orv::glimpe, 0.8);
    EXPECT_TRUE(messageContains("WARNING: glim is 0, or does not exist.  Running with 20"));
}

// The frame's rows with a rule: each read its own way, checked one by one below.
const char* const kRuled[] = {"glim", "glimpe", "arraydim", "rcvrs", "satthk", "asltype"};

bool ruled(const std::string& name)
{
    return std::find(std::begin(kRuled), std::end(kRuled), name) != std::end(kRuled);
}

// Every parameter the frame reads, with a value of its own, reaches its own global: a read of
// one name into another's global shows. The plain rows come from the frame's table, so a row
// added there is checked here too; a row with a rule must be one this test knows.
TEST_F(Frame, EveryParameterReachesItsGlobal)
{
    // Reals i + 0.25, integers 1000 + i (given with a fraction the read drops), texts of the name.
    std::string params;
    int i = 0;
    for (const orv::HostParameter& p : orv::frameParameters()) {
        ++i;
        if (p.rule) {
            EXPECT_TRUE(ruled(p.name)) << p.name << ": a row with a rule this test does not check";
            continue;
        }
        if (std::holds_alternative<double*>(p.global))
            params += sformat("%s %d.25\n", p.name, i);
        else if (std::holds_alternative<int*>(p.global))
            params += sformat("%s %d.75\n", p.name, 1000 + i);
        else
            params += sformat("%s \"text of %s\"\n", p.name, p.name);
    }
    // The rows with rules: percentages, the saved element count over a standard loop (4) and three
    // active receivers, three saturation bands, a labelling scheme.
    params +=
        "glim 37\nglimpe 81\ncheckflag 1\nsaveArraydim 240\nseqcon \"ncsnn\"\nnv 4\n"
        "rcvrs \"yyny\"\nsatthk 0.5 0.25 0.125\nasltype \"picore\"\n";
    load(params);
    orv::retrieve_parameters();

    i = 0;
    for (const orv::HostParameter& p : orv::frameParameters()) {
        ++i;
        if (p.rule) continue;
        if (double* const* real = std::get_if<double*>(&p.global))
            EXPECT_EQ(**real, i + 0.25) << p.name;
        else if (int* const* integer = std::get_if<int*>(&p.global))
            EXPECT_EQ(**integer, 1000 + i) << p.name;
        else
            EXPECT_EQ(*std::get<std::string*>(p.global), std::string("text of ") + p.name)
                << p.name;
    }
    EXPECT_DOUBLE_EQ(orv::glim, 0.37);
    EXPECT_DOUBLE_EQ(orv::glimpe, 0.81);
    EXPECT_DOUBLE_EQ(orv::arraydim, 20);  // 240 / 4 / 3
    EXPECT_EQ(orv::nsat, 3);
    EXPECT_EQ(std::vector<double>(orv::satthk, orv::satthk + 3),
              (std::vector<double>{0.5, 0.25, 0.125}));
    EXPECT_EQ(orv::asltype, orv::ASL_PICORE);
    EXPECT_TRUE(host::messages().empty());
    // Each rule's row is there.
    for (const char* name : kRuled) {
        bool found = false;
        for (const orv::HostParameter& p : orv::frameParameters())
            found = found || (p.name == std::string(name) && p.rule);
        EXPECT_TRUE(found) << name;
    }
}

// The names the frame reads are spelt as the bundled default set spells them: it sets every one,
// but arraydim, which the host derives from array.
TEST_F(Frame, TheDefaultSetSetsEveryParameterTheFrameReads)
{
    const host::ParameterSet set =
        host::ParameterSet::parseFile(std::string(ORV_SHARE_DIR) + "/params/default.par");
    for (const orv::HostParameter& p : orv::frameParameters()) {
        if (std::string(p.name) == "arraydim") continue;
        EXPECT_NE(set.find(p.name), nullptr) << p.name;
    }
}

// The host derives "arraydim" from "array": an arrayed dummy parameter with n values gives n.
std::string arrayedOver(int n)
{
    std::string text = "array \"x\"\nx";
    for (int i = 0; i < n; ++i) text += " " + std::to_string(i);
    return text + "\n";
}

// The host's arraydim counts every receiver in use and the 's' loops (host/README.md); the frame
// divides them out again, so the library's arraydim is the number of array elements.
TEST_F(Frame, ArraydimIsDividedByLoopsAndReceivers)
{
    struct Case {
        std::string params;
        double host, arraydim;
    } cases[] = {
        {arrayedOver(64) + "seqcon \"ncsnn\"\nnv 64\nrcvrs \"yy\"\n", 64 * 64 * 2, 64},
        {arrayedOver(12) + "seqcon \"nccnn\"\nnv 64\nrcvrs \"yny\"\n", 24, 12},
        {arrayedOver(8) + "seqcon \"ncccs\"\nnv3 4\nrcvrs \"y\"\n", 32, 8},
        {arrayedOver(9) + "saveArraydim 18\ncheckflag 1\nseqcon \"nccnn\"\nrcvrs \"y\"\n", 9, 18},
        // A short seqcon has no 's' where it ends; a zero loop count and no receiver are left
        // out of the count and of the division (the frame warns) rather than dividing by zero.
        {arrayedOver(10) + "seqcon \"nc\"\nrcvrs \"y\"\n", 10, 10},
        {arrayedOver(10) + "seqcon \"ncsnn\"\nnv 0\nrcvrs \"y\"\n", 10, 10},
        {arrayedOver(10) + "seqcon \"nccnn\"\nrcvrs \"nnn\"\n", 10, 10},
    };
    for (const Case& c : cases) {
        load(c.params);
        EXPECT_DOUBLE_EQ(host::arraydim, c.host) << c.params;
        EXPECT_DOUBLE_EQ(host::getval("arraydim"), c.host) << c.params;
        orv::retrieve_parameters();
        EXPECT_DOUBLE_EQ(orv::arraydim, c.arraydim) << c.params;
    }
    EXPECT_TRUE(messageContains("rcvrs"));
    EXPECT_TRUE(messageContains("nv is 0"));
}

TEST_F(Frame, AsltypeTextsAndIntegerTruncation)
{
    const std::pair<const char*, int> cases[] = {
        {"fair", 1},   {"FAIR", 1},   {"Fair", 0}, {"star", 2},  {"STAR", 2},
        {"picore", 3}, {"PICORE", 3}, {"", 0},     {"fair ", 0},
    };
    for (const auto& [text, code] : cases) {
        load(std::string("asltype \"") + text + "\"\ntagdir -2.7\norveventdebug 1.9\nti1 0.7\n");
        orv::retrieve_parameters();
        EXPECT_EQ(orv::asltype, code) << text;
        EXPECT_EQ(orv::tagdir, -2);
        EXPECT_EQ(orv::orvEventDebug, 1);
        EXPECT_DOUBLE_EQ(orv::asl_ti1, 0.7);
    }
    // Beyond the int32 range an integer saturates rather than wrapping to an arbitrary value.
    load("nsblock 1e10\nblockslices -1e10\n");
    orv::retrieve_parameters();
    EXPECT_EQ(orv::nsblock, 2147483647);
    EXPECT_EQ(orv::blockslices, -2147483647 - 1);
}

TEST_F(Frame, SaturationBandCount)
{
    load("satthk 1 2 3 4 5 6\n");
    orv::retrieve_parameters();
    EXPECT_EQ(orv::nsat, 6);
    EXPECT_DOUBLE_EQ(orv::satthk[5], 6);

    load("satthk 1 2 3 4 5 6 7\n");
    EXPECT_EQ(orv::test::abortMessage(orv::retrieve_parameters),
              "Number of satbands [7] exceeds maximum allowed number [6].\n");
}

TEST_F(Frame, MeansOfTrAndNt)
{
    struct Case {
        const char* params;
        double trmean, ntmean;
    } cases[] = {
        {.params = "array \"tr\"\ntr 1 2\nnt 4\n", .trmean = 1.5, .ntmean = 4},
        // ((2*1 + 4*3)/2)/2
        {.params = "array \"(tr,nt)\"\ntr 1 3\nnt 2 4\n", .trmean = 2, .ntmean = 3.5},
        {.params = "array \"tr,nt\"\ntr 1 3\nnt 2 4\n", .trmean = 2, .ntmean = 3},
        {.params = "tr 0.5\nnt 8\n", .trmean = 0.5, .ntmean = 8},
        // No TR weights: the plain mean.
        {.params = "array \"(tr,nt)\"\ntr 0 0\nnt 2 4\n", .trmean = 0, .ntmean = 3},
    };
    for (const Case& c : cases) {
        load(c.params);
        orv::calc_mean_nt_tr();
        EXPECT_DOUBLE_EQ(orv::trmean, c.trmean) << c.params;
        EXPECT_DOUBLE_EQ(orv::ntmean, c.ntmean) << c.params;
    }
}

TEST_F(Frame, MeansOnlyForTheFirstElementAndFromScalarsOutsideAcquisition)
{
    load("array \"tr\"\ntr 1 2\nnt 4\n", 2);
    orv::trmean = -1;
    orv::calc_mean_nt_tr();
    EXPECT_DOUBLE_EQ(orv::trmean, -1);

    // The read is a statement in the display build: it fills nothing, the host's scalar stands.
    load("array \"tr\"\ntr 1 2\nnt 4\n", 1);
    {
        orv::BuildScope display(orv::Build::Display);
        orv::calc_mean_nt_tr();
    }
    EXPECT_DOUBLE_EQ(orv::trmean, 1);
    EXPECT_DOUBLE_EQ(orv::ntmean, 4);
    const std::vector<std::string> records = host::statements();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0], "12 S_getarray  0 0 0 \n");

    // Arrayed together, in the display and timing builds the means are the scalars exactly (an
    // average of three copies of 0.1 is not 0.1).
    for (orv::Build b : {orv::Build::Display, orv::Build::Timing}) {
        load("array \"(tr,nt)\"\ntr 0.1 0.2 0.3\nnt 3 5 7\n");
        orv::BuildScope scope(b);
        orv::calc_mean_nt_tr();
        EXPECT_EQ(orv::trmean, 0.1);
        EXPECT_EQ(orv::ntmean, 3);
    }
}

TEST_F(Frame, ObliqueOrientationLengthensRiseTime)
{
    struct Case {
        const char* angles;
        bool oblique;
    } cases[] = {
        {"psi 0\nphi 90\ntheta 180\n", false},       {"psi 0\nphi 0\ntheta 45\n", true},
        {"psi 0\nphi 0\ntheta -90\n", false},        {"psi 0\nphi 0\ntheta 270\n", false},
        {"psi 0 90 180 30\nphi 0\ntheta 0\n", true},
    };
    for (const Case& c : cases) {
        load(std::string("trise 1e-4\n") + c.angles);
        orv::euler_test();
        EXPECT_DOUBLE_EQ(host::trise, c.oblique ? 1e-4 * std::numbers::sqrt3 : 1e-4) << c.angles;
    }
}

// ---- array parsing ----

struct Strides {
    const char* array;
    std::vector<int> counts;
    std::vector<int> cycle;
};

TEST_F(Frame, ArrayStrides)
{
    const Strides cases[] = {
        {"tr", {2}, {1}},
        {"a,b", {3, 4}, {4, 1}},
        {"(a,b),c", {2, 2, 5}, {5, 5, 1}},
        {"a,(b,c),d", {3, 2, 2, 4}, {8, 4, 4, 1}},
        {"(a,b,c)", {2, 2, 2}, {1, 1, 1}},
        {"(a,b),(c,d)", {2, 2, 3, 3}, {3, 3, 1, 1}},
        {"(a)", {3}, {1}},
        {"(a),b", {3, 2}, {2, 1}},
        {"a,(b,c,d),e", {2, 3, 3, 3, 4}, {12, 4, 4, 4, 1}},
        {"(a,b),c,(d,e,f)", {2, 2, 3, 4, 4, 4}, {12, 12, 4, 1, 1, 1}},
    };
    const char* names = "abcdef";
    for (const Strides& c : cases) {
        std::string params = std::string("array \"") + c.array + "\"\n";
        if (std::string(c.array) == "tr")
            params += "tr 1 2\n";
        else
            for (std::size_t i = 0; i < c.counts.size(); ++i) {
                params += std::string(1, names[i]);
                for (int v = 0; v < c.counts[i]; ++v) params += " " + std::to_string(v + 1);
                params += "\n";
            }
        load(params);
        orv::ArrayInfo info{};
        orv::parse_array(info);
        ASSERT_EQ(info.numParams, static_cast<int>(c.cycle.size())) << c.array;
        EXPECT_EQ(info.cycle, c.cycle) << c.array;
        EXPECT_EQ(info.nvals, c.counts) << c.array;
    }
}

TEST_F(Frame, ArrayLookups)
{
    load("array \"\"\n");
    orv::ArrayInfo info{};
    orv::parse_array(info);
    EXPECT_EQ(info.numParams, 0);
    EXPECT_FALSE(orv::array_check("tr", info));
    EXPECT_EQ(orv::get_nvals("tr", info), 0);
    EXPECT_EQ(orv::get_cycle("tr", info), 0);

    load("array \"tref,nt\"\ntref 1 2\nnt 1 2 3\n");
    orv::parse_array(info);
    EXPECT_FALSE(orv::array_check("tr", info));  // a prefix is not the name
    EXPECT_TRUE(orv::array_check("tref", info));
    EXPECT_EQ(orv::get_nvals("nt", info), 3);
    EXPECT_EQ(orv::get_cycle("te", info), 0);
}

TEST_F(Frame, MalformedArrayTextEndsTheRunNamingIt)
{
    const char* bad[] = {",a",      "a,",      "a,,b", "(a,b", "a,b)",
                         "((a),b)", "(a,(b))", "()",   "(a)b", "a(b)"};
    for (const char* text : bad) {
        orv::ArrayInfo info{};
        const std::string message =
            orv::test::abortMessage([&] { orv::parse_array_text(info, text); });
        EXPECT_NE(message.find(std::string("'") + text + "'"), std::string::npos) << message;
    }

    // A text longer than the build's buffer would be cut (the last name shortened): refused in
    // the acquisition build, whose buffer holds 255 characters; the display build's holds it.
    std::string array, params;
    for (int i = 0; i < 30; ++i) {
        const std::string name = "param_" + std::to_string(100 + i);
        array += (i ? "," : "") + name;
        params += name + " 1\n";
    }
    ASSERT_GT(array.size(), 255u);
    load("array \"" + array + "\"\n" + params);
    orv::ArrayInfo info{};
    const std::string message = orv::test::abortMessage([&] { orv::parse_array(info); });
    EXPECT_NE(message.find("longer than 255 characters"), std::string::npos) << message;
    orv::BuildScope display(orv::Build::Display);
    orv::parse_array(info);
    EXPECT_EQ(info.numParams, 30);
    EXPECT_TRUE(orv::array_check("param_129", info));
}

// Random well-formed "array" texts: the host's own expansion of the elements (an odometer over
// the groups, the last fastest) must show each parameter changing with the stride get_cycle gives.
TEST_F(Frame, StridesMatchTheHostsElementOrder)
{
    std::mt19937 rng(12345);
    for (int trial = 0; trial < 60; ++trial) {
        const int groups = 1 + static_cast<int>(rng() % 5);
        std::string array, params;
        std::vector<std::string> all;
        int id = 0;
        for (int g = 0; g < groups; ++g) {
            const int members = 1 + static_cast<int>(rng() % 4);
            const int count = 2 + static_cast<int>(rng() % 3);
            const bool paren = members > 1 || rng() % 2;
            if (g) array += ",";
            if (paren) array += "(";
            for (int m = 0; m < members; ++m) {
                const std::string name = "p" + std::to_string(id++);
                if (m) array += ",";
                array += name;
                all.push_back(name);
                params += name;
                for (int v = 0; v < count; ++v) params += " " + std::to_string(v * 10 + m);
                params += "\n";
            }
            if (paren) array += ")";
        }
        load("array \"" + array + "\"\n" + params);
        orv::ArrayInfo info{};
        orv::parse_array(info);
        const host::ParameterSet& set = host::parameterSet();
        const int elements = set.elements();
        for (const std::string& name : all) {
            // Measured stride: the number of consecutive elements with the same value index.
            int stride = 1;
            while (stride < elements && set.valueIndex(name, stride + 1) == set.valueIndex(name, 1))
                ++stride;
            EXPECT_EQ(orv::get_cycle(name.c_str(), info), stride) << array << " " << name;
        }
    }
}

// ---- global records over array elements ----

TEST_F(Frame, FirstElementConstructsRecordsLaterElementsKeepThem)
{
    load("gmax 5\ntrise 1e-4\nglim 50\narray \"tr\"\ntr 1 2\n");
    orv::orverror = 1;
    orv::get_parameters();
    EXPECT_EQ(orv::orverror, 0);
    EXPECT_DOUBLE_EQ(orv::ss_grad.maxGrad, 5);
    EXPECT_EQ(orv::ss_grad.type, 5);
    EXPECT_EQ(orv::p1_rf.flip, 90);

    orv::ss_grad.thickness = 3.5;
    orv::orverror = 1;
    host::beginElement(2);
    orv::get_parameters();
    EXPECT_DOUBLE_EQ(orv::ss_grad.thickness, 3.5);
    EXPECT_EQ(orv::orverror, 1);

    // Never-constructed records hold zeros from the start.
    EXPECT_DOUBLE_EQ(orv::vox1_grad.thickness, 0);
    EXPECT_DOUBLE_EQ(orv::vox1_grad.rfBandwidth, 0);
}

TEST_F(Frame, ConstructingAgainReleasesSampleArrays)
{
    load("gmax 5\ntrise 1e-4\n");
    orv::init_structures();
    orv::diff_grad.dataPoints.assign(1000, 1.0);
    orv::init_structures();
    EXPECT_TRUE(orv::diff_grad.dataPoints.empty());
}

// ---- start-up block and blocked slices ----

TEST_F(Frame, InitMriIssuesItsOnceOnlyBlockInEveryBuild)
{
    load("gmax 5\ntrise 1e-4\ngpropdelay 2e-6\ntheta 45\n");
    orv::init_mri();
    std::vector<std::string> acq;
    for (const host::LogEntry& e : host::callLog())
        if (e.stream == host::Stream::Statement) acq.push_back(e.call);
    EXPECT_EQ(acq, (std::vector<std::string>{"ifzero", "grad_advance", "endif"}));
    EXPECT_DOUBLE_EQ(host::trise, 1e-4 * std::numbers::sqrt3);

    for (orv::Build b : {orv::Build::Display, orv::Build::Timing}) {
        host::clearLog();
        load("gmax 5\ntrise 1e-4\ngpropdelay 2e-6\n");
        orv::BuildScope scope(b);
        orv::init_mri();
        std::vector<std::string> calls;
        for (const host::LogEntry& e : host::callLog())
            if (e.stream == host::Stream::Statement) calls.push_back(e.call);
        EXPECT_EQ(calls,
                  (std::vector<std::string>{b == orv::Build::Display ? "ZEVprint" : "ZEVtimer",
                                            b == orv::Build::Display ? "ZEVprint" : "ZEVtimer"}));
    }

    // Later elements issue nothing; a fixed ramp time skips the orientation check.
    host::clearLog();
    load("gmax 5\ntrise 1e-4\ntheta 45\ntrampfixed 2e-4\narray \"tr\"\ntr 1 2\n", 2);
    orv::init_mri();
    EXPECT_TRUE(host::statements().empty());
    EXPECT_DOUBLE_EQ(host::trise, 1e-4);
}

TEST_F(Frame, InitMriDisplayRecords)
{
    load("gmax 5\ntrise 1e-4\n");
    orv::BuildScope scope(orv::Build::Display);
    orv::init_mri();
    const std::vector<std::string> records = host::statements();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0], "23 ifzero  0 1 0 rtonce " + std::to_string(host::rtonce) + " \n");
    EXPECT_EQ(records[1], "15 endif  0 1 0 rtonce " + std::to_string(host::rtonce) + " \n");
}

// With tr and nt arrayed, the frame's two reads come first; the delay itself has no record.
TEST_F(Frame, InitMriRecordsWithArrayedTrAndNt)
{
    const std::string rtonce = std::to_string(host::rtonce);
    const std::pair<orv::Build, std::vector<std::string>> cases[] = {
        {orv::Build::Display,
         {"12 S_getarray  0 0 0 \n", "12 S_getarray  0 0 0 \n",
          "23 ifzero  0 1 0 rtonce " + rtonce + " \n", "15 endif  0 1 0 rtonce " + rtonce + " \n"}},
        {orv::Build::Timing,
         {"ZEVtimer(12, 0, 0, 0)", "ZEVtimer(12, 0, 0, 0)",
          "ZEVtimer(23, 0, 1, 0, " + rtonce + ", 0, 0, 0)",
          "ZEVtimer(15, 0, 1, 0, " + rtonce + ", 0, 0, 0)"}},
    };
    for (const auto& [build, expected] : cases) {
        host::clearLog();
        load("gmax 5\ntrise 1e-4\ngpropdelay 2e-6\narray \"(tr,nt)\"\ntr 1 2\nnt 1 2\n");
        orv::BuildScope scope(build);
        orv::init_mri();
        EXPECT_EQ(host::statements(), expected);
        for (const host::LogEntry& e : host::callLog())
            EXPECT_TRUE(e.call != "ZEVprint" || e.duration == 0.0) << e.text;
    }
}

TEST_F(Frame, BlockedSliceCheck)
{
    struct Case {
        const char* params;
        int nsblockAfter;
        const char* abort;  // nullptr: no abort
    } cases[] = {
        {"ir \"n\"\nblockslices 0\nnsblock 4\n", 4, nullptr},
        {"ir \"y\"\nblockslices 0\nnsblock 4\n", 1, nullptr},
        {"ticks 2\nir \"n\"\nblockslices 0\nnsblock 4\n", 1, nullptr},
        {"ir \"y\"\nblockslices 1\nnsblock 4\nseqcon \"nsnnn\"\nns 10\n", 4, nullptr},
        {"ir \"y\"\nblockslices 1\nnsblock 4\nseqcon \"ncnnn\"\nns 12\n", 4, nullptr},
        {"ir \"y\"\nblockslices 1\nnsblock 4\nseqcon \"ncnnn\"\nns 10\n", 4,
         "Number of slices (10) must be a multiple of 4 (blocked slices)\n"},
        {"ir \"y\"\nblockslices 1\nnsblock 0\nseqcon \"ncnnn\"\nns 10\n", 0,
         "ERROR: Invalid slice block size nsblock (0) for blocked slices\n"},
        {"ir \"y\"\nblockslices 1\nnsblock 4\nseqcon \"ncnnn\"\nns 1e10\n", 4,
         "Number of slices (2147483647) must be a multiple of 4 (blocked slices)\n"},
    };
    for (const Case& c : cases) {
        load(c.params);
        orv::retrieve_parameters();
        EXPECT_EQ(orv::test::abortMessage(orv::check_nsblock), c.abort ? c.abort : "(no abort)")
            << c.params;
        EXPECT_EQ(orv::nsblock, c.nsblockAfter) << c.params;
    }
}

}  // namespace
