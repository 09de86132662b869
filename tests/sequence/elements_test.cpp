// Every element of an arrayed run plays what a run of that element's values alone plays: the
// same statements, display and timing records, and shape files of the same bytes, whatever the
// gate of the building blocks decided to keep.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "base/gate.h"
#include "sequence_fixture.h"

namespace orv::test {
namespace {

namespace fs = std::filesystem;

// The records of the frame's array reads of an arrayed tr or nt, which the display and timing
// builds' first element makes and a run of its values alone does not (host/README.md): nothing
// that plays.
bool arrayRead(const std::string& entry)
{
    return entry.rfind("12 S_getarray ", 0) == 0 || entry == "ZEVtimer(12, 0, 0, 0)";
}

// The first difference of two streams, with its place, rather than both streams whole; the
// arrayed stream's leading array reads left out.
void expectSameStream(const std::vector<std::string>& arrayedStream,
                      const std::vector<std::string>& alone)
{
    std::size_t from = 0;
    while (arrayedStream.size() - from > alone.size() && arrayRead(arrayedStream[from])) ++from;
    const std::vector<std::string> arrayed(arrayedStream.begin() + static_cast<long>(from),
                                           arrayedStream.end());
    const std::size_t n = std::min(arrayed.size(), alone.size());
    for (std::size_t i = 0; i < n; ++i) {
        if (arrayed[i] != alone[i]) {
            ADD_FAILURE() << "entry " << i << ": arrayed " << arrayed[i] << "\nalone   "
                          << alone[i];
            return;
        }
    }
    EXPECT_EQ(arrayed.size(), alone.size());
}

struct ArrayCase {
    std::string what;
    std::string set;
    std::vector<Change> changes;  // the arrayed values, then "array"
    std::vector<std::string> arrayed;
};

class ElementsTest : public SequenceTest {
protected:
    // The last run's stream, each shape name replaced by the bytes of the file it names as the
    // run left it (so that a name's number does not count, and its waveform does); the
    // experiment time, which counts every element, left out.
    std::vector<std::string> played() const
    {
        std::map<std::string, std::string> files;
        for (const auto& f : fs::directory_iterator(dirs().user() / "shapelib")) {
            const std::string ext = f.path().extension().string();
            if (!f.is_regular_file() || (ext != ".GRD" && ext != ".RF")) continue;
            // A gradient file names itself: the name's line is the one that may differ.
            std::string bytes;
            for (const std::string& line : splitLines(readFile(f.path())))
                if (line.rfind("# NAME:", 0) != 0) bytes += line + "\n";
            files[f.path().stem().string()] =
                "<" + ext + " " + std::to_string(std::hash<std::string>{}(bytes)) + ">";
        }
        std::vector<std::string> out;
        for (const host::LogEntry* e : stream()) {
            if (e->call == "g_setExpTime") continue;
            std::string line, word;
            const auto flush = [&] {
                const auto it = files.find(word);
                line += it == files.end() ? word : it->second;
                word.clear();
            };
            for (char c : e->text) {
                if (std::isalnum(static_cast<unsigned char>(c)) || c == '_') {
                    word += c;
                } else {
                    flush();
                    line += c;
                }
            }
            flush();
            out.push_back(line);
        }
        return out;
    }

    // Each element of `c`'s array, run in turn in each build, plays what a run of its values
    // alone plays.
    void expectEveryElementPlaysItsValuesAlone(const ArrayCase& c)
    {
        for (Build build : {Build::Acquisition, Build::Display, Build::Timing}) {
            SCOPED_TRACE(testing::Message() << c.what << ", build " << static_cast<int>(build));
            restart();
            install(c.set, c.changes);
            const int n = host::arrayElements();
            ASSERT_GT(n, 1);
            // Each element's values, as a set without an array gives them.
            std::vector<std::vector<Change>> alone(static_cast<std::size_t>(n), c.changes);
            for (int ix = 1; ix <= n; ++ix) {
                auto& values = alone[static_cast<std::size_t>(ix - 1)];
                values.emplace_back("array", "");
                for (const std::string& name : c.arrayed) {
                    const host::Parameter* p = host::parameterSet().find(name);
                    values.emplace_back(name, p->reals[host::parameterSet().valueIndex(name, ix)]);
                }
            }
            std::vector<std::vector<std::string>> arrayed;
            for (int ix = 1; ix <= n; ++ix) {
                SCOPED_TRACE(ix);
                ASSERT_EQ(abortOf(build, ix), "(no abort)");
                arrayed.push_back(played());
            }
            for (int ix = 1; ix <= n; ++ix) {
                SCOPED_TRACE(ix);
                restart();
                install(c.set, alone[static_cast<std::size_t>(ix - 1)]);
                ASSERT_EQ(abortOf(build, 1), "(no abort)");
                expectSameStream(arrayed[static_cast<std::size_t>(ix - 1)], played());
            }
        }
    }

