/*
 * Lists each preparation module once, in a fixed order. A row pairs the module's builder and
 * issuer with its reset and a pointer to the duration its builder stores. The mtc and fatsat rows
 * have no reset, and the asl row has no issuer. Callers walk the rows and skip null entries.
 */
#include "modules/preparation.h"

#include <array>

#include "base/params.h"
#include "modules/asl.h"
#include "modules/invrec.h"
#include "modules/mtc.h"
#include "modules/ovs.h"
#include "modules/satbands.h"
#include "modules/tagging.h"
#include "modules/watersup.h"

namespace orv {

namespace {

// clang-format off
constexpr std::array kModules = {
    PreparationModule{"create_satbands", create_satbands, satbands, resetSatBandsState, &satTime},
    PreparationModule{"create_ovsbands", create_ovsbands, ovsbands, resetOvsState, &ovsTime},
    PreparationModule{"create_watersuppress", create_watersuppress, watersuppress,
                      resetWaterSuppressionState, &wsTime},
    PreparationModule{"create_inversion_recovery", create_inversion_recovery, inversion_recovery,
                      resetInversionRecoveryState, &irTime},
    PreparationModule{"create_tag", create_tag, tag_sinc, resetTaggingState, &tagtime},
    PreparationModule{"create_mtc", create_mtc, mtc, nullptr, &mtTime},
    PreparationModule{"create_fatsat", create_fatsat, fatsat, nullptr, &fsatTime},
    PreparationModule{"create_asl", create_asl, nullptr, resetAslState, &quipssTime},
};
// clang-format on

}  // namespace

std::span<const PreparationModule> preparationModules()
{
    // The array has static storage, so the span stays valid for the whole process.
    return kModules;
}

}  // namespace orv
