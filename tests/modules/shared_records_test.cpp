// The global records that two designers design (kSharedRecords, modules/globals.h): where both
// are on in one element, the second refuses naming both, the records they share and the switch to
// turn off, in either order, in the three builds and on a later element whose blocks keep what
// the first element computed (the saturation bands' builder, gated as a whole, returns at once
// there). Each alone, one switched off, the same designer twice, another element, build or ix, a
// reset library or a record of the program's own: no refusal.
#include <string>
#include <vector>

#include "base/gate.h"
#include "module_support.h"
#include "modules/asl.h"
#include "modules/blocks.h"
#include "modules/invrec.h"
#include "modules/ovs.h"
#include "modules/satbands.h"
#include "sequence/reset.h"

namespace orv::test {
namespace {

// Every designer on: the labelling module (its label, QUIPSS; diffusion where a row asks),
// inversion recovery, one saturation band and the outer-volume voxel. Outer-volume suppression
// is off until a row switches it on (it refuses to run beside the bands).
class SharedRecordsTest : public ModuleTest {
protected:
    void prepare() override
    {
        setUpAsl();
        host::setTextParameter("ir", "y");
        host::setParameter("ti", 0.3);
        host::setParameter("satthk", satthk[0]);  // the band as thick as the QUIPSS slab
        host::setParameter("satpos", 1.0);
        for (const char* angle : {"spsi", "sphi", "stheta"}) host::setParameter(angle, 0.0);
        host::setParameter("flipsat", 90);
        host::beginElement(1);
        thkirfact = 1;
        minti = "n";
        sat = "y";
        nsat = 1;  // as the bands' builder leaves it, so that a later element can keep
        SliceSelectGradient* voxel[3] = {&vox1_grad, &vox2_grad, &vox3_grad};
        for (SliceSelectGradient* v : voxel) {
            v->thickness = 20;
            v->rfBandwidth = 2000;
        }
    }
};

// Outer-volume suppression on, the bands off (nsat as the builder leaves it).
void outerVolumeOnly()
{
    sat = "n";
    nsat = kMaxBands;
    host::setTextParameter("ovs", "y");
}

// The outer-volume builder as a program calls it, with its parameters read.
void outerVolume()
{
    get_ovsparameters();
    create_ovsbands();
}

// A diffusion lobe of the program's own in the global diff_grad, designed as the bundled
// sequence designs its lobes.
void ownLobes()
{
    init_generic(diff_grad, "own", 2.0, 0.005);
    calc_generic(diff_grad, 0, "", "");
}

// The same record reached only through the simultaneous block: the lobes copied in, then
// solved together (a copy is no design; the block is).
void ownSimultaneousLobes()
{
    GenericGradient lobe;
    init_generic(lobe, "lobe", 2.0, 0.005);
    calc_generic(lobe, 0, "", "");
    diff_grad = lobe;
    GenericGradient z1 = lobe, z2 = lobe;
    calc_sim_gradient(diff_grad, z1, z2, 0.0, 0);
}

// The outer-volume builder's own refusal, whatever ran before it.
constexpr const char* kOvsBesideTheBands =
    "Can not do both OVS and Sat bands, select one or the other.";

struct Pair {
    const char* what;
    void (*on)();  // the switches beyond the fixture's, before the element begins
    void (*first)();
    void (*second)();
    const char* message;
};

// clang-format off
const Pair kPairs[] = {
    {"QUIPSS, then the bands", [] {}, create_asl, create_satbands,
     "Can not do both the QUIPSS slab (create_asl, quipss) and Sat bands (create_satbands, sat), "
     "select one or the other: both design sat_grad and sat_rf; turn off quipss or sat."},
    {"the bands, then QUIPSS", [] {}, create_satbands, create_asl,
     "Can not do both Sat bands (create_satbands, sat) and the QUIPSS slab (create_asl, quipss), "
     "select one or the other: both design sat_grad and sat_rf; turn off sat or quipss."},
    {"QUIPSS, then OVS", outerVolumeOnly, create_asl,
     outerVolume,
     "Can not do both the QUIPSS slab (create_asl, quipss) and OVS (create_ovsbands, ovs), select "
     "one or the other: both design sat_grad and sat_rf; turn off quipss or ovs."},
    {"OVS, then QUIPSS", outerVolumeOnly, outerVolume,
     create_asl,
     "Can not do both OVS (create_ovsbands, ovs) and the QUIPSS slab (create_asl, quipss), select "
     "one or the other: both design sat_grad and sat_rf; turn off ovs or quipss."},
    {"the bands, then OVS", [] { host::setTextParameter("ovs", "y"); }, create_satbands,
     outerVolume, kOvsBesideTheBands},
    {"OVS, then the bands switched on", outerVolumeOnly,
     outerVolume,
     [] {
         sat = "y";
         create_satbands();
     },
     "Can not do both OVS (create_ovsbands, ovs) and Sat bands (create_satbands, sat), select "
     "one or the other: both design sat_grad, sat_rf and satcrush_grad; turn off ovs or sat."},
    {"the ASL label, then inversion recovery", [] {}, create_asl, create_inversion_recovery,
     "Can not do both the ASL label (create_asl) and inversion recovery "
     "(create_inversion_recovery, ir), select one or the other: both design ir_rf and ssi_grad; "
     "turn off ir, or leave out create_asl."},
    {"inversion recovery, then the ASL label", [] {}, create_inversion_recovery, create_asl,
     "Can not do both inversion recovery (create_inversion_recovery, ir) and the ASL label "
     "(create_asl), select one or the other: both design ir_rf and ssi_grad; turn off ir, or "
     "leave out create_asl."},
    {"the ASL diffusion lobe, then the program's own", [] { diff = "y"; }, create_asl, ownLobes,
     "Can not do both the ASL diffusion lobe (create_asl, diff) and the sequence's own design, "
     "select one or the other: both design diff_grad; turn off diff, or give the sequence's own "
     "design a record of its own."},
    {"the program's own lobes, then the ASL diffusion lobe", [] { diff = "y"; }, ownLobes,
     create_asl,
     "Can not do both the sequence's own design and the ASL diffusion lobe (create_asl, diff), "
     "select one or the other: both design diff_grad; turn off diff, or give the sequence's own "
     "design a record of its own."},
    {"the ASL diffusion lobe, then the program's simultaneous lobes", [] { diff = "y"; },
     create_asl, ownSimultaneousLobes,
     "Can not do both the ASL diffusion lobe (create_asl, diff) and the sequence's own design, "
     "select one or the other: both design diff_grad; turn off diff, or give the sequence's own "
     "design a record of its own."},
    // The program plays a copy of the slab (which would play right), but the bands still
    // design over the original that the labelling module's lists were computed from.
    {"QUIPSS copied, then the bands", [] {},
     [] {
         create_asl();
         static SliceSelectGradient copy;
         copy = sat_grad;
     },
     create_satbands,
     "Can not do both the QUIPSS slab (create_asl, quipss) and Sat bands (create_satbands, sat), "
     "select one or the other: both design sat_grad and sat_rf; turn off quipss or sat."},
};

// Two designers that do not meet on a record in the element: both play.
const Pair kApart[] = {
    {"the same builder twice", [] {}, create_asl, create_asl, nullptr},
    {"QUIPSS off, then the bands", [] { quipss = "n"; }, create_asl, create_satbands, nullptr},
    {"the bands off, then QUIPSS", [] { sat = "n"; }, create_satbands, create_asl, nullptr},
    {"the ASL diffusion lobe off, then the program's own", [] { diff = "n"; }, create_asl,
     ownLobes, nullptr},
    {"inversion recovery off, then the ASL label", [] { host::setTextParameter("ir", "n"); },
     create_inversion_recovery, create_asl, nullptr},
    {"the ASL diffusion lobe, then a lobe in a record of the program's own", [] { diff = "y"; },
     create_asl,
     [] {
         static GenericGradient own;
         own = diff_grad;
         init_generic(own, "own", 2.0, 0.005);
         calc_generic(own, 0, "", "");
     },
     nullptr},
    {"the bands, then their issuer and a design of a record no builder shares", [] {},
     create_satbands,
     [] {
         satbands();
         init_generic(qcrush_grad, "qcrush", 1.0, 0.001);
     },
     nullptr},
};
// clang-format on

const Build kBuilds[] = {Build::Acquisition, Build::Display, Build::Timing};

TEST_F(SharedRecordsTest, TheSecondDesignerOfASharedRecordRefusesInEveryBuild)
{
    for (const Pair& p : kPairs) {
        for (Build b : kBuilds) {
            SCOPED_TRACE(std::string(p.what) + ", build " + std::to_string(static_cast<int>(b)));
            again();
            p.on();
            host::beginElement(1);
            const BuildScope scope(b);
            ASSERT_EQ(abortMessage(p.first), "(no abort)");
            EXPECT_EQ(abortMessage(p.second), p.message);
        }
    }
}

// Element 1 runs the first designer alone; element 2, whose parameters are element 1's but for
// te (declared unread), keeps what element 1 computed, and the second designer still refuses
// there, before its gate.
TEST_F(SharedRecordsTest, TheSecondDesignerRefusesOnALaterElementThatKeepsTheRecords)
{
    for (const Pair& p : kPairs) {
        for (Build b : kBuilds) {
            SCOPED_TRACE(std::string(p.what) + ", build " + std::to_string(static_cast<int>(b)));
            again();
            p.on();
            host::setParameter("te", std::vector<double>{0.05, 0.06});
            host::setTextParameter("array", "te");
            declareUnreadByBlocks({"te"});
            host::beginElement(1);
            const BuildScope scope(b);
            ASSERT_EQ(abortMessage(p.first), "(no abort)");
            host::beginElement(2);
            ASSERT_FALSE(blocksComputeThisElement());
            ASSERT_EQ(abortMessage(p.first), "(no abort)");
            EXPECT_EQ(abortMessage(p.second), p.message);
        }
    }
}

// A claim holds for its run alone (the element begun, its ix and the build): the next element,
// another build of the same element, another ix set by a program without beginning the element,
// or the library reset, starts with none; and designers that never meet on a record both play.
TEST_F(SharedRecordsTest, DesignersApartOrOnAnotherElementBothPlay)
{
    // What changes between the first designer, in the acquisition build of element 1, and the
    // second alone.
    struct Apart {
        const char* what;
        void (*change)();
        Build build;  // the second's
    };
    const Apart runs[] = {
        {"another element", [] { host::beginElement(2); }, Build::Acquisition},
        {"the display build of the same element", [] {}, Build::Display},
        {"the same element at another ix", [] { host::ix = 2; }, Build::Acquisition},
    };
    for (const Apart& run : runs) {
        for (const Pair& p : kPairs) {
            if (p.message == kOvsBesideTheBands) continue;  // refused by the switch alone
            SCOPED_TRACE(std::string(p.what) + ", " + run.what);
            again();
            p.on();
            orvarray = 1;  // every element computes: the second alone designs as on a first one
            host::beginElement(1);
            {
                const BuildScope scope(Build::Acquisition);
                ASSERT_EQ(abortMessage(p.first), "(no abort)");
            }
            run.change();
            const BuildScope scope(run.build);
            EXPECT_EQ(abortMessage(p.second), "(no abort)");
        }
    }
    // The library put back to its process-start state within the element forgets the claims.
    again();
    diff = "y";
    ASSERT_EQ(abortMessage(create_asl), "(no abort)");
    resetLibrary();
    EXPECT_EQ(abortMessage(ownLobes), "(no abort)");
    for (const Pair& p : kApart) {
        for (Build b : kBuilds) {
            SCOPED_TRACE(std::string(p.what) + ", build " + std::to_string(static_cast<int>(b)));
            again();
            p.on();
            host::beginElement(1);
            const BuildScope scope(b);
            EXPECT_EQ(abortMessage([&] {
                          p.first();
                          p.second();
                      }),
                      "(no abort)");
        }
    }
}

}  // namespace
}  // namespace orv::test
