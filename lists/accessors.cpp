// Gradient record accessors by type, and the largest amplitude on one logical axis of a list.
#include "lists/accessors.h"

#include <algorithm>
#include <cstring>

#include "base/files.h"
#include "base/state.h"
#include "engine/raster.h"
#include "host/host.h"
#include "lists/lists.h"

namespace orv {

double getResolution(const GradientHead* record)
{
    return visitRecord(record, kGradRaster, [](const auto& r) { return r.resolution; });
}

std::string* getName(GradientHead* record)
{
    return visitRecord(record, static_cast<std::string*>(nullptr), [](auto& r) { return &r.name; });
}

const std::string* getName(const GradientHead* record)
{
    return visitRecord(record, static_cast<const std::string*>(nullptr),
                       [](const auto& r) { return &r.name; });
}

double getAmplitude(const GradientHead* record)
{
    return visitRecord(record, 0.0, [](const auto& r) { return r.amp; });
}

double getDuration(const GradientHead* record)
{
    return visitRecord(record, 0.0, [](const auto& r) { return r.duration; });
}

std::int32_t getNumPoints(const GradientHead* record)
{
    return visitRecord(record, std::int32_t{0}, [](const auto& r) { return r.numPoints; });
}

std::span<const double> getDataPoints(const GradientHead* record)
{
    return visitRecord(record, std::span<const double>{}, [](const auto& r) {
        return r.dataPoints.empty() ? std::span<const double>{}
                                    : std::span<const double>(r.dataPoints);
    });
}

void setName(GradientHead* record, const char* name)
{
    // getName yields null for a null record or a tag outside 1 to 7; with that or a null name the
    // call returns without touching the record or warning.
    std::string* field = getName(record);
    if (!field || !name) return;
    const std::size_t length = std::strlen(name);
    if (length > kMaxTextLength) {
        // The name field holds 255 characters and the terminator, as the shape-file names do.
        host::warn_message("%s: name of %zu characters cut to %zu\n", buildName("setName").c_str(),
                           length, kMaxTextLength);
    }
    // At most kMaxTextLength bytes are copied, so a 300-character name keeps only its first 255; a
    // shorter one is copied whole.
    field->assign(name, std::min(length, kMaxTextLength));
}

double getAmplitudeOfAxis(const GradientListNode* list, std::int32_t axis)
{
    double result = 0.0;
    // The flag is needed because starting from 0.0 alone would let 0 beat an axis whose amplitudes
    // are all negative: amplitudes -2 then -5 give -2, not 0.
    bool matched = false;
    for (const GradientListNode* n = list; n; n = n->next) {
        if (n->logicalAxis != axis) continue;
        // A marker node's record has tag 0, so it contributes amplitude 0 here.
        const double amp = getAmplitude(n->grad);
        if (!matched || amp > result) result = amp;
        matched = true;
    }
    return result;
}

}  // namespace orv
