// Readout, phase-encode, dephase and generic building blocks, and the profile switch.
#include "base/error.h"
#include "base/params.h"
#include "engine/calc_generic.h"
#include "engine/raster.h"
#include "modules/block_support.h"
#include "modules/blocks.h"

namespace orv {

namespace {

// What init_readout and init_readout_butterfly share; each sets the acquisition time itself.
void setUpReadout(ReadoutGradient& g, const char* name, double fov, double np)
{
    // numPointsFreq is half of np through truncToInt32 (np 256 gives 128), and the field of view
    // is kept times 10, so an fov of 25 becomes 250; the FOV refusal in calc_readout scales back
    // by 0.1 when it prints mm.
    initReadout(g);
    g.numPointsFreq = truncToInt32(np * 0.5);
    g.maxGrad = host::gmax;
    g.fov = fov * 10.0;
    g.name = nameText(name);
}

// The readout's refocus and rephase lobes differ only in the readout moment they balance.
void balanceReadout(GenericGradient& lobe, double readoutMoment, std::int32_t writeToDisk,
                    const char* ampName)
{
    // The moment to balance is the readout's moment scaled by the lobe's own balancingFactor; the
    // name and flag are set before calcRefocus solves the lobe, and only the solved amplitude is
    // written back under ampName.
    lobe.balancingM0 = readoutMoment * lobe.balancingFactor;
    lobe.ampParamName = nameText(ampName);
    lobe.writeToDiskFlag = writeToDisk;
    calcRefocus(lobe);
    writeBack(ampName, lobe.amp);
}

// What init_readout_refocus and init_dephase construct alike: a dephase-kind lobe at glim.
void setUpDephase(GenericGradient& g, const char* name)
{
    initDephase(g);
    // Dephase-kind lobes are held to the fraction glim of gmax: glim 0.5 with gmax 4 gives a limit
    // of 2.
    g.maxGrad = glim * host::gmax;
    g.name = nameText(name);
}

void takeNames(GenericGradient& g, const char* ampName, const char* durationName)
{
    g.ampParamName = nameText(ampName);
    g.durationParamName = nameText(durationName);
}

}  // namespace

void init_readout(ReadoutGradient& g, const char* name, double fov, double np, double sw)
{
    // Nothing is set up unless computes lets the call go ahead; otherwise g keeps what it had.
    const auto computing = computes(g, initUse(), __func__, name, fov, np, sw);
    if (!computing) return;
    setUpReadout(g, name, fov, np);
    // The acquisition time is np/(2 sw): np 256 at sw 100000 gives 0.00128 s, the same value
    // init_readout_butterfly gets from (np/2)/sw.
    g.acqTime = np / (2.0 * sw);
}

void init_readout_butterfly(ReadoutGradient& g, const char* name, double fov, double np, double sw,
                            double crusherAmp, double crusherDuration)
{
    const auto computing =
        computes(g, initUse(), __func__, name, fov, np, sw, crusherAmp, crusherDuration);
    if (!computing) return;
    setUpReadout(g, name, fov, np);
    g.acqTime = (np * 0.5) / sw;
    setButterflyCrushers(g, crusherAmp, crusherDuration);
}

void init_readout_refocus(GenericGradient& g, const char* name)
{
    if (const auto computing = computes(g, initUse(kLobeInitLeaves), __func__, name))
        setUpDephase(g, name);
}

void init_dephase(GenericGradient& g, const char* name)
{
    if (const auto computing = computes(g, initUse(kLobeInitLeaves), __func__, name))
        setUpDephase(g, name);
}

void init_phase(GenericGradient& g, const char* name, double fov, double steps)
{
    const auto computing = computes(g, initUse(), __func__, name, fov, steps);
    if (!computing) return;
    initPhase(g);
    g.fov = fov * 10.0;
    // steps is truncated to a whole count, and the lobe is solved for its shortest duration from
    // its moment under gmax scaled by glimpe.
    g.steps = truncToInt32(steps);
    g.calcFlag = SHORTEST_DURATION_FROM_MOMENT;
    g.maxGrad = host::gmax * glimpe;
    g.name = nameText(name);
}

void init_generic(GenericGradient& g, const char* name, double amp, double duration)
{
    const auto computing = computes(g, initUse(kGenericInitLeaves), __func__, name, amp, duration);
    if (!computing) return;
    initGeneric(g);
    g.amp = amp;
    g.duration = duration;
    g.maxGrad = host::gmax;
    g.name = nameText(name);
}

void calc_readout(ReadoutGradient& g, std::int32_t writeToDisk, const char* ampName,
                  const char* bandwidthName, const char* acqTimeName)
{
    const auto computing =
        computes(g, calculationUse(), __func__, writeToDisk, ampName, bandwidthName, acqTimeName);
    if (!computing) return;
    // Both crushers have the amplitude init_readout_butterfly gave them: the first stands for both.
    if (g.enableButterfly != 0 && g.cr1amp > g.maxGrad)
        orv_abort_message("ERROR gradient %s: Crusher amplitude (%.2f) exceeds maximum (%.2f)",
                          g.name.c_str(), g.cr1amp, g.maxGrad);
    g.writeToDiskFlag = writeToDisk;
    // What is written back below is read from g after calcReadout; when its error is
    // GradientTooLarge the suggested FOV is bandwidth/(gamma*maxGrad*0.1): bandwidth 100000, gamma
    // 4257.7 and maxGrad 4 give about 58.72.
    calcReadout(g);
    // The readout amplitude is inversely proportional to the field of view: the smallest one is
    // the one whose amplitude reaches the limit.
    if (g.error == code(Err::GradientTooLarge))
        orv_abort_message("ERROR gradient %s: FOV (RO) too small, increase to %.2fmm\n",
                          g.name.c_str(), g.bandwidth / (g.gamma * g.maxGrad * 0.1));
    writeBack(ampName, g.roamp);
    writeBack(bandwidthName, g.bandwidth);
    writeBack(acqTimeName, g.acqTime);
}

void calc_readout_refocus(GenericGradient& lobe, const ReadoutGradient& readout,
                          std::int32_t writeToDisk, const char* ampName)
{
    const auto computing = computes(lobe, calculationUse(kPhaseEncodeOnly), __func__, writeToDisk,
                                    ampName, readout.m0def);
    if (!computing) return;
    // The refocus lobe balances the readout's m0def, the rephase lobe below its m0ref; both then
    // go through balanceReadout alike.
    balanceReadout(lobe, readout.m0def, writeToDisk, ampName);
}

void calc_readout_rephase(GenericGradient& lobe, const ReadoutGradient& readout,
                          std::int32_t writeToDisk, const char* ampName)
{
    const auto computing = computes(lobe, calculationUse(kPhaseEncodeOnly), __func__, writeToDisk,
                                    ampName, readout.m0ref);
    if (!computing) return;
    balanceReadout(lobe, readout.m0ref, writeToDisk, ampName);
}

void calc_phase(GenericGradient& g, std::int32_t writeToDisk, const char* ampName,
                const char* durationName)
{
    const auto computing =
        computes(g, calculationUse(), __func__, writeToDisk, ampName, durationName);
    if (!computing) return;
    g.writeToDiskFlag = writeToDisk;
    takeNames(g, ampName, durationName);
    calcPhase(g);
    // Both amplitude and duration come back from calcPhase, since the lobe is solved for its
    // shortest duration rather than given one.
    writeBack(ampName, g.amp);
    writeBack(durationName, g.duration);
}

void calc_dephase(GenericGradient& g, std::int32_t writeToDisk, double moment, const char* ampName,
                  const char* durationName)
{
    const auto computing = computes(g, calculationUse(kPhaseEncodeOnly), __func__, writeToDisk,
                                    moment, ampName, durationName);
    if (!computing) return;
    g.writeToDiskFlag = writeToDisk;
    // The caller's moment is scaled by the lobe's balancingFactor, as balanceReadout does for the
    // readout lobes.
    g.balancingM0 = moment * g.balancingFactor;
    takeNames(g, ampName, durationName);
    // A dephase lobe keeps its kind but is solved as a refocus lobe from its balancing moment.
    calcRefocus(g);
    writeBack(ampName, g.amp);
    writeBack(durationName, g.duration);
}

void calc_generic(GenericGradient& g, std::int32_t writeToDisk, const char* ampName,
                  const char* durationName)
{
    const auto computing =
        computes(g, calculationUse(kPhaseEncodeOnly), __func__, writeToDisk, ampName, durationName);
    if (!computing) return;
    g.writeToDiskFlag = writeToDisk;
    takeNames(g, ampName, durationName);
    // Signed: a negative amplitude is the engine's to judge (by its magnitude).
    if (g.amp > g.maxGrad)
        orv_abort_message("ERROR gradient %s: Crusher amplitude (%.2f) exceeds maximum (%.2f)",
                          g.name.c_str(), g.amp, g.maxGrad);
    // A zero duration is reported, naming the duration parameter only when a non-empty one was
    // given; the return keeps the lobe from being calculated or written back.
    if (g.duration == 0.0) {
        if (durationName && *durationName)
            orv_abort_message("ERROR gradient %s: Duration (%s) is zero", g.name.c_str(),
                              durationName);
        else
            orv_abort_message("ERROR gradient %s: Duration is zero", g.name.c_str());
        return;
    }
    // A zero amplitude goes through calcAtZeroAmplitude, handed calcGeneric, rather than to
    // calcGeneric directly.
    if (g.amp == 0.0)
        calcAtZeroAmplitude(g, calcGeneric);
    else
        calcGeneric(g);
    writeBack(ampName, g.amp);
    writeBack(durationName, g.duration);
}

double prep_profile(char mode, double value, GenericGradient& pe1, GenericGradient& pe2)
{
    // Only modes 'y' and 'r' act: both phase-encode lobes lose their amplitude, step amplitude and
    // increment, then 'y' returns 1.0 in place of value while 'r' returns value; any other mode
    // changes nothing and returns value.
    if (mode != 'y' && mode != 'r') return value;
    for (GenericGradient* g : {&pe1, &pe2}) {
        g->amp = 0.0;
        g->peAmp = 0.0;
        g->increment = 0.0;
    }
    return mode == 'y' ? 1.0 : value;
}

}  // namespace orv
