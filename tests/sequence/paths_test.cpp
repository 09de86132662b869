// A user directory too long for the paths a run forms under it is named at once, before anything
// of the run is written, rather than ending the run some files later with a code alone.
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "engine/calc_generic.h"
#include "engine/shapefile.h"
#include "lists/lists.h"
#include "lists/writers.h"
#include "modules/epi.h"
#include "rf/rffile.h"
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

// An excitation shape named by a path, even one that exists: the shape is not found, with the
// usual "cannot be found" texts, after a warning that names p1pat's value and the rule it
// breaks; seqfil in the same case is refused naming its rule.
TEST_F(PathsTest, AShapeNamedByAPathIsNamedWithItsRuleBeforeItIsNotFound)
{
    const std::string shape = (dirs().system() / "shapelib" / "sinc").string();
    ASSERT_TRUE(std::filesystem::exists(shape + ".RF"));
    const std::string warning = "warn_message: RF shape '" + shape +
                                "' refused: a name that holds '/', '..', a blank or a control byte";
    // orvabort 0: the building block's own message ends the run; 1: the sequence's.
    const std::string ends[] = {
        "ERROR: Can not find RF shape '" + shape + ".RF'",
        "ERROR orvspen: p1pat: the excitation shape '" + shape + ".RF' cannot be found\n"};
    for (int abortSwitch : {0, 1}) {
        SCOPED_TRACE(abortSwitch);
        install("default.par", {{"p1pat", shape.c_str()}, {"orvabort", double(abortSwitch)}});
        EXPECT_EQ(abortOf(), ends[abortSwitch]);
        const std::vector<std::string> messages = host::messages();
        ASSERT_GE(messages.size(), 2u);
        EXPECT_EQ(messages.front(), warning);
        EXPECT_EQ(messages.back(), "abort_message: " + ends[abortSwitch]);
    }
}

// A gradient the engine solves and, with its flag, writes.
GenericGradient trapezoid(const char* name, bool write)
{
    GenericGradient g;
    initGeneric(g);
    g.name = name;
    g.calcFlag = AMPLITUDE_FROM_MOMENT_DURATION;
    g.m0 = 1e-4;
    g.duration = 1e-3;
    g.writeToDiskFlag = write ? 1 : 0;
    calcGeneric(g);
    return g;
}

// A program that never set a user directory: every writer into it (the gradient shapes, the RF
// shapes and their .sim tables, the tables, the summed outputs of an event list, the sequence's
// template and chirp) refuses, naming it, before it opens anything, rather than write under the
// file-system root; the system directory is left as it was.
TEST_F(PathsTest, WithoutAUserDirectoryEveryWriterRefusesAndWritesNothing)
{
    const std::vector<std::int32_t> order = {0, 1, -1};
    const TabTable tables[] = {{.number = 1, .values = order}};
    struct Row {
        const char* what;
        std::function<void()> write;
    };
    const Row rows[] = {
        {"a gradient's shape file", [] { trapezoid("crush", true); }},
        {"writeToDisk",
         [] {
             const double samples[] = {0.5, 1.0, 0.5};
             writeToDisk(samples, 3, 0.0, 4e-6, 0, "direct");
         }},
        {"a generated RF shape",
         [] {
             RfPulse rf;
             shape_rf(rf, "p1", "ORVgauss", 2e-3, 90, 0, 0);
         }},
        {"the .sim table of a hyperbolic secant",
         [] {
             RfPulse rf;
             shape_rf(rf, "p2", "HS", 4e-3, 180, 0, 0);
         }},
        {"a table", [&] { write_tab_file("tab", tables); }},
        {"an event list's summed output",
         [] {
             GenericGradient g = trapezoid("first", false);
             GradientListNode* list = nullptr;
             start_grad_list(&list);
             add_gradient(&g, "first", READ_AXIS, START_TIME, "", 0.0, 0);
             std::string sum = "sum";
             const auto cleanup = [&list] { initGradList(&list); };
             try {
                 writeGradList(list, &sum, nullptr, nullptr, nullptr, nullptr, nullptr, 0.0,
                               getDurationOfList(list), nullptr, nullptr, nullptr, nullptr, nullptr,
                               nullptr);
             } catch (...) {
                 cleanup();
                 throw;
             }
             cleanup();
         }},
        {"the sequence", [] { pulsesequence(); }},
    };
    namespace fs = std::filesystem;
    std::vector<fs::path> before;
    for (const auto& e : fs::recursive_directory_iterator(dirs().system()))
        before.push_back(e.path());
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        install("default.par");
        host::setDirectories("", dirs().system().string());
        host::clearLog();
        EXPECT_EQ(abortMessage(r.write),
                  "ERROR orvspen: no user directory is set: host::setDirectories\n");
        // The refusal is all that is said: no file was tried.
        EXPECT_EQ(host::messages(), std::vector<std::string>{
                                        "abort_message: ERROR orvspen: no user directory is set: "
                                        "host::setDirectories\n"});
    }
    std::vector<fs::path> after;
    for (const auto& e : fs::recursive_directory_iterator(dirs().system()))
        after.push_back(e.path());
    EXPECT_EQ(after, before);
}

}  // namespace
}  // namespace orv::test
