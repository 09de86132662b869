/*
 * Defines the parameter globals from three X-macro lists and drives the reset and the snapshot
 * from those same lists, so the definitions, the reset and the snapshot always cover the same
 * globals. readParameter fills one global from the host by the pointer kind its variant holds,
 * unless a rule takes over, and readParameters applies it to a list. obliqueRise records the
 * oblique rise-time adjustment, which obliqueRiseInForce checks against the host's trise and
 * riseTimeInForce words for refusals.
 */
#include "base/params.h"

#include <algorithm>
#include <bit>
#include <iterator>
#include <numbers>

#include "base/text.h"
#include "host/host.h"

namespace orv {

// Each list names every global of one type once: the definitions and the test reset use it.
// clang-format off
#define ORV_REAL_PARAMS(X)                                                                        \
    X(glim) X(glimpe) X(slewlim) X(ssc) X(ss) X(esp) X(tpemin) X(trimage) X(gcrushro) X(tcrushro) \
    X(arraydim) X(groa) X(grora) X(image) X(images) X(ssepi) X(tep) X(nseg) X(etl) X(fract_ky)    \
    X(flip1) X(flip2) X(flip3) X(flip4) X(flip5) X(echo_frac) X(flipmt) X(mtfrq) X(gcrushmt)      \
    X(tcrushmt) X(flipfsat) X(fsatfrq) X(pfsat) X(gcrushfs) X(tcrushfs) X(flipsat) X(tcrushsat)   \
    X(gcrushsat) X(gcrushtag) X(tcrushtag) X(wtag) X(dtag) X(ptag) X(fliptag) X(gcrushir)         \
    X(tcrushir) X(flipir) X(thkirfact) X(dro) X(dpe) X(dsl) X(pws) X(flipws) X(venc) X(irthk)     \
    X(irgap) X(qgcrush) X(qtcrush) X(asl_ti1) X(trmean) X(ntmean) X(mtTime) X(fsatTime)           \
    X(satTime) X(tagtime)
#define ORV_INT_PARAMS(X)                                                                         \
    X(trtype) X(trigger) X(tagdir) X(irsequential) X(blockslices) X(nsblock) X(asltag) X(nquipss) \
    X(nsat) X(asltype)
#define ORV_TEXT_PARAMS(X)                                                                  \
    X(rampsamp) X(spinecho) X(navigator) X(ky_order) X(minte) X(mintr) X(minti) X(mintm)    \
    X(minesp) X(spoilflag) X(fc) X(rfcoil) X(perewind) X(profile) X(fsat) X(fsatpat) X(sat) \
    X(tag) X(tagpat) X(diff) X(wspat) X(checkduty) X(quipss)
// clang-format on

#define ORV_DEFINE_REAL(n) constinit double n;
#define ORV_DEFINE_INT(n) constinit int n;
#define ORV_DEFINE_TEXT(n) std::string n;
ORV_REAL_PARAMS(ORV_DEFINE_REAL)
ORV_INT_PARAMS(ORV_DEFINE_INT)
ORV_TEXT_PARAMS(ORV_DEFINE_TEXT)
constinit double satthk[6];
ObliqueRise obliqueRise;

// This needs both a recorded angle and an exact floating-point match between the host's trise and
// the given rise time times sqrt(3), so any other trise reads as not in force.
bool obliqueRiseInForce()
{
    // A record of a run that did not check the orientation (trise not the product it made) is
    // not this run's.
    return !obliqueRise.angle.empty() && host::trise == obliqueRise.given * std::numbers::sqrt3;
}

std::string riseTimeInForce()
{
    if (!obliqueRiseInForce())
        return sformat("the rise time trise (%s s)", asGiven(host::trise).c_str());
    // %.3g shows a trise of about 1.732e-4 s as 0.000173.
    return sformat(
        "the oblique rise time sqrt(3)*trise (%.3g s, trise %s s as set: %s %s is not a multiple "
        "of 90 degrees)",
        host::trise, asGiven(obliqueRise.given).c_str(), obliqueRise.angle.c_str(),
        asGiven(obliqueRise.value).c_str());
}

void resetParameterGlobals()
{
// Value-initialises each global, giving 0 for numbers and empty for texts.
#define ORV_ZERO(n) n = {};
    ORV_REAL_PARAMS(ORV_ZERO)
    ORV_INT_PARAMS(ORV_ZERO)
    ORV_TEXT_PARAMS(ORV_ZERO)
#undef ORV_ZERO
    std::fill(std::begin(satthk), std::end(satthk), 0.0);
    // An empty angle makes obliqueRiseInForce false until a new record is made.
    obliqueRise = {};
}

host::GlobalsSnapshot snapshotParameterGlobals()
{
    host::GlobalsSnapshot s;
    // The modules' durations are what the gated modules compute, not what they compute from.
    const auto result = [](const double& v) {
        // Matching is by address, so only these four globals are skipped, never another global
        // that merely holds the same value.
        return &v == &mtTime || &v == &fsatTime || &v == &satTime || &v == &tagtime;
    };
// Reals go in by bit pattern, so snapshots taken at -0.0 and at 0.0 differ.
#define ORV_SNAP_REAL(n) \
    if (!result(n)) s.numbers.push_back(std::bit_cast<std::uint64_t>(n));
// Ints are converted to uint64, so -1 becomes 2^64-1 and distinct ints stay distinct.
#define ORV_SNAP_INT(n) s.numbers.push_back(static_cast<std::uint64_t>(n));
#define ORV_SNAP_TEXT(n) s.texts.push_back(n);
    ORV_REAL_PARAMS(ORV_SNAP_REAL)
    ORV_INT_PARAMS(ORV_SNAP_INT)
    ORV_TEXT_PARAMS(ORV_SNAP_TEXT)
#undef ORV_SNAP_REAL
#undef ORV_SNAP_INT
#undef ORV_SNAP_TEXT
    for (double v : satthk) s.numbers.push_back(std::bit_cast<std::uint64_t>(v));
    // The numbers follow list order: reals without the four durations, then ints, then satthk's
    // six values; texts are kept separately.
    return s;
}

void readParameter(const HostParameter& p)
{
    // A rule replaces the typed read entirely, and the variant's type is not consulted.
    if (p.rule) {
        p.rule(p);
    } else if (double* const* real = std::get_if<double*>(&p.global)) {
        **real = p.warn ? host::getval(p.name) : host::getvalnwarn(p.name);
    } else if (int* const* integer = std::get_if<int*>(&p.global)) {
        **integer = truncToInt32(p.warn ? host::getval(p.name) : host::getvalnwarn(p.name));
    } else {
        // The zero fill means that if getstrnwarn writes nothing, the text reads as empty.
        char buf[256] = {};  // at most 255 characters and the terminator
        host::getstrnwarn(p.name, buf, sizeof buf);
        *std::get<std::string*>(p.global) = buf;
    }
}

// Rows are read in the order given, so a rule may use globals that earlier rows filled.
void readParameters(std::initializer_list<HostParameter> parameters)
{
    for (const HostParameter& p : parameters) readParameter(p);
}

}  // namespace orv
