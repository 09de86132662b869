// What the building blocks share: their gate on the record they are given (base/gate.h), names
// that may be null and the write-back of one computed value.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "base/gate.h"
#include "base/state.h"
#include "base/writeback.h"
#include "engine/generic.h"
#include "engine/raster.h"
#include "gradients/kinds.h"
#include "host/host.h"
#include "modules/designers.h"

namespace orv {

// A caller's name, a null one counting as empty.
inline const char* nameText(const char* name)
{
    return name ? name : "";
}

// How the gate's refusal names a record (base/gate.h): its kind, and the name the program gave it.
inline const char* gateKind(const SliceSelectGradient&)
{
    return "slice-select gradient";
}
inline const char* gateKind(const ReadoutGradient&)
{
    return "readout gradient";
}
inline const char* gateKind(const GenericGradient& g)
{
    switch (g.type) {
    case TYPE_REFOCUS: return "refocusing gradient";
    case TYPE_DEPHASE: return "dephasing gradient";
    case TYPE_PHASE: return "phase-encoding gradient";
    default: return "gradient";
    }
}
template <class Record>
const std::string& gateName(const Record& g)
{
    return g.name;
}
// The records' field tables (base/gate.h): every field, so that a kept call copies back all that
// the block computes and compares all that it reads. A field added to a record is added here.
// clang-format off
#define ORV_GENERIC_FIELDS(X)                                                                     \
    X(type) X(amp) X(peAmp) X(offsetAmp) X(userAmpOffset) X(userAreaOffset) X(balancingM0)        \
    X(balancingFactor) X(dataPoints) X(display) X(duration) X(fov) X(increment) X(maxGrad) X(m0)  \
    X(m1) X(name) X(noPlateau) X(numPoints) X(ampParamName) X(durationParamName) X(polarity)      \
    X(resolution) X(rollOut) X(slewRate) X(startAmp) X(steps) X(tramp) X(gamma)                  \
    X(writeToDiskFlag) X(calcFlag) X(error) X(shape) X(rampShape)
#define ORV_GENERIC_SEGMENTS(X) X(plateau) X(rampUp) X(rampDown)
#define ORV_BUTTERFLY_FIELDS(X)                                                                   \
    X(cr1amp) X(cr1calcFlag) X(cr1TotalDuration) X(cr1m0) X(cr1RampToCrDuration)                  \
    X(cr1RampToSsDuration) X(cr2amp) X(cr2calcFlag) X(cr2TotalDuration) X(cr2m0)                  \
    X(cr2RampToCrDuration) X(cr2RampToZeroDuration)
#define ORV_SLICE_FIELDS(X)                                                                       \
    X(type) X(amp) X(dataPoints) X(duration) X(enableButterfly) X(error) X(maxGrad) X(m0)        \
    X(m0def) X(m0ref) X(m1) X(m1ref) X(name) X(numPoints) X(padFront) X(padBack)                  \
    X(plateauDuration) X(rampShape) X(tramp) X(resolution) X(rfBandwidth) X(rfCenterBack)         \
    X(rfCenterFront) X(rfDelayFront) X(rfDelayBack) X(rfDuration) X(rfFraction) X(rfName)         \
    X(rollOut) X(slewRate) X(thickness) X(gamma) X(writeToDiskFlag) X(ssamp) X(ssDuration)        \
    ORV_BUTTERFLY_FIELDS(X)
#define ORV_READOUT_FIELDS(X)                                                                     \
    X(type) X(acqTime) X(delayBeforeAcq) X(delayAfterAcq) X(amp) X(bandwidth) X(dataPoints)       \
    X(duration) X(echoFraction) X(enableButterfly) X(error) X(fov) X(acqTimeFraction) X(maxGrad)  \
    X(m0) X(m0ref) X(m0def) X(m1) X(m1def) X(name) X(numPoints) X(numPointsFreq) X(padFront)      \
    X(padBack) X(rampShape) X(tramp) X(timeFromEcho) X(timeToEcho) X(resolution) X(rollOut)       \
    X(slewRate) X(gamma) X(writeToDiskFlag) X(plateauDuration) X(roamp) ORV_BUTTERFLY_FIELDS(X)
#define ORV_SEGMENT_FIELDS(X)                                                                     \
    X(dataPoints) X(duration) X(endAmp) X(error) X(maxGrad) X(m0) X(m1) X(name) X(numPoints)      \
    X(resolution) X(rollOut) X(shape.endX) X(shape.function) X(shape.powerFactor)                 \
    X(shape.startX) X(slewRate) X(startAmp) X(writeToDiskFlag)
// clang-format on

#define ORV_FIELD_ENUM(n) n,
enum class GenericField : int {
    ORV_GENERIC_FIELDS(ORV_FIELD_ENUM) ORV_GENERIC_SEGMENTS(ORV_FIELD_ENUM)
};
enum class SliceField : int { ORV_SLICE_FIELDS(ORV_FIELD_ENUM) };
enum class ReadoutField : int { ORV_READOUT_FIELDS(ORV_FIELD_ENUM) };
#undef ORV_FIELD_ENUM

// One field (or segment field) of each record, under its bit.
#define ORV_VISIT_FIELD(n) f(fieldBit(static_cast<int>(Field::n)), FieldName{nullptr, #n}, r.n...);
#define ORV_VISIT_SEGMENT_FIELD(n) f(bit, FieldName{group, #n}, s.n...);
#define ORV_VISIT_SEGMENT(n) segmentFields(f, fieldBit(static_cast<int>(Field::n)), #n, r.n...);

template <class F, class... S>
void segmentFields(F& f, std::uint64_t bit, const char* group, S&... s)
{
    ORV_SEGMENT_FIELDS(ORV_VISIT_SEGMENT_FIELD)
}
template <class F, RecordOf<GenericGradient>... R>
void gateFields(F&& f, R&... r)
{
    using Field = GenericField;
    ORV_GENERIC_FIELDS(ORV_VISIT_FIELD)
    ORV_GENERIC_SEGMENTS(ORV_VISIT_SEGMENT)
}
template <class F, RecordOf<SliceSelectGradient>... R>
void gateFields(F&& f, R&... r)
{
    using Field = SliceField;
    ORV_SLICE_FIELDS(ORV_VISIT_FIELD)
}
template <class F, RecordOf<ReadoutGradient>... R>
void gateFields(F&& f, R&... r)
{
    using Field = ReadoutField;
    ORV_READOUT_FIELDS(ORV_VISIT_FIELD)
}
#undef ORV_VISIT_FIELD
#undef ORV_VISIT_SEGMENT_FIELD
#undef ORV_VISIT_SEGMENT
#undef ORV_GENERIC_FIELDS
#undef ORV_GENERIC_SEGMENTS
#undef ORV_BUTTERFLY_FIELDS
#undef ORV_SLICE_FIELDS
#undef ORV_READOUT_FIELDS
#undef ORV_SEGMENT_FIELDS
// A field added to a record changes its size: it is added to the table above too. Each field has
// a bit of its own.
static_assert(static_cast<int>(GenericField::rampDown) < 64 &&
              static_cast<int>(SliceField::cr2RampToZeroDuration) < 64 &&
              static_cast<int>(ReadoutField::cr2RampToZeroDuration) < 64);
static_assert(sizeof(GenericGradient) == 1016 && sizeof(PrimitiveGradient) == 184 &&
                  sizeof(SliceSelectGradient) == 560 && sizeof(ReadoutGradient) == 528,
              "a gated record's field table (modules/block_support.h) lists every field");

// How the blocks use their record's fields (base/gate.h). An init designs afresh: it reads none
// of them, and leaves `untouched` as the program holds them (the inits of a lobe leave what the
// engine's constructors leave). A calculation reads and writes every field but `untouched`.
constexpr FieldUse initUse(std::uint64_t untouched = 0)
{
    return {kEveryField, untouched, 0};
}
constexpr FieldUse calculationUse(std::uint64_t untouched = 0)
{
    return {untouched, untouched, 0};
}
// What initGeneric leaves, and what the refocus and dephase kinds' constructors leave.
inline constexpr std::uint64_t kGenericInitLeaves =
    fieldBits(GenericField::peAmp, GenericField::offsetAmp, GenericField::balancingFactor,
              GenericField::rampShape);
inline constexpr std::uint64_t kLobeInitLeaves =
    fieldBits(GenericField::peAmp, GenericField::offsetAmp);
// What only a phase encode's calculation computes (and no calculation reads).
inline constexpr std::uint64_t kPhaseEncodeOnly =
    fieldBits(GenericField::peAmp, GenericField::offsetAmp);

// The gate of a block on the record it computes (base/gate.h), held for the block's work: how
// the block uses the record's fields, the block's name and the values it is given (numbers,
// counts and names; not the records it reads). A shared global record is claimed for its designer
// first, on a kept element too.
template <class Record, class... Values>
BlockGate<Record> computes(Record& g, FieldUse use, const char* block, const Values&... values)
{
    noteBlockDesign(&g);
    BlockCall call(block);
    (call << ... << values);
    return BlockGate<Record>(std::move(call), {&g}, {use});
}

// Writes `value` back to the host parameter `name` unless the name is empty.
inline void writeBack(const char* name, double value)
{
    if (name && *name) putvalue(name, value);
}

// A lobe of amplitude 0 is computed by `calc` at one step of the 32767-step scale of the
// gradient shape files, so that it still gets a shape, a duration and a file, and then reports
// amplitude 0 and moment 0: it is played at 0 over that shape.
template <typename Calc>
void calcAtZeroAmplitude(GenericGradient& g, Calc calc)
{
    g.amp = host::gmax * (1.0 / 32767.0);
    calc(g);
    g.amp = 0.0;
    g.m0 = 0.0;
}

// Crusher, plateau, crusher: both crushers of one amplitude and total duration, solved for their
// moments (the slice-select and readout records name these fields alike).
template <typename Record>
void setButterflyCrushers(Record& g, double amp, double duration)
{
    g.enableButterfly = 1;
    g.cr1calcFlag = MOMENT_FROM_DURATION_AMPLITUDE;
    g.cr2calcFlag = MOMENT_FROM_DURATION_AMPLITUDE;
    g.cr1amp = amp;
    g.cr2amp = amp;
    g.cr1TotalDuration = duration;
    g.cr2TotalDuration = duration;
}

}  // namespace orv
