// The RF pulse record: constructor and dumps.
#include <string>
#include <vector>

#include "rf_fixture.h"

namespace orv::test {
namespace {

// Adds nothing to RfTest; both tests below run in its fixture.
class RfPulseTest : public RfTest {};

TEST_F(RfPulseTest, FreshRecordDump)
{
    // Both offsets are set before the element begins and before the record exists, so the record
    // built next can take them from the host.
    host::setParameter("rof1", 2e-6);
    host::setParameter("rof2", 4e-6);
    host::beginElement(1);
    RfPulse rf;
    initRf(rf);
    // Dumps the record and then its header into the captured output, in that order, which the
    // golden file fixes.
    displayRf(rf);
    displayRfHeader(rf.header);
    const std::string text = output().text();
    // A change to any field's default or to the dump format shows up as a difference from
    // fresh_record.txt.
    expectGolden(std::filesystem::path(ORV_GOLDEN_DIR) / "fresh_record.txt", text);
    // The degree sign is the single Latin-1 byte.
    EXPECT_NE(text.find("90.000000\t[\xB0]\n"), std::string::npos);
}

TEST_F(RfPulseTest, ConstructorKeepsWhatItDoesNotOwn)
{
    // initRf must copy this display level into rf.display, as checked below.
    orvdisplay = 3;
    host::setParameter("rof1", 2e-6);
    host::beginElement(1);
    RfPulse rf;
    rf.stem = "pfsat";
    rf.lobes = 5;
    rf.cutoff = 1.5;
    rf.coarseParamName = "tpwr";
    rf.fineParamName = "tpwrf";
    rf.shapeFile = "ORVgauss_pfsat";
    rf.generatorType = RF_GAUSS;
    rf.pars[3] = 7;
    rf.header.type = "selective";
    rf.flip = 10;
    // Each field set above differs from what initRf would give, so each expectation below tells a
    // kept field from a reset one.
    rf.error = 23;
    // The rest of the fields it keeps, and of those it stores.
    rf.resolution = 1.4e-6;
    rf.rfcoil = "head";
    rf.numPoints = 3;
    rf.amplitude = {1, 2, 3};
    rf.frequency = {4, 5, 6};
    rf.phase = {7, 8, 9};
    rf.numPars = 6;
    rf.hsMu = 4.5;
    rf.hsBeta = 800;
    rf.bandwidth = 1200;
    rf.flipMult = -2;
    rf.powerCoarse = 36;
    rf.powerFine = 4076;
    rf.rfDuration = 2e-3;
    rf.rof2 = 7e-6;
    rf.sar = 1.5;
    rf.header.exciteWidth = 4.1;
    rf.header.invertWidth = 2.6;
    rf.header.integral = 0.23;
    rf.header.modulation = "amplitude";
    rf.header.version = 2;
    rf.header.rfFraction = 0.4;
    initRf(rf);
    EXPECT_EQ(rf.resolution, 1.4e-6);
    EXPECT_EQ(rf.rfcoil, "head");
    EXPECT_EQ(rf.numPoints, 3);
    EXPECT_EQ(rf.amplitude, (std::vector<double>{1, 2, 3}));
    EXPECT_EQ(rf.frequency, (std::vector<double>{4, 5, 6}));
    EXPECT_EQ(rf.phase, (std::vector<double>{7, 8, 9}));
    EXPECT_EQ(rf.numPars, 6);
    EXPECT_EQ(rf.hsMu, 4.5);
    EXPECT_EQ(rf.hsBeta, 800);
    // The bandwidth is zeroed, as are the power settings, duration, sar and the header's widths,
    // integral and version, while the samples and their count survive.
    EXPECT_EQ(rf.bandwidth, 0);
    // flipMult goes back to 1, not 0.
    EXPECT_EQ(rf.flipMult, 1);
    EXPECT_EQ(rf.powerCoarse, 0);
    EXPECT_EQ(rf.powerFine, 0);
    EXPECT_EQ(rf.rfDuration, 0);
    EXPECT_EQ(rf.rof2, 0);  // the host's rof2 (not set)
    EXPECT_EQ(rf.sar, 0);
    EXPECT_EQ(rf.header.exciteWidth, 0);
    EXPECT_EQ(rf.header.invertWidth, 0);
    EXPECT_EQ(rf.header.integral, 0);
    EXPECT_EQ(rf.header.modulation, "");
    EXPECT_EQ(rf.header.version, 0);
    EXPECT_EQ(rf.stem, "pfsat");
    EXPECT_EQ(rf.lobes, 5);
    EXPECT_EQ(rf.cutoff, 1.5);
    EXPECT_EQ(rf.coarseParamName, "tpwr");
    EXPECT_EQ(rf.fineParamName, "tpwrf");
    EXPECT_EQ(rf.shapeFile, "ORVgauss_pfsat");
    EXPECT_EQ(rf.generatorType, RF_GAUSS);
    EXPECT_EQ(rf.pars[3], 7);
    EXPECT_EQ(rf.header.type, "");
    // The header type is emptied, but rfFraction becomes 0.5 rather than zero.
    EXPECT_EQ(rf.header.rfFraction, 0.5);
    EXPECT_EQ(rf.flip, 90);
    EXPECT_EQ(rf.error, 0);
    EXPECT_EQ(rf.display, 3);
    // pulseName defaults to sinc even though the kept generatorType is RF_GAUSS and the kept
    // shapeFile names a gauss shape.
    EXPECT_EQ(rf.pulseName, "sinc");
    // rof1 is taken at construction, not at use.
    EXPECT_EQ(rf.rof1, 2e-6);
    // A new host value and a new element leave the record's rof1 at 2e-6.
    host::setParameter("rof1", 9e-6);
    host::beginElement(1);
    EXPECT_EQ(rf.rof1, 2e-6);
}

}  // namespace
}  // namespace orv::test
