// The RF shapes shipped in the default system directory: their headers against their own
// samples, by an independent Bloch simulation of each shape's slice profile.
#include <cmath>
#include <filesystem>
#include <string>

#include "gen_fixture.h"

namespace orv::test {
namespace {

// A shape's header against its samples: the integral (the header's digits and the sampling),
// the widths from a simulated profile (relative, the profile's frequency step).
constexpr double kIntegral = 5e-4;
constexpr double kProfile = 1e-3;

class SystemShapeTest : public GenTest {};

// Magnetisation after the shape, played over a duration of 1 s at the field that turns the
// on-resonance spins by `flip` (rad), for spins `offset` Hz off resonance.
Vec3 profileAt(const ShapeSamples& s, double flip, double offset)
{
    const std::size_t n = s.amplitude.size();
    double area = 0;  // signed mean amplitude, as a fraction of 1023
    for (std::size_t i = 0; i < n; ++i)
        area += s.amplitude[i] * std::cos(s.phase[i] * pi / 180.0) / 1023.0;
    area /= static_cast<double>(n);
    const double b1 = flip / area, dt = 1.0 / static_cast<double>(n), w = 2 * pi * offset;
    Vec3 m;
    for (std::size_t i = 0; i < n; ++i) {
        const double u = b1 * s.amplitude[i] / 1023.0, ph = s.phase[i] * pi / 180.0;
        const double bx = u * std::cos(ph), by = u * std::sin(ph), bz = w;
        const double e = std::sqrt(bx * bx + by * by + bz * bz);
        if (e == 0) continue;
        const double nx = bx / e, ny = by / e, nz = bz / e, c = std::cos(e * dt),
                     sn = std::sin(e * dt);
        const double dot = nx * m.x + ny * m.y + nz * m.z;
        // Rodrigues: the magnetisation turns by -e dt about the field.
        const double cx = ny * m.z - nz * m.y, cy = nz * m.x - nx * m.z, cz = nx * m.y - ny * m.x;
        m = Vec3{m.x * c + cx * sn + nx * dot * (1 - c), m.y * c + cy * sn + ny * dot * (1 - c),
                 m.z * c + cz * sn + nz * dot * (1 - c)};
    }
    return m;
}

// Full width at half maximum (Hz, for the 1 s pulse: the time-bandwidth product) of the
// transverse magnetisation after a 90-degree pulse, or of the inverted fraction after 180.
double profileWidth(const ShapeSamples& s, bool inversion)
{
    const double flip = inversion ? pi : pi / 2;
    const auto level = [&](double offset) {
        const Vec3 m = profileAt(s, flip, offset);
        return inversion ? (1 - m.z) / 2 : std::hypot(m.x, m.y);
    };
    const double half = level(0) / 2;
    double lo = 0, hi = 50;
    for (int i = 0; i < 60; ++i) {
        const double mid = (lo + hi) / 2;
        (level(mid) > half ? lo : hi) = mid;
    }
    return 2 * lo;
}

TEST_F(SystemShapeTest, HeadersDescribeTheirSamples)
{
    for (const char* shape : {"hard", "sinc", "gauss"}) {
        SCOPED_TRACE(shape);
        const std::filesystem::path file = std::filesystem::path(ORV_SHARE_DIR) / "system" /
                                           "shapelib" / (std::string(shape) + ".RF");
        std::filesystem::copy_file(file, systemShapes() / file.filename());
        const RfPulse rf = readBack(shape);
        ASSERT_EQ(rf.error, 0);
        EXPECT_EQ(rf.header.modulation, "amplitude");
        EXPECT_EQ(rf.header.rfFraction, 0.5);
        const ShapeSamples s = readShapeSamples(file);
        ASSERT_TRUE(s.wellFormed);
        ASSERT_FALSE(s.amplitude.empty());
        double peak = 0, mean = 0;
        for (std::size_t i = 0; i < s.amplitude.size(); ++i) {
            peak = std::max(peak, s.amplitude[i]);
            mean += s.amplitude[i] * std::cos(s.phase[i] * pi / 180.0) / 1023.0;
        }
        mean /= static_cast<double>(s.amplitude.size());
        EXPECT_LE(peak, 1023.0);
        EXPECT_GT(peak, 1000.0);
        EXPECT_NEAR(rf.header.integral, mean, kIntegral);
        EXPECT_NEAR(rf.header.exciteWidth, profileWidth(s, false),
                    kProfile * rf.header.exciteWidth);
        EXPECT_NEAR(rf.header.invertWidth, profileWidth(s, true), kProfile * rf.header.invertWidth);
        // The keyword STEPS counts the sample lines.
        bool steps = false;
        for (const std::string& line : s.header)
            if (line.rfind("# STEPS", 0) == 0) {
                steps = true;
                EXPECT_EQ(std::stoul(line.substr(7)), s.amplitude.size());
            }
        EXPECT_TRUE(steps);
    }
}

}  // namespace
}  // namespace orv::test
