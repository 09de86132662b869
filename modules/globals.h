// The library's global gradient and RF records, one per role. They live for the whole process
// and carry over from one array element to the next.
#pragma once

#include "base/constinit.h"
#include "engine/generic.h"
#include "gradients/kinds.h"
#include "modules/designers.h"
#include "modules/epi.h"
#include "rf/rfpulse.h"

// Every global record, by kind, once: the definitions and the test reset use the same lists.
// clang-format off
#define ORV_GENERIC_RECORDS(X)                                                                    \
    X(mtcrush_grad) X(fsatcrush_grad) X(satcrush_grad) X(tagcrush_grad) X(tag_grad)              \
    X(crush_grad) X(spoil_grad) X(diff_grad) X(gg_grad) X(ircrush_grad) X(null_grad) X(ror_grad) \
    X(ssr_grad) X(pe_grad) X(per_grad) X(epipe_grad) X(wscrush_grad) X(aslcrush_grad)           \
    X(qcrush_grad)
#define ORV_SLICE_RECORDS(X) \
    X(ss_grad) X(ss2_grad) X(ssi_grad) X(sat_grad) X(vox1_grad) X(vox2_grad) X(vox3_grad)
#define ORV_READOUT_RECORDS(X) X(ro_grad) X(epiro_grad) X(nav_grad)
#define ORV_RF_RECORDS(X) \
    X(mt_rf) X(fsat_rf) X(sat_rf) X(tag_rf) X(p1_rf) X(p2_rf) X(p3_rf) X(p4_rf) X(p5_rf) \
    X(ir_rf) X(ws_rf)
// clang-format on

namespace orv {

// Zero at process start (defined here, once for the whole program; see base/constinit.h); the
// frame constructs most of them on the first array element.
#define ORV_DEFINE_RECORD(kind) inline ORV_CONSTINIT kind
#define ORV_GENERIC_DEF(n) ORV_DEFINE_RECORD(GenericGradient) n;
#define ORV_SLICE_DEF(n) ORV_DEFINE_RECORD(SliceSelectGradient) n;
#define ORV_READOUT_DEF(n) ORV_DEFINE_RECORD(ReadoutGradient) n;
#define ORV_RF_DEF(n) ORV_DEFINE_RECORD(RfPulse) n;
ORV_GENERIC_RECORDS(ORV_GENERIC_DEF)
ORV_SLICE_RECORDS(ORV_SLICE_DEF)
ORV_READOUT_RECORDS(ORV_READOUT_DEF)
ORV_RF_RECORDS(ORV_RF_DEF)
#undef ORV_GENERIC_DEF
#undef ORV_SLICE_DEF
#undef ORV_READOUT_DEF
#undef ORV_RF_DEF
// The echo-planar readout built by calc_epi.
ORV_DEFINE_RECORD(EpiGradient) epi_grad;
#undef ORV_DEFINE_RECORD

// Who designs which global record. Each builder designs its own records; those marked * are
// also designed by another designer (kSharedRecords below), and two designers of one record are
// never both on in one element (modules/designers.h):
//   create_satbands (sat)             sat_grad*, sat_rf*, satcrush_grad*
//   create_ovsbands (ovs)             sat_grad*, sat_rf*, satcrush_grad* (refused while sat is on)
//   create_asl, its label (always)    ir_rf*, ssi_grad*, aslcrush_grad
//   create_asl, diffusion (diff)      diff_grad*
//   create_asl, QUIPSS (quipss)       sat_rf*, sat_grad*, qcrush_grad
//   create_inversion_recovery (ir)    ir_rf*, ssi_grad*, ircrush_grad
//   create_watersuppress              ws_rf, wscrush_grad
//   create_mtc (mt)                   mt_rf, mtcrush_grad
//   create_fatsat (fsat)              fsat_rf, fsatcrush_grad
//   create_tag (tag)                  tag_rf, tag_grad, tagcrush_grad
//   the sequence's own blocks         diff_grad* (the bundled sequence's lobes, under diff), and
//                                     whatever else it designs
// A shared gradient that the sequence designs with the blocks while no builder runs is the
// sequence's own design, whichever record it is: it and a builder's design of the record are
// refused alike in one element. A copy of a record is a record of the program's own, but the
// builder that designs the original next still meets the first design's claim.
inline constexpr Designer kSatBands{"Sat bands", "create_satbands", "sat"};
inline constexpr Designer kOuterVolume{"OVS", "create_ovsbands", "ovs"};
inline constexpr Designer kAslLabel{"the ASL label", "create_asl", nullptr};
inline constexpr Designer kAslDiffusion{"the ASL diffusion lobe", "create_asl", "diff"};
inline constexpr Designer kQuipssSlab{"the QUIPSS slab", "create_asl", "quipss"};
inline constexpr Designer kInversionRecovery{"inversion recovery", "create_inversion_recovery",
                                             "ir"};
inline constexpr Designer kSequenceOwn{"the sequence's own design", nullptr, nullptr};

// The global records that more than one designer designs, and who.
struct SharedRecord {
    const void* record;
    const char* name;
    const Designer* designers[3];  // null past the last
};
inline constexpr SharedRecord kSharedRecords[] = {
    {&sat_grad, "sat_grad", {&kSatBands, &kOuterVolume, &kQuipssSlab}},
    {&sat_rf, "sat_rf", {&kSatBands, &kOuterVolume, &kQuipssSlab}},
    {&satcrush_grad, "satcrush_grad", {&kSatBands, &kOuterVolume, nullptr}},
    {&ir_rf, "ir_rf", {&kInversionRecovery, &kAslLabel, nullptr}},
    {&ssi_grad, "ssi_grad", {&kInversionRecovery, &kAslLabel, nullptr}},
    {&diff_grad, "diff_grad", {&kAslDiffusion, &kSequenceOwn, nullptr}},
};

// One record a call: an unoptimised build gives every temporary a slot of its own, and one
// frame would hold them all.
template <class Record>
void resetRecord(Record& record)
{
    record = {};
}

// Back to the process-start state (tests).
inline void resetGlobalRecords()
{
#define ORV_RESET_RECORD(n) resetRecord(n);
    ORV_GENERIC_RECORDS(ORV_RESET_RECORD)
    ORV_SLICE_RECORDS(ORV_RESET_RECORD)
    ORV_READOUT_RECORDS(ORV_RESET_RECORD)
    ORV_RF_RECORDS(ORV_RESET_RECORD)
#undef ORV_RESET_RECORD
    resetRecord(epi_grad);
    resetDesigners();
}

}  // namespace orv
