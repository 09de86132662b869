// The RF pulse record: constructor and dumps.
#include <string>

#include "rf_test.h"

namespace orv::test {
namespace {

class RfPulseTest : public RfTest {};

TEST_F(RfPulseTest, FreshRecordDump)
{
    host::setParameter("rof1", 2e-6);
    host::setParameter("rof2", 4e-6);
    host::beginElement(1);
    RfPulse rf;
    initRf(rf);
    displayRf(rf);
    displayRfHeader(rf.header);
    const std::string text = output().text();
    expectGolden(std::filesystem::path(ORV_GOLDEN_DIR) / "fresh_record.txt", text);
    // The degree sign is the single Latin-1 byte.
    EXPECT_NE(text.find("90.000000\t[\xB0]\n"), std::string::npos);
}

// A shorter check of the same split: stem, lobes, cutoff, both parameter names, shapeFile,
// generatorType and pars survive initRf, while header.type, flip, error and pulseName are reset.
TEST_F(RfPulseTest, ConstructorKeepsWhatItDoesNotOwn)
{
    // initRf copies this level into rf.display, checked below.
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
    // A nonzero error and a flip of 10 let the checks below show that initRf resets them to 0 and
    // 90.
    rf.error = 23;
    initRf(rf);
    EXPECT_EQ(rf.stem, "pfsat");
    EXPECT_EQ(rf.lobes, 5);
    EXPECT_EQ(rf.cutoff, 1.5);
    EXPECT_EQ(rf.coarseParamName, "tpwr");
    EXPECT_EQ(rf.fineParamName, "tpwrf");
    EXPECT_EQ(rf.shapeFile, "ORVgauss_pfsat");
    EXPECT_EQ(rf.generatorType, RF_GAUSS);
    EXPECT_EQ(rf.pars[3], 7);
    // The header type is emptied while rfFraction becomes 0.5.
    EXPECT_EQ(rf.header.type, "");
    EXPECT_EQ(rf.header.rfFraction, 0.5);
    EXPECT_EQ(rf.flip, 90);
    EXPECT_EQ(rf.error, 0);
    EXPECT_EQ(rf.display, 3);
    EXPECT_EQ(rf.pulseName, "sinc");
    // rof1 is taken at construction, not at use.
    EXPECT_EQ(rf.rof1, 2e-6);
    // rof1 stays at 2e-6 after the host's value changes and a new element begins.
    host::setParameter("rof1", 9e-6);
    host::beginElement(1);
    EXPECT_EQ(rf.rof1, 2e-6);
}

}  // namespace
}  // namespace orv::test
