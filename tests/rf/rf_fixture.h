// Shared fixture of the RF tests: a reset host and library, temporary user and system
// directories, a parameter set on array element 1 and the coil "volume".
#pragma once

#include <filesystem>
#include <iomanip>
#include <ostream>
#include <string>

#include "base/params.h"
#include "base/state.h"
#include "host/standin.h"
#include "rf/rf.h"
#include "support/support.h"

namespace orv {

// Failure messages that show a header's fields.
inline void PrintTo(const RfHeader& h, std::ostream* os)
{
    *os << std::setprecision(17) << "{exciteWidth " << h.exciteWidth << ", integral " << h.integral
        << ", invertWidth " << h.invertWidth << ", modulation \"" << h.modulation
        << "\", rfFraction " << h.rfFraction << ", type \"" << h.type << "\", version " << h.version
        << "}";
}

}  // namespace orv

namespace orv::test {

class RfTest : public OrvTest {
protected:
    void SetUp() override
    {
        OrvTest::SetUp();
        dirs_ = std::make_unique<TempDirs>();
        host::loadParameterSet(host::ParameterSet::parseText("tpwr 40\ntpwrf 2000\n"));
        host::setDirectories(dirs_->user().string(), dirs_->system().string());
        host::beginElement(1);
        orv::rfcoil = "volume";
    }
    void TearDown() override
    {
        dirs_.reset();
        OrvTest::TearDown();
    }

    std::filesystem::path userShapes() const { return dirs_->user() / "shapelib"; }
    std::filesystem::path systemShapes() const { return dirs_->system() / "shapelib"; }
    // Copies tests/fixtures/rf/<name>.RF into a shape library, under `as` when given.
    void installShape(const std::string& name, bool user = true, const std::string& as = "")
    {
        std::filesystem::copy_file(
            std::filesystem::path(ORV_TEST_FIXTURES) / "rf" / (name + ".RF"),
            (user ? userShapes() : systemShapes()) / ((as.empty() ? name : as) + ".RF"),
            std::filesystem::copy_options::overwrite_existing);
    }
    const TempDirs& dirs() const { return *dirs_; }

private:
    std::unique_ptr<TempDirs> dirs_;
};

}  // namespace orv::test
