// Helpers of the generator tests: running a generator through shape_rf, reading the generated
// file back, and an independent Bloch simulation of a written shape.
#pragma once

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "base/text.h"
#include "rf_fixture.h"

namespace orv::test {

using std::numbers::pi;

// The sample lines of a generated shape file: phase (degrees) and amplitude (0 .. 1023).
struct ShapeSamples {
    std::vector<double> phase, amplitude;
    std::vector<std::string> header;  // the lines before the samples
    bool wellFormed = true;           // every sample line has three numbers, the last 1.0
};

inline ShapeSamples readShapeSamples(const std::filesystem::path& path)
{
    ShapeSamples s;
    for (const std::string& line : splitLines(readFile(path))) {
        if (!line.empty() && line[0] == '#') {
            s.header.push_back(line);
            continue;
        }
        double p = 0, a = 0, g = 0;
        char rest = 0;
        if (std::sscanf(line.c_str(), "%lf %lf %lf %c", &p, &a, &g, &rest) != 3 || g != 1.0)
            s.wellFormed = false;
        s.phase.push_back(p);
        s.amplitude.push_back(a);
    }
    return s;
}

// Magnetisation after a shape played as phase-modulated RF of peak field b1 (rad/s), one
// constant step of `dt` per sample, on resonance: each step rotates about the RF field
// (cos phase, sin phase, 0) by b1 * amplitude / 1023 * dt (Rodrigues' formula). Written
// independently of the library's simulation, and from the file's phase rather than the
// frequency the generator integrated.
struct Vec3 {
    double x = 0, y = 0, z = 1;
};
inline Vec3 simulateShape(const ShapeSamples& s, double dt, double b1)
{
    Vec3 m;
    for (std::size_t i = 0; i < s.amplitude.size(); ++i) {
        const double ph = s.phase[i] * pi / 180.0;
        const double nx = std::cos(ph), ny = std::sin(ph);
        const double angle = b1 * s.amplitude[i] / 1023.0 * dt;
        const double c = std::cos(angle), sn = std::sin(angle);
        const double dot = nx * m.x + ny * m.y;
        // n x m with n = (nx, ny, 0)
        const double cx = ny * m.z, cy = -nx * m.z, cz = nx * m.y - ny * m.x;
        Vec3 r;
        r.x = m.x * c + cx * sn + nx * dot * (1 - c);
        r.y = m.y * c + cy * sn + ny * dot * (1 - c);
        r.z = m.z * c + cz * sn;
        m = r;
    }
    return m;
}

class GenTest : public RfTest {
protected:
    // Runs the building block for a generator name with the settings array "<stem>pars".
    RfPulse generate(const std::string& name, double duration, double flip,
                     const std::vector<double>& settings, const std::string& stem = "gt")
    {
        if (!settings.empty()) host::setParameter(stem + "pars", settings);
        RfPulse rf;
        shape_rf(rf, stem.c_str(), name.c_str(), duration, flip, 0, 0);
        return rf;
    }
    // The header of a generated shape as readRfPulse gives it.
    RfPulse readBack(const std::string& shape)
    {
        RfPulse back;
        initRf(back);
        back.pulseName = shape;
        readRfPulse(back);
        return back;
    }
    // A run of a generator that is refused with `error` (settings: 4 µs per sample) before it
    // writes or sends anything: the pulse keeps the generator's name.
    struct Refusal {
        const char* name;
        double duration;
        int error;
    };
    void expectRefused(const Refusal& c)
    {
        SCOPED_TRACE(testing::Message() << c.name << " " << c.duration);
        host::clearLog();
        const RfPulse rf = generate(c.name, c.duration, 90, {4});
        EXPECT_EQ(rf.error, c.error);
        EXPECT_EQ(rf.pulseName, c.name);
        EXPECT_TRUE(host::commands().empty());
        EXPECT_TRUE(std::filesystem::is_empty(userShapes()));
    }
    std::filesystem::path shapePath(const std::string& shape) const
    {
        return userShapes() / (shape + ".RF");
    }
    // Checks that the file reads back with the header the generator computed: version 0 (the
    // file's version token starts with letters) and four decimals.
    void expectReadsBack(const RfPulse& rf)
    {
        SCOPED_TRACE(rf.pulseName);
        const RfPulse back = readBack(rf.pulseName);
        EXPECT_EQ(back.error, 0);
        EXPECT_EQ(back.header.version, 0.0);
        EXPECT_EQ(back.header.type, rf.header.type);
        EXPECT_EQ(back.header.modulation, rf.header.modulation);
        const auto four = [](double v) { return std::strtod(sformat("%.4f", v).c_str(), nullptr); };
        EXPECT_EQ(back.header.exciteWidth, four(rf.header.exciteWidth));
        EXPECT_EQ(back.header.invertWidth, four(rf.header.invertWidth));
        EXPECT_EQ(back.header.integral, four(rf.header.integral));
        EXPECT_EQ(back.header.rfFraction, four(rf.header.rfFraction));
        const ShapeSamples s = readShapeSamples(shapePath(rf.pulseName));
        EXPECT_TRUE(s.wellFormed);
        EXPECT_EQ(static_cast<int>(s.amplitude.size()), rf.numPoints);
    }
};

}  // namespace orv::test
