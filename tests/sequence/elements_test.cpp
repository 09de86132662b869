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
#include <variant>
#include <vector>

#include "base/gate.h"
#include "base/text.h"
#include "sequence_fixture.h"
#include "stream_clock.h"
#include "support/tolerances.h"

namespace orv::test {
namespace {

namespace fs = std::filesystem;

struct ArrayCase;

class ElementsTest : public SequenceTest {
protected:
    void expectEveryElementAlone(const std::vector<ArrayCase>& cases);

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
    void expectDeclaredArraysPlayTheirValuesAlone(const std::string& set);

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
    std::string what;
    std::string set;
    std::vector<Change> changes;  // the arrayed values, then "array"
    std::vector<std::string> arrayed;
};

// Arrays that mix a parameter the blocks read (flip1, pss, gdiff, Rvalue) with one they do not
// (tr, te, Tf: the sequence's own timing), in either order of variation, with orvarray 0 and 1.
std::vector<ArrayCase> mixedArrays()
{
    const ArrayCase mixed[] = {
        {"(flip1,pss),tr",
         "default.par",
         {{"flip1", {90.0, 45.0}},
          {"pss", {-0.3, 0.3}},
          {"tr", {0.1, 0.2}},
          {"mintr", "n"},
          {"array", "(flip1,pss),tr"}},
         {"flip1", "pss", "tr"}},
        {"tr,(flip1,pss)",
         "default.par",
         {{"flip1", {90.0, 45.0}},
          {"pss", {-0.3, 0.3}},
          {"tr", {0.1, 0.2}},
          {"mintr", "n"},
          {"array", "tr,(flip1,pss)"}},
         {"flip1", "pss", "tr"}},
        {"pss,te",
         "default.par",
         {{"pss", {-0.3, 0.3}}, {"te", {0.06, 0.08}}, {"minte", "n"}, {"array", "pss,te"}},
         {"pss", "te"}},
        // Rvalue reaches the blocks only through the records it designs (the chirps' band), and
        // no host global holds it: only the set's values tell its elements apart.
        {"tr,Rvalue",
         "default.par",
         {{"tr", {0.1, 0.2}}, {"Rvalue", {60.0, 80.0}}, {"mintr", "n"}, {"array", "tr,Rvalue"}},
         {"tr", "Rvalue"}},
        {"gdiff,Tf",
         "diffusion.par",
         {{"gdiff", {0.0, 10.0}}, {"Tf", {0.0, 0.002}}, {"array", "gdiff,Tf"}},
         {"gdiff", "Tf"}},
    };
    std::vector<ArrayCase> cases;
    for (const ArrayCase& c : mixed)
        for (const double orvarray : {0.0, 1.0}) {
            ArrayCase with = c;
            with.what += orvarray == 0 ? ", orvarray 0" : ", orvarray 1";
            with.changes.insert(with.changes.begin(), Change("orvarray", orvarray));
            cases.push_back(with);
        }
    return cases;
}

// Each element of each case, in each build, against a run of its values alone (the first
// element's leading array reads of tr and nt aside).
void ElementsTest::expectEveryElementAlone(const std::vector<ArrayCase>& cases)
{
    // The streams of single runs by set, build and values: arrays of the same values in another
    // order of variation, or with orvarray 0 and 1, share them (a single run computes every
    // block, whatever orvarray says).
    struct Alone {
        std::vector<std::string> stream;
        double tr;
    };
    std::map<std::string, Alone> single;
    for (const ArrayCase& c : cases) {
        for (Build build : {Build::Acquisition, Build::Display, Build::Timing}) {
            SCOPED_TRACE(testing::Message() << c.what << ", build " << static_cast<int>(build));
            restart();
            install(c.set, c.changes);
            const int n = host::arrayElements();
            // Each element's values, as a set without an array gives them.
            std::vector<std::vector<Change>> alone(static_cast<std::size_t>(n));
            std::vector<std::string> keys(static_cast<std::size_t>(n));
            const auto isArrayed = [&](const std::string& name) {
                return name == "array" || name == "orvarray" ||
                       std::find(c.arrayed.begin(), c.arrayed.end(), name) != c.arrayed.end();
            };
            for (int ix = 1; ix <= n; ++ix) {
                auto& values = alone[static_cast<std::size_t>(ix - 1)];
                for (const Change& change : c.changes)
                    if (!isArrayed(change.name)) values.push_back(change);
                for (const std::string& name : c.arrayed) {
                    const host::Parameter* p = host::parameterSet().find(name);
                    const std::size_t i = host::parameterSet().valueIndex(name, ix);
                    if (p->isText)
                        values.emplace_back(name, p->texts[i].c_str());
                    else
                        values.emplace_back(name, p->reals[i]);
                }
                std::string& key = keys[static_cast<std::size_t>(ix - 1)];
                key = sformat("%s %d", c.set.c_str(), static_cast<int>(build));
                std::vector<std::string> named;
                for (const Change& change : values) {
                    std::string text = change.name;
                    if (const auto* reals = std::get_if<std::vector<double>>(&change.value))
                        for (double v : *reals) text += sformat(" %.17g", v);
                    else
                        for (const std::string& t :
                             std::get<std::vector<std::string>>(change.value))
                            text += " \"" + t + "\"";
                    named.push_back(text);
                }
                std::sort(named.begin(), named.end());
                for (const std::string& text : named) key += ", " + text;
                values.emplace_back("array", "");
            }
            // The stream, and the TR the element budgets (with mintr the filler plays none of a
            // wrong minimum, so the written-back tr says it).
            std::vector<std::vector<std::string>> arrayed;
            std::vector<double> tr;
            for (int ix = 1; ix <= n; ++ix) {
                ASSERT_EQ(abortOf(build, ix), "(no abort)") << ix;
                arrayed.push_back(played());
                tr.push_back(host::tr);
            }
            // The frame reads an arrayed tr and nt whole on the first element (for their means),
            // which the display and timing builds record, before the stream: one record each.
            if (build != Build::Acquisition) {
                const std::string read =
                    build == Build::Display ? "12 S_getarray  0 0 0 " : "ZEVtimer(12, 0, 0, 0)";
                auto& first = arrayed.front();
                for (const std::string& name : c.arrayed) {
                    if (name != "tr" && name != "nt") continue;
                    ASSERT_FALSE(first.empty());
                    EXPECT_EQ(first.front().rfind(read, 0), 0u) << first.front();
                    first.erase(first.begin());
                }
            }
            for (int ix = 1; ix <= n; ++ix) {
                SCOPED_TRACE(ix);
                const std::string& key = keys[static_cast<std::size_t>(ix - 1)];
                if (!single.count(key)) {
                    restart();
                    install(c.set, alone[static_cast<std::size_t>(ix - 1)]);
                    ASSERT_EQ(abortOf(build, 1), "(no abort)");
                    single[key] = {played(), host::tr};
                }
                expectSameStream(arrayed[static_cast<std::size_t>(ix - 1)], single[key].stream);
                EXPECT_EQ(tr[static_cast<std::size_t>(ix - 1)], single[key].tr);
            }
        }
    }
}

void ElementsTest::expectDeclaredArraysPlayTheirValuesAlone(const std::string& set)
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
    expectEveryElementAlone(cases);
}

TEST_F(ElementsTest, EveryElementPlaysWhatItsValuesAlonePlay)
{
    const std::vector<ArrayCase> cases = {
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
    expectEveryElementAlone(cases);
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

// Arrays that mix what the blocks read with what they do not.
TEST_F(ElementsTest, EveryElementOfAMixedArrayPlaysWhatItsValuesAlonePlay)
{
    expectEveryElementAlone(mixedArrays());
}

// What one element's stream plays, from the acquisition statements or the timing records: in
// all and each slice pass, and the startacq statements' times in each pass.
struct Clocked {
    double end = 0;
    std::vector<double> slices, startacq;
};
Clocked clocked(const StreamClock& clock)
{
    Clocked c{clock.end(), clock.passes("msloop"), {}};
    const auto& starts = clock.passStarts("msloop");
    c.startacq.assign(starts.size(), 0.0);
    for (const StreamClock::Event& e : clock.of("startacq"))
        for (std::size_t k = 0; k < starts.size(); ++k)
            if (e.start >= starts[k] && e.start < starts[k] + c.slices[k])
                c.startacq[k] += StreamClock::num(e.entry, 0);
    return c;
}

// The timing build's records of each element add up, as the host adds up the experiment time, to
// what the element's acquisition stream plays on the clock, slice pass by slice pass and in all,
// but for startacq: the acquisition plays its time (alfa, the receiver's gate before each echo),
// its timing record carries none, and the difference is exactly the startacq statements' times.
// On every element of the mixed arrays, and of streams with every record that takes time (the
// preparation modules' offset pulses, a sample, segments, gate events, the diffusion lobes).
TEST_F(ElementsTest, EachElementsTimingRecordsAddUpToItsPlayedClock)
{
    std::vector<ArrayCase> cases;
    for (const ArrayCase& c : mixedArrays())
        if (c.changes.front().name == "orvarray" &&
            std::get<std::vector<double>>(c.changes.front().value).at(0) == 0)
            cases.push_back(c);
    cases.push_back({"modules, segments, a sample, gate events",
                     "default.par",
                     {{"ws", "y"},
                      {"fsat", "y"},
                      {"nseg", 2.0},
                      {"aqtm", 0.0003},
                      {"ticks", 2.0},
                      {"nt", {1, 1}},
                      {"array", "nt"}},
                     {"nt"}});
    cases.push_back({"diffusion, ramp sampling, two slices",
                     "diffusion.par",
                     {{"rampsamp", "y"}, {"ns", 2.0}, {"pss", {-0.3, 0.3}}},
                     {}});
    for (const ArrayCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<Clocked> played, timed;
        for (Build build : {Build::Acquisition, Build::Timing}) {
            restart();
            install(c.set, c.changes);
            for (int ix = 1; ix <= host::arrayElements(); ++ix) {
                run(build, ix);
                const StreamClock clock(stream(), build == Build::Timing
                                                      ? StreamClock::Reading::TimingRecords
                                                      : StreamClock::Reading::Statements);
                (build == Build::Timing ? timed : played).push_back(clocked(clock));
            }
        }
        ASSERT_EQ(played.size(), timed.size());
        for (std::size_t e = 0; e < played.size(); ++e) {
            SCOPED_TRACE("element " + std::to_string(e + 1));
            const Clocked &a = played[e], &t = timed[e];
            ASSERT_EQ(a.slices.size(), t.slices.size());
            double gates = 0;
            for (std::size_t k = 0; k < a.slices.size(); ++k) {
                EXPECT_GT(a.startacq[k], 0.0);
                EXPECT_EQ(t.startacq[k], 0.0);
                EXPECT_NEAR(t.slices[k] + a.startacq[k], a.slices[k], kStreamClock)
                    << "slice pass " << k;
                gates += a.startacq[k];
            }
            EXPECT_NEAR(t.end + gates, a.end, kStreamClock);
        }
    }
}

}  // namespace
}  // namespace orv::test
