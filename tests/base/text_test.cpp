// Formatting into strings, values as refusals quote them, and joining sampled segments.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "base/samples.h"
#include "base/text.h"
#include "support/support.h"

namespace {

class Text : public orv::test::OrvTest {};

// The formatter builds short texts in a buffer of its own and longer ones in the string: both
// give the whole text, at the buffer's edge too.
TEST_F(Text, FormattedTextsOfEveryLengthComeWhole)
{
    for (const std::size_t n : {0u, 1u, 254u, 255u, 256u, 257u, 5000u}) {
        const std::string piece(n, 'p');
        EXPECT_EQ(orv::sformat("%s", piece.c_str()), piece) << n;
        EXPECT_EQ(orv::sformat("<%s|%d|%.3f>", piece.c_str(), -7, 0.5), "<" + piece + "|-7|0.500>")
            << n;
        std::string out = "head:";
        orv::appendf(out, "%s%c", piece.c_str(), '!');
        orv::appendf(out, "%05d", 42);
        EXPECT_EQ(out, "head:" + piece + "!00042") << n;
    }
}

// The shape files' fast "%11.1f" against printf itself: values on and beside the halves of a
// tenth (where rounding the scaled value once would go astray), exact halves (to even), signs and
// zeros, the fallback beyond whole tenths, and a dense sweep over a shape's amplitude range.
TEST_F(Text, FixedOneDecimalPrintsAsPrintf)
{
    std::vector<double> values = {0.0,    -0.0,   0.04,     -0.04,     0.05,  0.15,     0.25,
                                  0.35,   0.45,   0.75,     2.25,      -0.25, -0.05,    1022.75,
                                  1023.0, 359.95, 359.999,  358.05,    1e13,  -9.99e13, 1e14,
                                  -1e16,  1e300,  INFINITY, -INFINITY, NAN};
    for (int k = -20000; k <= 20000; ++k) {
        const double half = (k + 0.5) / 10;
        values.insert(values.end(), {half, std::nextafter(half, 1e9), std::nextafter(half, -1e9)});
    }
    std::mt19937_64 random(7);
    std::uniform_real_distribution<double> amplitude(-1023.0, 1023.0);
    for (int i = 0; i < 100000; ++i) values.push_back(amplitude(random));
    for (const double v : values)
        for (const int width : {0, 11}) {
            std::string fast = "<";
            orv::appendFixed1(fast, v, width);
            EXPECT_EQ(fast, orv::sformat("<%*.1f", width, v)) << v;
        }
}

// A refusal's value: as "%g" prints it when that reads back as the value, else with the fewest
// digits that do. Every finite value reads back; a shorter text never does.
TEST_F(Text, ValuesAsGivenReadBackWithTheFewestDigits)
{
    struct Case {
        double value;
        const char* text;
    };
    for (const Case& c :
         {Case{0, "0"}, Case{-1.5, "-1.5"}, Case{1e-12, "1e-12"}, Case{1e300, "1e+300"},
          Case{65536, "65536"}, Case{0.010000001, "0.010000001"},
          Case{-0.010000001, "-0.010000001"}, Case{99999.99, "99999.99"},
          Case{256.00000001, "256.00000001"}, Case{2147483648.0, "2147483648"},
          Case{4.000004, "4.000004"}, Case{1.0 / 3, "0.3333333333333333"},
          Case{0.1 + 0.2, "0.30000000000000004"}, Case{5e-324, "4.94066e-324"},
          Case{INFINITY, "inf"}, Case{-INFINITY, "-inf"}, Case{NAN, "nan"}})
        EXPECT_EQ(orv::asGiven(c.value), c.text) << c.text;

    std::mt19937_64 random(11);
    std::uniform_int_distribution<std::uint64_t> bits;
    for (int i = 0; i < 20000; ++i) {
        double v = 0;
        const std::uint64_t b = bits(random);
        std::memcpy(&v, &b, sizeof v);
        if (!std::isfinite(v)) continue;
        const std::string text = orv::asGiven(v);
        EXPECT_EQ(std::strtod(text.c_str(), nullptr), v) << text;
        const std::string g = orv::sformat("%g", v);
        if (std::strtod(g.c_str(), nullptr) == v) {
            EXPECT_EQ(text, g);
            continue;
        }
        for (int digits = 1; digits < 17; ++digits) {
            const std::string shorter = orv::sformat("%.*g", digits, v);
            if (shorter.size() < text.size()) {
                EXPECT_NE(std::strtod(shorter.c_str(), nullptr), v) << shorter << " for " << text;
            }
        }
    }
}

TEST_F(Text, JoinedSamplesKeepTheOrderAndEverySample)
{
    const std::vector<double> rampUp{0.0, 0.5, 1.0};
    const std::vector<double> none;
    const std::vector<double> plateau(1000, 1.0);
    const std::vector<double> rampDown{0.5, 0.0};
    const std::vector<double> joined = orv::joinSamples({rampUp, none, plateau, rampDown});
    ASSERT_EQ(joined.size(), rampUp.size() + plateau.size() + rampDown.size());
    EXPECT_EQ(std::vector<double>(joined.begin(), joined.begin() + 3), rampUp);
    EXPECT_EQ(std::vector<double>(joined.begin() + 3, joined.end() - 2), plateau);
    EXPECT_EQ(std::vector<double>(joined.end() - 2, joined.end()), rampDown);
    EXPECT_TRUE(orv::joinSamples({}).empty());

    // Appending keeps what the array held; a part of a span joins as given.
    std::vector<double> out{-1.0};
    const std::span<const double> pieces[] = {std::span<const double>(rampUp).subspan(1), rampDown};
    orv::appendSamples(out, pieces);
    EXPECT_EQ(out, (std::vector<double>{-1.0, 0.5, 1.0, 0.5, 0.0}));
}

}  // namespace
