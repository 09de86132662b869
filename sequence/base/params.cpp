/*
 * Defines the sequence's shared parameter globals: numbers marked constinit, which are zero before
 * any dynamic initialization runs, and strings, which start empty.
 */
#include "sequence/base/params.h"

namespace orv {

// Because these are constant-initialized, other files' static initializers can read them without
// depending on the order in which files are initialized.
constinit double glim, glimpe, slewlim, ssc, ss, esp, tpemin, trimage, gcrushro, tcrushro, arraydim,
    groa, grora, image, images, ssepi, tep, nseg, etl, fract_ky, flip1, flip2, flip3, flip4, flip5,
    echo_frac, flipmt, mtfrq, gcrushmt, tcrushmt, flipfsat, fsatfrq, pfsat, gcrushfs, tcrushfs,
    flipsat, tcrushsat, gcrushsat, gcrushtag, tcrushtag, wtag, dtag, ptag, fliptag, gcrushir,
    tcrushir, flipir, thkirfact, dro, dpe, dsl, pws, flipws, venc, irthk, irgap, qgcrush, qtcrush,
    asl_ti1;
constinit int trtype, trigger, tagdir, irsequential, blockslices, nsblock, asltag, nquipss;
// These strings lack constinit, so they are constructed during dynamic initialization.
std::string rampsamp, spinecho, navigator, ky_order, minte, mintr, minti, mintm, minesp, spoilflag,
    fc, rfcoil, perewind, profile, fsat, fsatpat, sat, tag, tagpat, diff, wspat, checkduty, quipss;
constinit double satthk[6];
constinit int nsat;
constinit int asltype;
constinit double trmean, ntmean;
constinit double mtTime, fsatTime, satTime, tagtime;

}  // namespace orv
