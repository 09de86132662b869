// The RF pulse's field table, as the gate of init_rf and shape_rf copies back and compares its
// fields (base/gate.h).
#pragma once

#include <cstdint>

#include "base/gate.h"
#include "rf/rfpulse.h"

namespace orv {

// The pulse's field table (base/gate.h): every field, the header's under one bit. A field added
// to the record is added here.
// clang-format off
#define ORV_RF_FIELDS(X)                                                                          \
    X(generatorType) X(rfDuration) X(resolution) X(flip) X(flipMult) X(bandwidth) X(stem)        \
    X(pulseName) X(shapeFile) X(rfcoil) X(powerCoarse) X(powerFine) X(coarseParamName)            \
    X(fineParamName) X(rof1) X(rof2) X(sar) X(numPoints) X(amplitude) X(frequency) X(phase)      \
    X(numPars) X(pars) X(lobes) X(cutoff) X(hsMu) X(hsBeta) X(display) X(error)
#define ORV_RF_HEADER_FIELDS(X)                                                                   \
    X(exciteWidth) X(integral) X(invertWidth) X(modulation) X(rfFraction) X(type) X(version)
// clang-format on
#define ORV_FIELD_ENUM(n) n,
enum class RfField : int { header, ORV_RF_FIELDS(ORV_FIELD_ENUM) };
#undef ORV_FIELD_ENUM

template <class F, RecordOf<RfPulse>... R>
void gateFields(F&& f, R&... r)
{
#define ORV_VISIT_FIELD(n) \
    f(fieldBit(static_cast<int>(RfField::n)), FieldName{nullptr, #n}, r.n...);
#define ORV_VISIT_HEADER_FIELD(n) \
    f(fieldBit(static_cast<int>(RfField::header)), FieldName{"header", #n}, r.header.n...);
    ORV_RF_HEADER_FIELDS(ORV_VISIT_HEADER_FIELD)
    ORV_RF_FIELDS(ORV_VISIT_FIELD)
#undef ORV_VISIT_FIELD
#undef ORV_VISIT_HEADER_FIELD
}
#undef ORV_RF_FIELDS
#undef ORV_RF_HEADER_FIELDS
// A field added to the record changes its size: it is added to the table above too. Each field
// has a bit of its own.
static_assert(static_cast<int>(RfField::error) < 64);
static_assert(sizeof(RfPulse) == 800 && sizeof(RfHeader) == 104,
              "the pulse's field table (rf/rffields.h) lists every field");

// The use of shape_rf on a synthesis, as the call left the pulse: a setting the settings array
// gave is written, one it did not is read where the generator uses it and left otherwise.
FieldUse keptUse(const FieldUse& use, const RfPulse& left);

}  // namespace orv
