// Tests of what writes gradient shape files: a fresh user directory for them, and reading a
// written file back independently of the library, checking its layout on the way (six header
// lines, then one "value<TAB>count" line per run).
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "support/support.h"

namespace orv::test {

struct Grd {
    std::string name;
    long points = -1;
    double resolution = 0, strength = 0;
    std::vector<long> values, counts;  // the data lines: DAC value and repeat count
    std::vector<double> samples;       // expanded, value * STRENGTH / 32767
};

inline Grd decodeGrd(const std::filesystem::path& path)
{
    Grd d;
    const std::vector<std::string> lines = splitLines(readFile(path));
    if (lines.size() < 6) {
        ADD_FAILURE() << path << ": " << lines.size() << " lines, no complete header";
        return d;
    }
    EXPECT_EQ(lines[0], "#");
    EXPECT_EQ(lines[1].rfind("# NAME:       ", 0), 0u);
    d.name = lines[1].substr(14);
    EXPECT_EQ(std::sscanf(lines[2].c_str(), "# POINTS:     %ld", &d.points), 1);
    EXPECT_EQ(std::sscanf(lines[3].c_str(), "# RESOLUTION: %lf", &d.resolution), 1);
    EXPECT_EQ(std::sscanf(lines[4].c_str(), "# STRENGTH:   %lf", &d.strength), 1);
    EXPECT_EQ(lines[5], "#:");
    for (std::size_t i = 6; i < lines.size(); ++i) {
        long v = 0, c = 0;
        char tail = 0;
        EXPECT_EQ(std::sscanf(lines[i].c_str(), "%ld\t%ld%c", &v, &c, &tail), 2) << lines[i];
        EXPECT_NE(lines[i].find('\t'), std::string::npos);
        d.values.push_back(v);
        d.counts.push_back(c);
        for (long k = 0; k < c; ++k)
            d.samples.push_back(static_cast<double>(v) * d.strength / 32767.0);
    }
    return d;
}

// Every test gets a fresh user directory; its shape files go to shapelib/.
class ShapeLibTest : public OrvTest {
protected:
    void SetUp() override
    {
        OrvTest::SetUp();
        dirs_ = std::make_unique<TempDirs>();
    }
    void TearDown() override
    {
        dirs_.reset();
        OrvTest::TearDown();
    }
    std::filesystem::path shapelib() const { return dirs_->user() / "shapelib"; }
    std::filesystem::path grd(const std::string& name) const
    {
        return shapelib() / (name + ".GRD");
    }

    std::unique_ptr<TempDirs> dirs_;
};

}  // namespace orv::test
