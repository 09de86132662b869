// The library's parameter globals: copies of host parameters that the frame reads at the start of
// every run, so that gradient kinds, building blocks and modules need not ask the host.
#pragma once

#include <string>

namespace orv {

enum AslType { ASL_OTHER = 0, ASL_FAIR = 1, ASL_STAR = 2, ASL_PICORE = 3 };

// Numbers (doubles)
extern double glim, glimpe, slewlim, ssc, ss, esp, tpemin, trimage, gcrushro, tcrushro, arraydim,
    groa, grora, image, images, ssepi, tep, nseg, etl, fract_ky, flip1, flip2, flip3, flip4, flip5,
    echo_frac, flipmt, mtfrq, gcrushmt, tcrushmt, flipfsat, fsatfrq, pfsat, gcrushfs, tcrushfs,
    flipsat, tcrushsat, gcrushsat, gcrushtag, tcrushtag, wtag, dtag, ptag, fliptag, gcrushir,
    tcrushir, flipir, thkirfact, dro, dpe, dsl, pws, flipws, venc, irthk, irgap, qgcrush, qtcrush,
    asl_ti1;
// Integers (host value truncated toward zero)
extern int trtype, trigger, tagdir, irsequential, blockslices, nsblock, asltag, nquipss;
// Texts (at most 255 characters)
extern std::string rampsamp, spinecho, navigator, ky_order, minte, mintr, minti, mintm, minesp,
    spoilflag, fc, rfcoil, perewind, profile, fsat, fsatpat, sat, tag, tagpat, diff, wspat,
    checkduty, quipss;
// Saturation-band thicknesses and their count
extern double satthk[6];
extern int nsat;
extern int asltype;

// Means over arrayed values (frame results for sequences)
extern double trmean, ntmean;

// Durations of preparation modules
extern double mtTime, fsatTime, satTime, tagtime;

// Back to the process-start values (tests).
void resetParameterGlobals();

}  // namespace orv
