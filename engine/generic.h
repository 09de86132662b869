// The generic gradient record: the one record of the null, generic, refocus, dephase and
// phase-encode kinds and of summed output waveforms; and the common head of tagged records.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/gate.h"
#include "engine/primitive.h"
#include "engine/raster.h"

namespace orv {

// Tag of every tagged gradient record; code that accepts any gradient record dispatches on it.
enum GradientType : std::int32_t {
    TYPE_NULL = 0,
    TYPE_GENERIC = 1,
    TYPE_REFOCUS = 2,
    TYPE_DEPHASE = 3,
    TYPE_PHASE = 4,
    TYPE_SLICE_SELECT = 5,
    TYPE_READOUT = 6,
    TYPE_FLOWCOMP = 7,
};

// The shape of a generic gradient.
enum GenericShape : std::int32_t {
    SHAPE_TRAPEZOID = 1,
    SHAPE_SINE = 2,
    SHAPE_RAMP = 3,
    SHAPE_PLATEAU = 4,
    SHAPE_GAUSS = 5,
    SHAPE_TRIANGULAR = 6,
};

// Where a zero fill goes.
enum PadLocation : std::int32_t {
    PAD_BACK = 0,
    PAD_FRONT = 1,
    PAD_BOTH = 2,
};

// Common head of every tagged gradient record: event lists and accessors hold any record
// through a pointer to it and dispatch on `type` (static_cast back to the record kind).
struct GradientHead {
    std::int32_t type = 0;  // GradientType
};

// Fields in the record's order. Zero at construction of a global; initGeneric / initNull /
// the gradient kinds' constructors store the defaults (some fields are left as they were).
struct GenericGradient : GradientHead {
    double amp = 0;              // G/cm: given or computed; after a calculation the peak magnitude
    double peAmp = 0;            // G/cm: phase-encode amplitude (not set by initGeneric/initNull)
    double offsetAmp = 0;        // G/cm: phase-encode offset amplitude (not set by the inits)
    double userAmpOffset = 0;    // G/cm
    double userAreaOffset = 0;   // G/cm*s
    double balancingM0 = 0;      // G/cm*s: moment the refocus/dephase lobes balance
    double balancingFactor = 0;  // not set by initGeneric/initNull (1.0 for refocus/dephase/phase)
    std::vector<double> dataPoints;  // G/cm, numPoints samples; empty until calculated
    std::int32_t display = 0;        // dump level (orvdisplay at construction)
    double duration = 0;             // s
    double fov = 0;                  // mm (phase-encode kind)
    double increment = 0;            // G/cm (phase-encode step)
    double maxGrad = 0;              // G/cm
    double m0 = 0;                   // G/cm*s
    double m1 = 0;                   // G/cm*s^2
    std::string name;                // base name of the shape file; after writing, the file's name
    std::int32_t noPlateau = 0;
    std::int32_t numPoints = 0;
    std::string ampParamName;       // host parameter receiving the amplitude ("" none)
    std::string durationParamName;  // host parameter receiving the duration ("" none)
    std::int32_t polarity = 0;      // 1 keeps signed amplitude, moment and start amplitude
    double resolution = 0;          // s
    std::int32_t rollOut = 0;       // 1: shape file one sample per line
    double slewRate = 0;            // (G/cm)/s
    double startAmp = 0;            // G/cm
    std::int32_t steps = 0;         // phase-encode steps
    double tramp = 0;               // s
    double gamma = 0;               // Hz/G
    std::int32_t writeToDiskFlag = 0;
    std::int32_t calcFlag = 0;  // CalcFlag
    std::int32_t error = 0;
    std::int32_t shape = 0;  // GenericShape
    PrimitiveGradient plateau;
    std::int32_t rampShape = 0;  // MathFunction of the ramps (not set by initGeneric/initNull)
    PrimitiveGradient rampUp;
    PrimitiveGradient rampDown;
    BlockMemo blocks;  // what the gated building blocks left in the record (base/gate.h)
};

// Generic kind: type 1, "generic_", gmax, gmax/trise, 4e-6, host "rollout", display from
// orvdisplay, writeToDiskFlag 1, shape 1; the three segments by initPrimitive; then the fixed
// ramp rule on tramp and the calc-flag rule on calcFlag. Leaves peAmp, offsetAmp,
// balancingFactor and rampShape as they were.
void initGeneric(GenericGradient& g);
// What initGeneric stores, under another kind's tag, name and calc flag (before the calc-flag
// rule): the kinds built on the generic record share every other default with it.
void initGenericKind(GenericGradient& g, std::int32_t type, const char* name,
                     std::int32_t calcFlag);
// Null kind: as initGeneric but type 0, "null", maxGrad/resolution/rollOut/writeToDiskFlag/
// display 0 (slewRate still gmax/trise, shape 1).
void initNull(GenericGradient& g);

}  // namespace orv
