// Shared set-up of the output-gradient tests: trapezoid records sampled here, engine-calculated
// lobes, a decoder of written gradient shape files, and the waveform a list should sum to,
// formed here from the placed records.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "engine/calc_generic.h"
#include "list_fixture.h"

namespace orv::test {

// A generic record (tag 1) of the given samples on the 4e-6 s raster; amp is the peak magnitude
// and m0 the area of the piecewise-linear waveform from 0.
inline GenericGradient sampled(const std::string& name, std::vector<double> samples)
{
    GenericGradient g;
    g.type = TYPE_GENERIC;
    g.name = name;
    g.resolution = kRes;
    g.numPoints = static_cast<std::int32_t>(samples.size());
    g.duration = g.numPoints * kRes;
    double previous = 0.0;
    for (double s : samples) {
        g.amp = std::max(g.amp, std::fabs(s));
        g.m0 += 0.5 * (previous + s) * kRes;
        previous = s;
    }
    g.dataPoints = std::move(samples);
    return g;
}

// A trapezoid of `ramp` samples up (the last at amp), `plateau` samples at amp and `ramp` samples
// down to 0.
inline GenericGradient trapezoid(const std::string& name, double amp, int ramp, int plateau)
{
    std::vector<double> s;
    for (int i = 1; i <= ramp; ++i) s.push_back(amp * i / ramp);
    for (int i = 0; i < plateau; ++i) s.push_back(amp);
    for (int i = 1; i <= ramp; ++i) s.push_back(amp * (ramp - i) / ramp);
    return sampled(name, std::move(s));
}

// A lobe the engine solves and samples: trapezoid of the given amplitude and duration.
inline GenericGradient engineLobe(const std::string& name, double amp, double duration)
{
    GenericGradient g;
    initGeneric(g);
    g.name = name;
    g.calcFlag = MOMENT_FROM_DURATION_AMPLITUDE;
    g.amp = amp;
    g.duration = duration;
    g.writeToDiskFlag = 0;
    calcGeneric(g);
    return g;
}

// A gradient shape file read back: its header, one value per line (DAC value times STRENGTH /
// 32767, the repeat count honoured) and the number of sample lines.
struct ShapeFile {
    std::string name;
    long points = -1;
    double resolution = 0, strength = 0;
    // Half a unit in the last of the 9 significant digits the header gives STRENGTH with.
    double strengthRounding = 0;
    std::vector<double> samples;
    long lines = 0;
    // The decoding error allowed. The DAC values map the true peak P to 32767, so a sample
    // decodes within half a step, P / 65534, with P; the header's STRENGTH differs from P by up
    // to its rounding r, which a decoded value of up to full scale carries once more: at most
    // (STRENGTH + r) / 65534 + r.
    double tolerance() const
    {
        return (std::fabs(strength) + strengthRounding) / 65534.0 + strengthRounding + 1e-15;
    }
};

// Half a unit in the last digit of a header value written "%1.8e" (d.dddddddde+XX).
inline double halfLastDigit(const std::string& value)
{
    const std::size_t e = value.find_first_of("eE");
    if (e == std::string::npos) return 0.0;
    return 0.5 * std::pow(10.0, std::stoi(value.substr(e + 1)) - 8);
}

inline ShapeFile readShapeFile(const std::filesystem::path& path)
{
    ShapeFile f;
    std::istringstream in(readFile(path));
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("# NAME:", 0) == 0) {
            f.name = line.substr(line.find_first_not_of(' ', 7));
        } else if (line.rfind("# POINTS:", 0) == 0) {
            f.points = std::stol(line.substr(9));
        } else if (line.rfind("# RESOLUTION:", 0) == 0) {
            f.resolution = std::stod(line.substr(13));
        } else if (line.rfind("# STRENGTH:", 0) == 0) {
            f.strength = std::stod(line.substr(11));
            // Only a peak of 0 is written as 0, exactly.
            f.strengthRounding = f.strength == 0 ? 0.0 : halfLastDigit(line.substr(11));
        } else if (!line.empty() && line[0] != '#') {
            long dac = 0, repeat = 0;
            if (std::sscanf(line.c_str(), "%ld %ld", &dac, &repeat) != 2) continue;
            ++f.lines;
            for (long k = 0; k < repeat; ++k) f.samples.push_back(dac * f.strength / 32767.0);
        }
    }
    return f;
}

// The waveform a list should sum to: records placed at sample offsets with a sign.
struct Placed {
    const GenericGradient* record;
    long offset;
    double sign = 1.0;
};
inline std::vector<double> placedSum(long count, const std::vector<Placed>& placed)
{
    std::vector<double> sum(static_cast<std::size_t>(count), 0.0);
    for (const Placed& p : placed)
        for (std::size_t i = 0; i < p.record->dataPoints.size(); ++i)
            sum[static_cast<std::size_t>(p.offset) + i] += p.sign * p.record->dataPoints[i];
    return sum;
}

inline double peakOf(const std::vector<double>& v)
{
    double peak = 0.0;
    for (double x : v) peak = std::max(peak, std::fabs(x));
    return peak;
}

class OutputTest : public ListTest {
protected:
    ShapeFile shape(const std::string& name) const
    {
        return readShapeFile(shapelib() / (name + ".GRD"));
    }
    bool shapeExists(const std::string& name) const
    {
        return std::filesystem::exists(shapelib() / (name + ".GRD"));
    }
    // The file's samples against the expected ones, and its header against its body.
    void expectShape(const std::string& name, const std::vector<double>& expected) const
    {
        SCOPED_TRACE(name);
        const ShapeFile f = shape(name);
        EXPECT_EQ(f.name, name);
        EXPECT_EQ(f.points, static_cast<long>(expected.size()));
        EXPECT_EQ(f.lines, f.points);
        EXPECT_NEAR(f.strength, peakOf(expected), kStrengthDigits * peakOf(expected) + kExact);
        ASSERT_EQ(f.samples.size(), expected.size());
        for (std::size_t i = 0; i < expected.size(); ++i)
            ASSERT_NEAR(f.samples[i], expected[i], f.tolerance()) << "sample " << i;
    }
};

}  // namespace orv::test
