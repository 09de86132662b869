// A user directory too long for the paths a run forms under it is named at once, before anything
// of the run is written, rather than ending the run some files later with a code alone.
#include <filesystem>
#include <string>

#include "sequence_fixture.h"

namespace orv::test {
namespace {

namespace fs = std::filesystem;

class PathsTest : public SequenceTest {};

TEST_F(PathsTest, AUserDirectoryWithoutRoomForTheRunsPathsIsNamedBeforeAnythingIsWritten)
{
    // "/wavelib/decoupling/WURST180tmp" is 31 characters: a directory of 224 leaves a path of
    // 255, one of 225 a path of 256.
    for (const std::size_t length : {std::size_t{224}, std::size_t{225}, std::size_t{240}}) {
        SCOPED_TRACE(length);
        const std::string prefix = dirs().root().string() + "/";
        const fs::path user = prefix + std::string(length - prefix.size(), 'u');
        fs::create_directories(user / "shapelib");
        fs::create_directories(user / "tablib");
        fs::copy(dirs().user() / "wavelib", user / "wavelib", fs::copy_options::recursive);
        host::setDirectories(user.string(), dirs().system().string());
        install("default.par");
        const std::string message = abortOf();
        if (length == 224) {
            EXPECT_EQ(message, "(no abort)");
        } else {
            // The first path that does not fit: the copy's at 225, the template's own at 240.
            EXPECT_EQ(message,
                      "ERROR orvspen: Chirp template path is longer than 255 characters: " +
                          user.string() + "/wavelib/decoupling/WURST180" +
                          (length == 225 ? "tmp" : "") + "\n");
            EXPECT_TRUE(fs::is_empty(user / "shapelib"));
            EXPECT_TRUE(fs::is_empty(user / "tablib"));
            EXPECT_FALSE(fs::exists(user / "wavelib/decoupling/WURST180tmp"));
        }
    }
}

}  // namespace
}  // namespace orv::test
