// The library's parameter globals: copies of host parameters that the frame reads at the start of
// every run, so that gradient kinds, building blocks and modules need not ask the host.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <variant>

#include "host/host.h"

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

// What the orientation check (euler_test) did to the host's trise in this run: the rise time as
// the set gives it, and the first of psi, phi and theta found not a multiple of 90 degrees, which
// made every ramp sqrt(3) times as long (an empty name: none was, and trise is as given).
struct ObliqueRise {
    double given = 0;   // s
    std::string angle;  // "psi", "phi" or "theta"
    double value = 0;   // degrees
};
extern ObliqueRise obliqueRise;
// The rise time every ramp of this run is designed with, as a refusal says it: "the rise time
// trise (<s> s)", or "the oblique rise time sqrt(3)*trise (<s> s, trise <s> s as set: psi <v> is
// not a multiple of 90 degrees)".
std::string riseTimeInForce();
// Whether this run's trise is the oblique rule's product.
bool obliqueRiseInForce();

// Back to the process-start values (tests).
void resetParameterGlobals();

// The parameter globals as they stand, but the modules' durations: what the gate of the building
// blocks (base/gate.h) compares from one element to the next.
host::GlobalsSnapshot snapshotParameterGlobals();

// ---- reading host parameters into globals ----

// A host number truncated toward zero to an int32 (NaN gives 0, out-of-range values saturate),
// so no conversion is ever undefined.
inline std::int32_t truncToInt32(double v)
{
    if (!(v == v)) return 0;
    if (v >= 2147483647.0) return 2147483647;
    if (v <= -2147483648.0) return -2147483647 - 1;
    return static_cast<std::int32_t>(v);
}

// One host parameter the library reads, and the global it fills: the frame's table and the
// modules' own parameters. The global's type is the kind of the read: a real as the host has it,
// an integer truncated toward zero (truncToInt32), a text of at most 255 characters; a missing
// number is 0 (with the host's warning when `warn` is set), a missing text "". A row with a rule
// reads its value by that rule instead.
struct HostParameter;
using ParameterRule = void (*)(const HostParameter&);
struct HostParameter {
    const char* name;
    std::variant<double*, int*, std::string*> global;
    ParameterRule rule = nullptr;
    bool warn = false;
};
void readParameter(const HostParameter& parameter);
// Reads each in the order given.
void readParameters(std::initializer_list<HostParameter> parameters);

// A switch parameter (a text such as "sat" or "ir") is on when its first character is 'y'.
inline bool switchedOn(const std::string& text)
{
    return !text.empty() && text[0] == 'y';
}

}  // namespace orv
