// Water suppression: the builder of the four schemes and the issuer.
#include "modules/watersup.h"

#include <algorithm>
#include <iterator>
#include <string>

#include "base/constinit.h"
#include "base/error.h"
#include "base/output.h"
#include "base/params.h"
#include "base/state.h"
#include "base/statements.h"
#include "base/text.h"
#include "host/host.h"
#include "modules/blocks.h"
#include "modules/globals.h"
#include "modules/oblique.h"
#include "modules/ovs.h"
#include "modules/prep_support.h"
#include "rf/power.h"
#include "rf/rffile.h"

namespace orv {

ORV_CONSTINIT WaterSuppressionState waterSuppressionState;

namespace {

// VAPOR always calibrates its pulse: orvpower is held at 0 while the pulse is set up and given
// back afterwards, also when a message ends the run on the way.
class CalibrationForced {
public:
    CalibrationForced() : saved_(orvpower) { orvpower = 0; }
    ~CalibrationForced() { orvpower = saved_; }
    CalibrationForced(const CalibrationForced&) = delete;
    CalibrationForced& operator=(const CalibrationForced&) = delete;

private:
    int saved_;
};

bool knownScheme()
{
    return wss == "vapor" || wss == "wet" || wss == "dry" || wss == "1chess";
}

// The pulse of every scheme: the flip and the shape from the library's parameters, the flip
// multiplier wsflipf, powers calibrated (or taken, as orvpower says) and written back.
void setUpPulse(double flip)
{
    init_rf(ws_rf, wspat.c_str(), pws, flip, host::rof1, host::rof2);
    ws_rf.flipMult = wsflipf;
    calc_rf(ws_rf, "wstpwr", "wstpwrf");
}

void setCrusher(int i, double amp, double x, double y, double z)
{
    wsgspoilamp[i] = amp;
    kx[i] = x;
    ky[i] = y;
    kz[i] = z;
}

// Outer-volume modules go into the delays after pulses 3, 4 and 5 that have room for one.
void fitOuterVolume()
{
    if (!switchedOn(ovs)) return;
    for (int i = 2; i <= 4; ++i) {
        if (wsdel[i] < ovsTime) continue;
        vapor_ovs[i] = 1.0;
        wsdel[i] -= ovsTime;
        global_ovs = 0.0;
    }
}

// Seven pulses whose starts lie 0.15, 0.08, 0.16, 0.08, 0.1 and 0.04 s apart; the module ends
// 0.035 s + rof1 + half a pulse + d1 after the start of the seventh.
void designVapor(double crusherAmp)
{
    nwsp = 7;
    {
        CalibrationForced calibrated;
        setUpPulse(flipws * 1.86);
    }
    const double p = ws_rf.powerFine;
    const double powers[7] = {p / 1.86,        p / 1.86,        1.78 * p / 1.86, p / 1.86,
                              1.78 * p / 1.86, 1.04 * p / 1.86, p * wsflipf_last};
    std::copy(std::begin(powers), std::end(powers), wsfpwr);
    const double d = ws_rf.rfDuration + host::rof1 + host::rof2 + wscrush_grad.duration;
    wsduration = d;
    const double delays[7] = {0.15 - d,
                              0.08 - d,
                              0.16 - d,
                              0.08 - d,
                              0.1 - d,
                              0.04 - d,
                              0.035 - d + host::rof1 + 0.5 * ws_rf.rfDuration + host::d1};
    std::copy(std::begin(delays), std::end(delays), wsdel);
    for (double delayAfter : wsdel)
        if (delayAfter < 0)
            host::abort_message(
                "Water suppression pulse (pws) or gradient crusher duration "
                "(tcrushws) too long for VAPOR");
    // Crushers along y, x, z, y, x, z, y.
    static constexpr double axes[7][3] = {{0, 1, 0}, {1, 0, 0}, {0, 0, 1}, {0, 1, 0},
                                          {1, 0, 0}, {0, 0, 1}, {0, 1, 0}};
    for (int i = 0; i < 7; ++i) setCrusher(i, crusherAmp, axes[i][0], axes[i][1], axes[i][2]);
    outputf("ovsTime is %f \n", ovsTime);
    outputf("wsdel3 is %f \n", wsdel[3]);
    outputf("wsdel6 is %f \n", wsdel[6]);
    outputf("wsdel2 is %f \n", wsdel[2]);
    outputf("wsdel5 is %f \n", wsdel[5]);
    fitOuterVolume();
}

// WET: four pulses with graded flips, crushers halving on all three axes.
void designWet(double crusherAmp)
{
    nwsp = 4;
    setUpPulse(flipws * (161.0 / 69.3));
    const double p = ws_rf.powerFine;
    const double powers[4] = {81.4 * p / 161, 101.4 * p / 161, 69.3 * p / 161, p * wsflipf_last};
    std::copy(std::begin(powers), std::end(powers), wsfpwr);
    const double amps[4] = {crusherAmp, crusherAmp * 0.5, crusherAmp * 0.25, crusherAmp * 0.125};
    for (int i = 0; i < 4; ++i) setCrusher(i, amps[i], 1, 1, 1);
}

// DRY: three pulses, crushers doubling on all three axes.
void designDry(double crusherAmp)
{
    setUpPulse(flipws);
    nwsp = 3;
    const double amps[3] = {crusherAmp * 0.25, crusherAmp * 0.5, crusherAmp};
    for (int i = 0; i < 3; ++i) setCrusher(i, amps[i], 1, 1, 1);
    const double p = ws_rf.powerFine;
    const double powers[3] = {p, p, p * wsflipf_last};
    std::copy(std::begin(powers), std::end(powers), wsfpwr);
}

void designSingleChess(double crusherAmp)
{
    setUpPulse(flipws);
    setCrusher(0, crusherAmp, 1, 1, 1);
    wsfpwr[0] = ws_rf.powerFine;
    nwsp = 1;
}

// WET, DRY and single CHESS wait ws_delay after each pulse, and d1 more after the last. A delay
// below 0 cannot be played.
void setFixedDelays()
{
    for (int i = 0; i < nwsp; ++i) wsdel[i] = ws_delay;
    wsdel[nwsp - 1] = ws_delay + host::d1;
    if (ws_delay < 0)
        refuse("Water suppression delay (ws_delay = %g s) is negative for %s", ws_delay,
               host::printable(wss).c_str());
    if (wsdel[nwsp - 1] < 0)
        refuse(
            "Water suppression delay after the last pulse (ws_delay + d1 = %g s) is negative for "
            "%s",
            wsdel[nwsp - 1], host::printable(wss).c_str());
}

}  // namespace

void get_wsparameters()
{
    readParameters({{"wss", &wss},
                    {"gcrushws", &gcrushws},
                    {"tcrushws", &tcrushws},
                    {"ws_delay", &ws_delay},
                    {"wsflipf", &wsflipf},
                    {.name = "wsflipf_last", .global = &wsflipf_last, .warn = true},
                    {"wsrf", &wsrf},
                    {"restol", &restol}});
}

void create_watersuppress()
{
    if (!knownScheme())
        host::abort_message("wss (water suppression scheme) must be vapor, wet, dry or 1chess (%s)",
                            host::printable(wss).c_str());
    std::fill(std::begin(vapor_ovs), std::end(vapor_ovs), 0.0);
    global_ovs = 1.0;
    init_generic(wscrush_grad, "wscrush", gcrushws, tcrushws);
    nameRampsBeyondDuration(wscrush_grad, {"create_watersuppress", "the crusher", "gcrushws",
                                           gcrushws, "tcrushws", tcrushws});
    calc_generic(wscrush_grad, 1, "", "");
    const double crusherAmp = wscrush_grad.amp;

    if (wss == "vapor") {
        designVapor(crusherAmp);
    } else {
        if (wss == "wet")
            designWet(crusherAmp);
        else if (wss == "dry")
            designDry(crusherAmp);
        else
            designSingleChess(crusherAmp);
        setFixedDelays();
    }
    // WET, DRY and single CHESS crush on all three axes at once (VAPOR on one at a time).
    for (int i = 0; i < std::min(nwsp, kMaxWsPulses); ++i) {
        const std::string after = sformat("after pulse %d", i + 1);
        requireCrusherWithinPhysicalAxes("create_watersuppress", wscrush_grad, "gcrushws",
                                         after.c_str(), wsgspoilamp[i] * kx[i],
                                         wsgspoilamp[i] * ky[i], wsgspoilamp[i] * kz[i]);
    }
    requireFinePowers("create_watersuppress", "wsfpwr", wsfpwr, nwsp,
                      "ws_rf.powerFine, or wstpwrf with orvpower 1, times the scheme's factor; "
                      "wsflipf_last for the last pulse");

    // What watersuppress() plays: its pad, then per pulse the pulse with its gates (or the delay
    // of its width), the crusher, the delay and any fitted outer-volume module.
    wsTime = playedTime("watersuppress", watersuppress);
}

void watersuppress()
{
    // The offset changes no time: a counting pass does not ask for it.
    const double ws_delta = counting() ? 0.0 : host::getval("ws_delta");
    delay(4e-6, "10 delay  1 0 1 4e-6 %.10f \n");
    const bool play = switchedOn(wsrf);
    const int pulses = std::clamp(nwsp, 0, kMaxWsPulses);
    const char* crusher = wscrush_grad.name.c_str();
    for (int i = 0; i < pulses; ++i) {
        genPower(ws_rf.powerCoarse, host::OBSch, "60 obspower  1 0 1 ws_rf.powerCoarse %.10f \n");
        genPowerF(wsfpwr[i], host::OBSch, "61 obspwrf  1 0 1 wsfpwr[i] %.10f \n");
        if (play)
            gen_shapedpulseoffset(ws_rf.pulseName.c_str(), ws_rf.rfDuration, host::zero, host::rof1,
                                  host::rof2, ws_delta, host::OBSch,
                                  "136 shapedpulseoffset  1 1 1 2 rof1 %.10f rof2 %.10f  %d  ?%s "
                                  "zero %d ws_rf.rfDuration %.10f ws_delta %.10f \n");
        else
            delay(ws_rf.rfDuration, "10 delay  1 0 1 ws_rf.rfDuration %.10f \n");
        phase_encode3_oblshapedgradient(
            crusher, crusher, crusher, wscrush_grad.duration, wsgspoilamp[i] * kx[i],
            wsgspoilamp[i] * ky[i], wsgspoilamp[i] * kz[i], 0.0, 0.0, 0.0, 0, 0, 0, 0.0, 0.0, 0.0,
            1, 1, 0,
            "31 obl_shapedgradient  12 2 3 x ?%s 1.00 %d  0.00 0 wscrush_grad.duration %.10f "
            "kx[i]*wsgspoilamp[i] %.10f psi %.10f \n"
            "31 obl_shapedgradient 12 2 3 y ?%s 1.00 %d  0.00 0 wscrush_grad.duration %.10f "
            "ky[i]*wsgspoilamp[i] %.10f phi %.10f \n"
            "31 obl_shapedgradient 12 2 3 z ?%s 1.00 %d WAIT %d wscrush_grad.duration %.10f "
            "kz[i]*wsgspoilamp[i] %.10f theta %.10f \n");
        delay(wsdel[i], "10 delay  1 0 1 wsdel[i] %.10f \n");
        if (vapor_ovs[i] != 0) ovsbands();
    }
}

void resetWaterSuppressionState()
{
    waterSuppressionState = {};
}

}  // namespace orv
