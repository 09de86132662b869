// Magnetisation transfer and fat saturation: twins that differ only in their state's names.
#include "modules/mtc.h"

#include <string>

#include "base/params.h"
#include "base/statements.h"
#include "host/host.h"
#include "modules/blocks.h"
#include "modules/dutycycle.h"
#include "modules/globals.h"
#include "modules/oblique.h"
#include "modules/prep_support.h"
#include "rf/power.h"
#include "rf/rffile.h"

namespace orv {

namespace {

// One offset-pulse module: where its switch, pulse and crusher come from, the names it writes
// back under and the global that receives its duration.
struct OffsetPulseModule {
    // Every field is a reference or pointer into the module's globals, so build writes straight
    // into mt_rf, mtcrush_grad and mtTime (or the fat-saturation ones); the value is made afresh
    // by each call and used only within it.
    const std::string& switchText;
    const std::string& shape;
    double width;
    double flip;
    double offset;  // Hz from the observe frequency
    double crusherAmp, crusherDuration;
    RfPulse& rf;
    GenericGradient& crusher;
    const char* crusherName;
    const char* stem;
    const char* coarseName;
    const char* fineName;
    const char* ampName;
    const char* durationName;
    double& time;
    const char* builder;
};

// The display templates of one module's four statements.
struct OffsetPulseRecords {
    Record<"genPower", "f"> coarse;
    Record<"genPowerF", "f"> fine;
    Record<"gen_shapedpulseoffset", "ffdsdff"> pulse;
    GradientRecord crusher;
};

OffsetPulseModule magnetisationTransfer()
{
    // The braces fill the fields in declaration order, so here "mtcrush" is the crusher's name,
    // "pmt" the pulse stem, "tpwrmt" and "tpwrmtf" the coarse and fine power names, and "gcrushmt"
    // and "tcrushmt" the write-back names; reordering the struct's fields would silently swap
    // them.
    return {host::mt,  host::mtpat, host::pmt,    flipmt,    mtfrq,       gcrushmt,
            tcrushmt,  mt_rf,       mtcrush_grad, "mtcrush", "pmt",       "tpwrmt",
            "tpwrmtf", "gcrushmt",  "tcrushmt",   mtTime,    "create_mtc"};
}

OffsetPulseModule fatSaturation()
{
    return {fsat,        fsatpat,    pfsat,          flipfsat,    fsatfrq,        gcrushfs,
            tcrushfs,    fsat_rf,    fsatcrush_grad, "fsatcrush", "pfsat",        "tpwrfsat",
            "tpwrfsatf", "gcrushfs", "tcrushfs",     fsatTime,    "create_fatsat"};
}

// These templates differ from the fat-saturation ones only in the names they show; the crusher's
// three lines are its x, y and z statements, the last one with WAIT.
constexpr OffsetPulseRecords kMtRecords{
    .coarse = "60 obspower  1 0 1 mt_rf.powerCoarse %.10f \n",
    .fine = "61 obspwrf  1 0 1 mt_rf.powerFine %.10f \n",
    .pulse =
        "136 shapedpulseoffset  1 1 1 2 rof1 %.10f rof2 %.10f  %d  ?%s zero %d "
        "mt_rf.rfDuration %.10f mtfrq %.10f \n",
    .crusher =
        "31 obl_shapedgradient  12 2 3 x ?%s 1.00 %d  0.00 0 mtcrush_grad.duration %.10f "
        "mtcrush_grad.amp %.10f psi %.10f \n"
        "31 obl_shapedgradient 12 2 3 y ?%s 1.00 %d  0.00 0 mtcrush_grad.duration %.10f "
        "mtcrush_grad.amp %.10f phi %.10f \n"
        "31 obl_shapedgradient 12 2 3 z ?%s 1.00 %d WAIT %d mtcrush_grad.duration %.10f "
        "mtcrush_grad.amp %.10f theta %.10f \n",
};

constexpr OffsetPulseRecords kFatsatRecords{
    .coarse = "60 obspower  1 0 1 fsat_rf.powerCoarse %.10f \n",
    .fine = "61 obspwrf  1 0 1 fsat_rf.powerFine %.10f \n",
    .pulse =
        "136 shapedpulseoffset  1 1 1 2 rof1 %.10f rof2 %.10f  %d  ?%s zero %d "
        "fsat_rf.rfDuration %.10f fsatfrq %.10f \n",
    .crusher =
        "31 obl_shapedgradient  12 2 3 x ?%s 1.00 %d  0.00 0 fsatcrush_grad.duration "
        "%.10f fsatcrush_grad.amp %.10f psi %.10f \n"
        "31 obl_shapedgradient 12 2 3 y ?%s 1.00 %d  0.00 0 fsatcrush_grad.duration "
        "%.10f fsatcrush_grad.amp %.10f phi %.10f \n"
        "31 obl_shapedgradient 12 2 3 z ?%s 1.00 %d WAIT %d fsatcrush_grad.duration "
        "%.10f fsatcrush_grad.amp %.10f theta %.10f \n",
};

void build(const OffsetPulseModule& m)
{
    // With the switch off the builder returns before anything is written, so m.time keeps whatever
    // it held.
    if (!switchedOn(m.switchText)) return;
    shape_rf(m.rf, m.stem, m.shape.c_str(), m.width, m.flip, host::rof1, host::rof2);
    calc_rf(m.rf, m.coarseName, m.fineName);
    init_generic(m.crusher, m.crusherName, m.crusherAmp, m.crusherDuration);
    nameRampsBeyondDuration(m.crusher, {m.builder, "the crusher", m.ampName, m.crusherAmp,
                                        m.durationName, m.crusherDuration});
    // calc_generic settles the crusher duration the module's time adds: a 0.002 s crusher after a
    // 0.004 s pulse, with rof1 and rof2 of 10e-6 each, gives 0.00602 s.
    calc_generic(m.crusher, 1, m.ampName, m.durationName);
    // What play() plays: the pulse with its gates, then the crusher (the powers take no time).
    m.time = m.crusher.duration + m.rf.rfDuration + host::rof1 + host::rof2;
    // The crusher plays on all three logical axes.
    const double amp = m.crusher.amp;
    // With all three amplitudes equal, the physical-axis check runs unless the amplitude is zero.
    requireCrusherWithinPhysicalAxes(m.builder, m.crusher, m.ampName, "", amp, amp, amp);
    // With checkduty on, the one crusher stands for all three axes of the duty-cycle sum, each at
    // factor 1.
    if (switchedOn(checkduty))
        dutyCycle(&m.crusher, &m.crusher, &m.crusher, 1.0, 1.0, 1.0, host::gmax, msCurrents);
}

void play(const OffsetPulseModule& m, const OffsetPulseRecords& shown)
{
    if (!switchedOn(m.switchText)) return;
    // Powers first, then the pulse at m.offset on the observe channel, then the crusher at one
    // amplitude on all three axes, the order build timed.
    genPower(m.rf.powerCoarse, host::OBSch, shown.coarse);
    genPowerF(m.rf.powerFine, host::OBSch, shown.fine);
    gen_shapedpulseoffset(m.rf.pulseName.c_str(), m.rf.rfDuration, host::zero, host::rof1,
                          host::rof2, m.offset, host::OBSch, shown.pulse);
    const char* name = m.crusher.name.c_str();
    const double amp = m.crusher.amp;
    phase_encode3_oblshapedgradient(name, name, name, m.crusher.duration, amp, amp, amp, 0.0, 0.0,
                                    0.0, 0, 0, 0, 0.0, 0.0, 0.0, 1, 1, 0, shown.crusher);
}

}  // namespace

void create_mtc()
{
    // The module value is rebuilt on each call; mtc() plays the pulse powers and crusher that
    // create_mtc computed, so the builder has to run first.
    build(magnetisationTransfer());
}
void mtc()
{
    play(magnetisationTransfer(), kMtRecords);
}
void create_fatsat()
{
    build(fatSaturation());
}
void fatsat()
{
    play(fatSaturation(), kFatsatRecords);
}

}  // namespace orv
