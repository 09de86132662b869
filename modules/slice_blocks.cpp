// Slice building blocks: the slice-select gradient and the lobes that refocus or dephase it.
#include "base/error.h"
#include "base/params.h"
#include "engine/raster.h"
#include "modules/block_support.h"
#include "modules/blocks.h"

namespace orv {

namespace {

// The refocus and dephase lobes differ only in the slice moment they balance.
void balanceSlice(GenericGradient& lobe, const SliceSelectGradient& slice, double sliceMoment,
                  std::int32_t writeToDisk, const char* ampName)
{
    lobe.balancingM0 = sliceMoment * lobe.balancingFactor;
    lobe.ampParamName = nameText(ampName);
    lobe.writeToDiskFlag = writeToDisk;
    calcRefocus(lobe);
    // The message speaks of the slice select the user set up: its name and its peak amplitude.
    if (lobe.error == code(Err::GradientTooLarge))
        orv_abort_message("ERROR gradient %s: Amplitude too large (%f), check glim (%.0f)",
                          slice.name.c_str(), slice.amp, glim * 100.0);
    writeBack(ampName, lobe.amp);
}

// What init_slice and init_slice_butterfly construct alike.
void setUpSlice(SliceSelectGradient& g, const char* name, double thickness)
{
    initSliceSelect(g);
    g.thickness = thickness;
    g.maxGrad = host::gmax;
    g.name = nameText(name);
}

}  // namespace

void init_slice(SliceSelectGradient& g, const char* name, double thickness)
{
    if (const auto computing = computes(g, initUse(), __func__, name, thickness))
        setUpSlice(g, name, thickness);
}

void init_slice_butterfly(SliceSelectGradient& g, const char* name, double thickness,
                          double crusherAmp, double crusherDuration)
{
    const auto computing =
        computes(g, initUse(), __func__, name, thickness, crusherAmp, crusherDuration);
    if (!computing) return;
    setUpSlice(g, name, thickness);
    setButterflyCrushers(g, crusherAmp, crusherDuration);
}

void init_slice_refocus(GenericGradient& g, const char* name)
{
    const auto computing = computes(g, initUse(kLobeInitLeaves), __func__, name);
    if (!computing) return;
    initRefocus(g);
    g.maxGrad = glim * host::gmax;
    g.name = nameText(name);
}

void calc_slice(SliceSelectGradient& g, RfPulse& rf, std::int32_t writeToDisk, const char* ampName)
{
    // What the slice is designed from in the pulse is given too: its width, gates, flip, shape
    // and a bandwidth the program gave it (one that a kept call must not pass over). A pulse
    // with none and one holding its header's (as the calculation left it) design alike.
    const double ownBandwidth = rf.bandwidth == headerBandwidth(rf) ? 0.0 : rf.bandwidth;
    const auto computing =
        computes(g, calculationUse(), __func__, writeToDisk, ampName, rf.rfDuration, rf.rof1,
                 rf.rof2, rf.flip, rf.pulseName.c_str(), ownBandwidth);
    if (!computing) {
        // Kept, the pulse is left as the calculation left it: the bandwidth it took from the
        // header where the pulse had none, and its dump turned off under orvdisplay 1 and 2.
        if (!exceeds(rf.bandwidth, 0.0)) rf.bandwidth = g.rfBandwidth;
        if (orvdisplay == 1 || orvdisplay == 2) rf.display = 0;
        return;
    }
    if (g.thickness <= 0) {
        orv_abort_message("ERROR gradient %s: Slice thickness <= 0", g.name.c_str());
        return;
    }
    // Both crushers have the amplitude init_slice_butterfly gave them: the first stands for both.
    if (g.enableButterfly != 0 && g.cr1amp > g.maxGrad)
        orv_abort_message("ERROR gradient %s: Crusher amplitude (%.2f) exceeds maximum (%.2f)",
                          g.name.c_str(), g.cr1amp, g.maxGrad);
    g.writeToDiskFlag = writeToDisk;
    calcSlice(g, rf);
    // The plateau amplitude is inversely proportional to the thickness: the thinnest slice is
    // the one whose plateau reaches the limit.
    if (g.error == code(Err::GradientTooLarge))
        orv_abort_message("ERROR gradient %s: Thickness too small, minimum is %1.2fmm",
                          g.name.c_str(), g.rfBandwidth / (g.maxGrad * 0.1 * g.gamma));
    writeBack(ampName, g.ssamp);
}

void calc_slice_refocus(GenericGradient& lobe, const SliceSelectGradient& slice,
                        std::int32_t writeToDisk, const char* ampName)
{
    const auto computing = computes(lobe, calculationUse(kPhaseEncodeOnly), __func__, writeToDisk,
                                    ampName, slice.m0ref);
    if (!computing) return;
    balanceSlice(lobe, slice, slice.m0ref, writeToDisk, ampName);
}

void calc_slice_dephase(GenericGradient& lobe, const SliceSelectGradient& slice,
                        std::int32_t writeToDisk, const char* ampName)
{
    const auto computing = computes(lobe, calculationUse(kPhaseEncodeOnly), __func__, writeToDisk,
                                    ampName, slice.m0def);
    if (!computing) return;
    balanceSlice(lobe, slice, slice.m0def, writeToDisk, ampName);
}

}  // namespace orv