    // The parameters the sequence declares its blocks never read, as its run declares them.
    std::vector<std::string> declared()
    {
        install("default.par");
        run();
        return declaredUnreadByBlocks();
    }

    // Every parameter the sequence declares unread arrayed alone over two values, and te with
    // tr, on `set`: the sequence's own timing at values that play (its minima off), twice the
    // set's value of any other. A declared parameter that a block's values come from (the
    // crushers' tcrush) ends the run or plays the first element's records.
    void expectDeclaredArraysPlayTheirValuesAlone(const std::string& set)
    {
        std::vector<ArrayCase> cases;
        const auto own = [](const std::string& name) -> std::vector<Change> {
            if (name == "te") return {{"te", {0.06, 0.08}}, {"minte", "n"}};
            if (name == "tr") return {{"tr", {2.0, 3.0}}, {"mintr", "n"}};
            if (name == "nt") return {{"nt", {1.0, 2.0}}};
            return {};
        };
        for (const std::string& name : declared()) {
            std::vector<Change> changes = own(name);
            if (changes.empty()) {
                install(set);
                const host::Parameter* p = host::parameterSet().find(name);
                const double v = p && !p->reals.empty() ? p->reals[0] : 0.0;
                changes.emplace_back(name, std::vector<double>{v, v != 0 ? 2 * v : 1.0});
            }
            changes.emplace_back("array", name.c_str());
            cases.push_back({name + " arrayed", set, changes, {name}});
        }
        std::vector<Change> both = own("te");
        for (const Change& c : own("tr")) both.push_back(c);
        both.emplace_back("array", "(te,tr)");
        cases.push_back({"te and tr arrayed together", set, both, {"te", "tr"}});
        // The set's own array, as it is bundled.
        install(set);
        const host::Parameter* array = host::parameterSet().find("array");
        if (array && !array->texts.empty() && !array->texts[0].empty())
            cases.push_back({"as bundled", set, {}, {array->texts[0]}});
        for (const ArrayCase& c : cases) expectEveryElementPlaysItsValuesAlone(c);
    }
};

TEST_F(ElementsTest, EveryElementPlaysWhatItsValuesAlonePlay)
{
    const ArrayCase cases[] = {
        {"flip angle", "default.par", {{"flip1", {90.0, 45.0}}, {"array", "flip1"}}, {"flip1"}},
        {"three diffusion directions",
         "diffusion.par",
         {{"dro", {1.0, 0.0, 0.0}},
          {"dpe", {0.0, 1.0, 0.0}},
          {"dsl", {0.0, 0.0, 1.0}},
          {"array", "(dro,dpe,dsl)"}},
         {"dro", "dpe", "dsl"}},
        {"slice thickness and field of view",
         "default.par",
         {{"thk", {2.0, 3.0}}, {"lro", {3.0, 4.0}}, {"array", "thk,lro"}},
         {"thk", "lro"}},
        {"b-values from 0",
         "diffusion.par",
         {{"gdiff", {0.0, 5.0, 10.0}}, {"array", "gdiff"}},
         {"gdiff"}},
        // Each element places its slice at its own position, as a run of it alone does.
        {"slice positions",
         "default.par",
         {{"pss", {-0.6, -0.2, 0.3, 0.7}}, {"array", "pss"}},
         {"pss"}},
        {"slice positions, orvarray 1",
         "default.par",
         {{"pss", {-0.6, -0.2, 0.3, 0.7}}, {"orvarray", 1.0}, {"array", "pss"}},
         {"pss"}},
        // The sequence's own timing: the later elements keep the records.
        {"echo time",
         "default.par",
         {{"te", {0.06, 0.08}}, {"minte", "n"}, {"array", "te"}},
         {"te"}},
    };
    for (const ArrayCase& c : cases) expectEveryElementPlaysItsValuesAlone(c);
}

// The sequence's own timing, which it declares its blocks never read, so that the later elements
// of an array of it keep the records: on each bundled set, each element plays its values alone.
TEST_F(ElementsTest, TheDeclaredParametersArrayedPlayTheirValuesAloneOnTheDefaultSet)
{
    expectDeclaredArraysPlayTheirValuesAlone("default.par");
}
TEST_F(ElementsTest, TheDeclaredParametersArrayedPlayTheirValuesAloneOnTheDiffusionSet)
{
    expectDeclaredArraysPlayTheirValuesAlone("diffusion.par");
}
TEST_F(ElementsTest, TheDeclaredParametersArrayedPlayTheirValuesAloneOnTheArrayedSet)
{
    expectDeclaredArraysPlayTheirValuesAlone("arrayed.par");
}

}  // namespace
}  // namespace orv::test
