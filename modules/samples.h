// A gradient record's samples as the duty cycle and the oblique check read them: told apart by
// the record's type, its point count and its sample array (G/cm, one raster step each). The null
// kind and unknown types have neither.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/generic.h"

namespace orv {

struct RecordSamples {
    std::int32_t count = 0;
    const std::vector<double>* samples = nullptr;

    // Samples the record does not have (beyond its count or its array) count as 0.
    double at(std::size_t i) const
    {
        if (!samples || count <= 0 || i >= static_cast<std::size_t>(count) || i >= samples->size())
            return 0.0;
        return (*samples)[i];
    }
};

// Null for no record.
RecordSamples samplesOf(const GradientHead* g);

}  // namespace orv
