// Formatting into strings and joining sampled segments.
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
