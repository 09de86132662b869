// Shared fixture of the chirp tests: temporary user and system directories with the wave
// library, the bundled template, the coil "volume" and its hard reference pulse; a tool
// directory with either the built generator or a fixture script standing in for it.
#pragma once

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "base/params.h"
#include "host/standin.h"
#include "sequence/chirp.h"
#include "support/host_support.h"
#include "support/support.h"

namespace orv::test {

namespace fs = std::filesystem;

// The argument vector of the log's generator run ("system" entries), the last one.
inline std::vector<std::string> generatorArgs()
{
    std::vector<std::string> args;
    for (const host::LogEntry& e : host::callLog())
        if (e.call == "system") args = e.args;
    return args;
}

// The value after `option` in an argument vector, as a number.
inline double optionValue(const std::vector<std::string>& args, const std::string& option)
{
    for (std::size_t i = 0; i + 1 < args.size(); ++i)
        if (args[i] == option) return std::strtod(args[i + 1].c_str(), nullptr);
    ADD_FAILURE() << "no option " << option;
    return 0;
}

class ChirpTest : public OrvTest {
protected:
    void SetUp() override
    {
        OrvTest::SetUp();
        dirs_ = std::make_unique<TempDirs>();
        loadHostParameters("p3 4e-5\nrof1 1e-5\nrof2 2e-5\n");
        host::setDirectories(dirs_->user().string(), dirs_->system().string());
        host::beginElement(1);
        orv::rfcoil = "volume";
        fs::create_directories(wavelib());
        const fs::path share = ORV_SHARE_DIR;
        fs::copy_file(share / "user/wavelib/decoupling/WURST180", wavelib() / "WURST180");
        fs::copy_file(share / "system/pulsecal", dirs_->system() / "pulsecal");
        fs::copy_file(share / "system/shapelib/hard.RF", dirs_->system() / "shapelib/hard.RF");
        tools_ = dirs_->root() / "tools";
        fs::create_directories(tools_);
    }
    void TearDown() override
    {
        dirs_.reset();
        OrvTest::TearDown();
    }

    fs::path wavelib() const { return dirs_->user() / "wavelib" / "decoupling"; }
    fs::path shapeFile() const { return dirs_->user() / "shapelib" / "jHAXOchirp180.RF"; }
    const TempDirs& dirs() const { return *dirs_; }

    // The built generator, where the tests are told the build tree is.
    void useBuiltGenerator()
    {
        const char* bin = std::getenv("ORV_BIN_DIR");
        const fs::path dir = fs::path(bin && *bin ? bin : ORV_BINARY_DIR) / "generator";
        ASSERT_TRUE(fs::exists(dir / "Rudo")) << "the generator is not built in " << dir;
        host::setToolDirectory(dir.string());
    }
    // A shell script standing in for the generator: it keeps its arguments after the program
    // name (one a line) in "<userdir>/rudo.args", then runs `body`.
    void useFixtureGenerator(const std::string& body)
    {
        writeFile(tools_ / "Rudo",
                  "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$ORV_USERDIR/rudo.args\"\n" + body + "\n");
        ::chmod((tools_ / "Rudo").c_str(), 0755);
        host::setToolDirectory(tools_.string());
    }
    // A script body that writes a shape file holding the given record lines and exits 0.
    static std::string writesRecord(const std::string& recordLines)
    {
        return "cat > \"$ORV_USERDIR/shapelib/jHAXOchirp180.RF\" <<'EOF'\n"
               "# TYPE inversion\n# MODULATION adiabatic\n# EXCITEWIDTH 1\n# INVERTWIDTH 1\n"
               "# INTEGRAL 0.8\n# Generated shape record:\n" +
               recordLines + "# ***\n 0.0 1023.0 1.0\nEOF\n";
    }
    fs::path tools_;

private:
    std::unique_ptr<TempDirs> dirs_;
};

}  // namespace orv::test
