#include "engine/shape_header.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <string_view>

#include "base/error.h"
#include "base/state.h"
#include "base/text.h"
#include "base/tokens.h"
#include "engine/dump.h"
#include "engine/raster.h"
#include "engine/source.h"
#include "host/host.h"

namespace orv {

namespace {

bool parseInt32(const std::string& text, std::int32_t& out)
{
    if (text.empty()) return false;
    errno = 0;
    char* end = nullptr;
    const long v = std::strtol(text.c_str(), &end, 10);
    if (end == text.c_str() || *end != '\0' || errno == ERANGE || v < -2147483647L - 1 ||
        v > 2147483647L)
        return false;
    out = static_cast<std::int32_t>(v);
    return true;
}

// A finite number as the host's reader takes it, or with one leading '+' (headers written by
// other tools carry one: "+2.5"); a sign after the '+' is no number.
bool parseFinite(const std::string& text, double& out)
{
    std::string_view number = text;
    if (number.size() > 1 && number[0] == '+' && number[1] != '+' && number[1] != '-')
        number.remove_prefix(1);
    double v = 0;
    if (host::readNumber(number, v) != host::NumberRead::Ok) return false;
    out = v;
    return true;
}

// The header's keywords, in the order they are searched for.
enum Keyword { kName, kPoints, kResolution, kStrength };
constexpr const char* kKeywords[] = {"NAME:", "POINTS:", "RESOLUTION:", "STRENGTH:"};

// Searches the file from its start for a token containing keyword k and stores the value that
// follows it. False when the keyword or its value is missing, a token is over-long, or the value
// is malformed (fields already stored keep their values).
bool readKeyword(GradientHeader& header, std::FILE* file, Keyword k)
{
    std::rewind(file);
    Token token;
    while (readToken(file, token)) {
        if (token.tooLong) return false;
        if (token.text.find(kKeywords[k]) == std::string::npos) continue;
        Token value;
        if (!readToken(file, value) || value.tooLong) return false;
        switch (k) {
        case kName: header.name = value.text; return true;
        case kPoints: return parseInt32(value.text, header.numPoints);
        case kResolution: return parseFinite(value.text, header.resolution);
        case kStrength: return parseFinite(value.text, header.strength);
        }
    }
    return false;
}

}  // namespace

void initGradientHeader(GradientHeader& header)
{
    header.error = 0;
    header.name.clear();
    header.numPoints = 100;
    header.resolution = kGradRaster;
    header.strength = 2.3;
}

void readGradientHeader(GradientHeader& header, std::FILE* file)
{
    if (!file) ORV_FAIL(header, Err::GradientHeaderIncomplete);
    for (Keyword k : {kName, kPoints, kResolution, kStrength})
        if (!readKeyword(header, file, k)) ORV_FAIL(header, Err::GradientHeaderIncomplete);
    if (orvdisplay == 3) displayGradientHeader(header);
}

std::string formatGradientHeader(const GradientHeader& header)
{
    std::string text = "#\n# NAME:       " + header.name + "\n";
    appendf(text, "# POINTS:     %ld\n", static_cast<long>(header.numPoints));
    appendf(text, "# RESOLUTION: %f\n", header.resolution);
    appendf(text, "# STRENGTH:   %f\n", header.strength);
    text += "#:\n";
    return text;
}

bool writeGradientHeader(const GradientHeader& header, std::FILE* file)
{
    if (!file) return false;
    const std::string text = formatGradientHeader(header);
    return std::fwrite(text.data(), 1, text.size(), file) == text.size();
}

}  // namespace orv
