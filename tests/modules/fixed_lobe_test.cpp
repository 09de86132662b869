// A preparation module's crusher is given its amplitude and its time by parameters. Where its two
// ramps at gmax/trise (on the 4 us raster) outlast the time, the generic calculation refuses it
// with "Duration invalid", which names neither; the builder says first which crusher, its
// parameters and ramps, the rise time, and the least time and the most amplitude that play. One
// raster step longer, or at that amplitude, the crusher is designed without a word.
#include <cmath>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "module_support.h"
#include "modules/asl.h"
#include "modules/invrec.h"
#include "modules/mtc.h"
#include "modules/ovs.h"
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
};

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
             {std::pair{row.duration, 1.04e-4}, std::pair{row.amplitude, 0.8}}) {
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
