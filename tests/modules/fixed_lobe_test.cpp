// A preparation module's crusher is given its amplitude and its time by parameters. Where its two
// ramps at gmax/trise (on the 4 us raster) outlast the time, the generic calculation refuses it
// with "Duration invalid", which names neither; the builder says first which crusher, its
// parameters and ramps, the rise time, and the least time and the most amplitude that play (a
// negative amplitude raised to it). At that time, or at that amplitude, the crusher is designed
// without a word. The labelling module's diffusion lobe, given gdiff and tdelta, is named alike,
// and quarter-sine ramps are as long as they play.
#include <cmath>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "module_support.h"
#include "modules/asl.h"
#include "modules/blocks.h"
#include "modules/invrec.h"
#include "modules/mtc.h"
#include "modules/ovs.h"
#include "modules/prep_support.h"
#include "modules/satbands.h"

namespace orv::test {
namespace {

class FixedLobeTest : public ModuleTest {
protected:
    void prepare() override {}
    // One band of 10 mm.
    static void setUpSatBands()
    {
        sat = "y";
        nsat = 1;
        host::setParameter("satthk", std::vector<double>{10});
        host::setParameter("satpos", std::vector<double>{1.0});
        host::setParameter("spsi", std::vector<double>{0});
        host::setParameter("sphi", std::vector<double>{0});
        host::setParameter("stheta", std::vector<double>{0});
        host::setParameter("flipsat", 90);
        host::beginElement(1);
    }
};

struct Row {
    const char* what;
    std::function<void()> setUp;  // the module's parameters
    void (*create)();
    double* amplitude;  // the crusher's amplitude and time parameters
    double* duration;
    std::string warning;
    double least = 1.04e-4, most = 0.8;  // the time and the amplitude it offers
};

// No module's crusher has sine ramps (each is initialised just before it is named): a lobe of a
// program's own that has them, named as a module names its crusher. Quarter sines ramp pi/2 times
// as long as linear ramps.
double sineAmplitude = 0, sineDuration = 0;
void sineLobe()
{
    static GenericGradient lobe;
    init_generic(lobe, "sinelobe", sineAmplitude, sineDuration);
    lobe.rampUp.shape.function = FUNCTION_SINE;
    nameRampsBeyondDuration(
        lobe, {nullptr, "the sine lobe", "gsine", sineAmplitude, "tsine", sineDuration});
    calc_generic(lobe, 0, "", "");
}

TEST_F(FixedLobeTest, AModulesCrusherWhoseRampsOutlastItsTimeIsNamed)
{
    // gmax 4 G/cm in trise 200 us: 1 G/cm ramps in 50 us, 52 us on the raster.
    // clang-format off
    const Row rows[] = {
        {"inversion recovery", [] { setUpInversionRecovery(); tcrushir = 8e-5; },
         create_inversion_recovery, &gcrushir, &tcrushir,
         "ERROR: create_inversion_recovery: the crusher (gcrushir 1 G/cm for tcrushir 8e-05 s) "
         "ramps up and down in 5.2e-05 s each at the rise time trise (0.0002 s): 0.000104 s, "
         "longer than tcrushir; raise tcrushir to 0.000104 s, or lower gcrushir to 0.8 G/cm\n"},
        {"magnetisation transfer", [] { gcrushmt = 1.0; tcrushmt = 8e-5; }, create_mtc,
         &gcrushmt, &tcrushmt,
         "ERROR: create_mtc: the crusher (gcrushmt 1 G/cm for tcrushmt 8e-05 s) ramps up and "
         "down in 5.2e-05 s each at the rise time trise (0.0002 s): 0.000104 s, longer than "
         "tcrushmt; raise tcrushmt to 0.000104 s, or lower gcrushmt to 0.8 G/cm\n"},
        {"outer-volume bands", [] { setUpOuterVolume(); gcrushsat = 1.0; tcrushsat = 8e-5; },
         create_ovsbands, &gcrushsat, &tcrushsat,
         "ERROR: create_ovsbands: the crusher (gcrushsat 1 G/cm for tcrushsat 8e-05 s) ramps up "
         "and down in 5.2e-05 s each at the rise time trise (0.0002 s): 0.000104 s, longer than "
         "tcrushsat; raise tcrushsat to 0.000104 s, or lower gcrushsat to 0.8 G/cm\n"},
        {"saturation bands", [] { setUpSatBands(); gcrushsat = 1.0; tcrushsat = 8e-5; },
         create_satbands, &gcrushsat, &tcrushsat,
         "ERROR: create_satbands: the crusher (gcrushsat 1 G/cm for tcrushsat 8e-05 s) ramps up "
         "and down in 5.2e-05 s each at the rise time trise (0.0002 s): 0.000104 s, longer than "
         "tcrushsat; raise tcrushsat to 0.000104 s, or lower gcrushsat to 0.8 G/cm\n"},
        {"the label's crusher", [] { setUpAsl(); quipss = "n"; tcrushir = 8e-5; },
         create_asl, &gcrushir, &tcrushir,
         "ERROR: create_asl: the label's crusher (gcrushir 1 G/cm for tcrushir 8e-05 s) ramps up "
         "and down in 5.2e-05 s each at the rise time trise (0.0002 s): 0.000104 s, longer than "
         "tcrushir; raise tcrushir to 0.000104 s, or lower gcrushir to 0.8 G/cm\n"},
        {"the QUIPSS crusher", [] { setUpAsl(); qgcrush = 1.0; qtcrush = 8e-5; },
         create_asl, &qgcrush, &qtcrush,
         "ERROR: create_asl: the QUIPSS crusher (qgcrush 1 G/cm for qtcrush 8e-05 s) ramps up "
         "and down in 5.2e-05 s each at the rise time trise (0.0002 s): 0.000104 s, longer than "
         "qtcrush; raise qtcrush to 0.000104 s, or lower qgcrush to 0.8 G/cm\n"},
        // gdiff 2 G/cm: ramps of 100 us, longer than tdelta 150 us together; 18 raster steps in
        // each ramp at most, 20000 G/cm/s * 72 us.
        {"the ASL diffusion lobe",
         [] { setUpAsl(); diff = "y"; host::tdelta = 1.5e-4; },
         create_asl, &host::gdiff, &host::tdelta,
         "ERROR: create_asl: the diffusion lobe (gdiff 2 G/cm for tdelta 0.00015 s) ramps up and "
         "down in 0.0001 s each at the rise time trise (0.0002 s): 0.0002 s, longer than tdelta; "
         "raise tdelta to 0.0002 s, or lower gdiff to 1.44 G/cm\n",
         2e-4, 1.44},
        // A negative crusher is made weaker by raising it.
        {"a negative crusher", [] { gcrushmt = -1.0; tcrushmt = 8e-5; }, create_mtc,
         &gcrushmt, &tcrushmt,
         "ERROR: create_mtc: the crusher (gcrushmt -1 G/cm for tcrushmt 8e-05 s) ramps up and "
         "down in 5.2e-05 s each at the rise time trise (0.0002 s): 0.000104 s, longer than "
         "tcrushmt; raise tcrushmt to 0.000104 s, or raise gcrushmt to -0.8 G/cm\n",
         1.04e-4, -0.8},
        // 0.65 G/cm in quarter sines: 51.1 us, 52 us on the raster (linear: 32.5 us, 36 us,
        // within 80 us); 10 steps in 80 us at most, 20000 G/cm/s * 40 us / (pi/2) = 0.5093 G/cm.
        {"sine ramps", [] { sineAmplitude = 0.65; sineDuration = 8e-5; }, sineLobe,
         &sineAmplitude, &sineDuration,
         "ERROR: the sine lobe (gsine 0.65 G/cm for tsine 8e-05 s) ramps up and down in 5.2e-05 s "
         "each at the rise time trise (0.0002 s): 0.000104 s, longer than tsine; raise tsine to "
         "0.000104 s, or lower gsine to 0.509 G/cm\n",
         1.04e-4, 0.509},
        // 1 G/cm in quarter sines: 78.5 us, 20 raster steps, whose time 20 * 4e-6 is printed as
        // the computation meant it (not 7.999999999999999e-05); 15 steps in 120 us at most,
        // 20000 G/cm/s * 60 us / (pi/2) = 0.7639 G/cm.
        {"sine ramps of a whole number of steps",
         [] { sineAmplitude = 1.0; sineDuration = 1.2e-4; }, sineLobe,
         &sineAmplitude, &sineDuration,
         "ERROR: the sine lobe (gsine 1 G/cm for tsine 0.00012 s) ramps up and down in 8e-05 s "
         "each at the rise time trise (0.0002 s): 0.00016 s, longer than tsine; raise tsine to "
         "0.00016 s, or lower gsine to 0.763 G/cm\n",
         1.6e-4, 0.763},
    };
    // clang-format on
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        again();
        row.setUp();
        abortMessage(row.create);
        const std::vector<std::string> said = messages("warn_message");
        ASSERT_FALSE(said.empty());
        EXPECT_EQ(said.front(), row.warning);
        EXPECT_NE(output().text().find("Duration invalid"), std::string::npos);
        // What it offers plays.
        for (const auto& [parameter, value] :
             {std::pair{row.duration, row.least}, std::pair{row.amplitude, row.most}}) {
            again();
            row.setUp();
            *parameter = value;
            output().clear();
            abortMessage(row.create);
            EXPECT_EQ(messages("warn_message"), std::vector<std::string>{});
            EXPECT_EQ(output().text().find("Duration invalid"), std::string::npos);
        }
    }
}

}  // namespace
}  // namespace orv::test
