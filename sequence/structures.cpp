#include "sequence/structures.h"

#include "base/params.h"
#include "base/state.h"
#include "modules/globals.h"

namespace orv {

void init_structures()
{
    // The order is the library's: the constructors read gmax, trise, "rollout", orvdisplay and
    // trampfixed at the time of each call.
    initGeneric(mtcrush_grad);
    initGeneric(fsatcrush_grad);
    initGeneric(satcrush_grad);
    initGeneric(tagcrush_grad);
    initGeneric(tag_grad);
    initGeneric(crush_grad);
    initGeneric(spoil_grad);
    initGeneric(diff_grad);
    initGeneric(gg_grad);
    initGeneric(ircrush_grad);
    initNull(null_grad);
    initSliceSelect(ss_grad);
    initSliceSelect(ss2_grad);
    initSliceSelect(ssi_grad);
    initDephase(ror_grad);
    initRefocus(ssr_grad);
    initPhase(pe_grad);
    initPhase(per_grad);
    initPhase(epipe_grad);
    initReadout(ro_grad);
    initReadout(epiro_grad);
    initReadout(nav_grad);
    initRf(mt_rf);
    initRf(fsat_rf);
    initRf(sat_rf);
    initRf(tag_rf);
    initRf(p1_rf);
    initRf(p2_rf);
    initRf(p3_rf);
    initRf(p4_rf);
    initRf(p5_rf);
    initRf(ir_rf);

    orverror = 0;
    mtTime = 0;
    fsatTime = 0;
    satTime = 0;
    tagtime = 0;
}

}  // namespace orv
