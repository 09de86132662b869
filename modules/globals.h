// The library's global gradient and RF records, one per role. They live for the whole process
// and carry over from one array element to the next.
#pragma once

#include "engine/generic.h"
#include "gradients/kinds.h"
#include "rf/rfpulse.h"

namespace orv {

// Zero at process start (defined here, once for the whole program); the frame constructs most of
// them on the first array element.
inline constinit GenericGradient mtcrush_grad, fsatcrush_grad, satcrush_grad, tagcrush_grad,
    tag_grad, crush_grad, spoil_grad, diff_grad, gg_grad, ircrush_grad, null_grad, ror_grad,
    ssr_grad, pe_grad, per_grad, epipe_grad, wscrush_grad, aslcrush_grad, qcrush_grad;
inline constinit SliceSelectGradient ss_grad, ss2_grad, ssi_grad, sat_grad, vox1_grad, vox2_grad,
    vox3_grad;
inline constinit ReadoutGradient ro_grad, epiro_grad, nav_grad;
inline constinit RfPulse mt_rf, fsat_rf, sat_rf, tag_rf, p1_rf, p2_rf, p3_rf, p4_rf, p5_rf, ir_rf,
    ws_rf;

}  // namespace orv
