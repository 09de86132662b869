// Every element of an arrayed run plays what a run of that element's values alone plays: the
// same statements, display and timing records, and shape files of the same bytes, whatever the
// building blocks' first-element gate decided to reuse.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "sequence_fixture.h"

namespace orv::test {
namespace {

namespace fs = std::filesystem;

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
};

// The first difference of two streams, with its place, rather than both streams whole.
void expectSameStream(const std::vector<std::string>& arrayed,
                      const std::vector<std::string>& alone)
{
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
    const char* what;
    const char* set;
    std::vector<Change> changes;  // the arrayed values, then "array"
    std::vector<const char*> arrayed;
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
        // The sequence's own timing: the later elements reuse the records.
        {"echo time",
         "default.par",
         {{"te", {0.06, 0.08}}, {"minte", "n"}, {"array", "te"}},
         {"te"}},
        // A module switched off keeps its time from the element before: the sequence's TR
        // counts it only while the switch is on.
        {"fat saturation on, then off",
         "default.par",
         {{"fsat", {"y", "n"}}, {"array", "fsat"}},
         {"fsat"}},
        {"fat saturation off, then on",
         "default.par",
         {{"fsat", {"n", "y"}}, {"array", "fsat"}},
         {"fsat"}},
        {"water suppression on, then off",
         "default.par",
         {{"ws", {"y", "n"}}, {"array", "ws"}},
         {"ws"}},
        {"fat saturation on, then off, at a fixed tr",
         "default.par",
         {{"mintr", "n"}, {"tr", 2.0}, {"fsat", {"y", "n"}}, {"array", "fsat"}},
         {"fsat"}},
    };
    for (const ArrayCase& c : cases) {
        for (Build build : {Build::Acquisition, Build::Display, Build::Timing}) {
            SCOPED_TRACE(testing::Message() << c.what << ", build " << static_cast<int>(build));
            restart();
            install(c.set, c.changes);
            const int n = host::arrayElements();
            // Each element's values, as a set without an array gives them.
            std::vector<std::vector<Change>> alone(static_cast<std::size_t>(n), c.changes);
            for (int ix = 1; ix <= n; ++ix) {
                auto& values = alone[static_cast<std::size_t>(ix - 1)];
                values.emplace_back("array", "");
                for (const char* name : c.arrayed) {
                    const host::Parameter* p = host::parameterSet().find(name);
                    const std::size_t i = host::parameterSet().valueIndex(name, ix);
                    if (p->isText)
                        values.emplace_back(name, p->texts[i].c_str());
                    else
                        values.emplace_back(name, p->reals[i]);
                }
            }
            // The stream, and the TR the element budgets (with mintr the filler plays none of a
            // wrong minimum, so the written-back tr says it).
            std::vector<std::vector<std::string>> arrayed;
            std::vector<double> tr;
            for (int ix = 1; ix <= n; ++ix) {
                run(build, ix);
                arrayed.push_back(played());
                tr.push_back(host::tr);
            }
            for (int ix = 1; ix <= n; ++ix) {
                SCOPED_TRACE(ix);
                restart();
                install(c.set, alone[static_cast<std::size_t>(ix - 1)]);
                run(build, 1);
                expectSameStream(arrayed[static_cast<std::size_t>(ix - 1)], played());
                EXPECT_EQ(tr[static_cast<std::size_t>(ix - 1)], host::tr);
            }
        }
    }
}

}  // namespace
}  // namespace orv::test
