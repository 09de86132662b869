// The written-shape registry against a plain walk of its list: the same answers, the same names
// in the same order and the same written marks, over awkward names and signatures and a long
// mixed stream of requests, marks and resets.
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "engine/shape_registry.h"
#include "support/support.h"

namespace {

using orv::WrittenShapeNode;

// The registry as a list walked from its head: every lookup compares each node, every new name
// tries base1, base2, ... against every node's file name.
class WalkedRegistry {
public:
    struct Node {
        std::string baseName, signature, fileName;
        bool written = false;
    };

    std::int32_t request(const std::string& base, const std::string& signature, std::string& out)
    {
        for (const Node& n : nodes_) {
            if (n.baseName == base && n.signature == signature) {
                out = n.fileName;
                return n.written ? 1 : 0;
            }
        }
        std::string candidate;
        for (long k = 1;; ++k) {
            candidate = base + std::to_string(k);
            bool taken = false;
            for (const Node& n : nodes_) taken = taken || n.fileName == candidate;
            if (!taken) break;
        }
        nodes_.push_back({base, signature, candidate, false});
        out = candidate;
        return 0;
    }
    void mark(const std::string& fileName, bool written)
    {
        for (Node& n : nodes_)
            if (n.fileName == fileName) n.written = written;
    }
    void clear() { nodes_.clear(); }
    const std::vector<Node>& nodes() const { return nodes_; }

private:
    std::vector<Node> nodes_;
};

// One step for both registries: a request (base, signature), a mark (the file name in `text`)
// or a reset of the engine's state.
struct Step {
    enum Kind { Request, Mark, Reset } kind = Request;
    std::string text;
    std::string signature;
    bool written = false;
};

class ShapeRegistry : public orv::test::OrvTest {
protected:
    // Runs the step on both and expects the same answer.
    void run(const Step& s, const std::string& where)
    {
        switch (s.kind) {
        case Step::Request: {
            std::string got = "unset", want;
            const std::int32_t status = orv::gradShapeWritten(s.text, s.signature, got);
            EXPECT_EQ(status, walked_.request(s.text, s.signature, want)) << where;
            EXPECT_EQ(got, want) << where;
            break;
        }
        case Step::Mark:
            orv::markShapeWritten(s.text, s.written);
            walked_.mark(s.text, s.written);
            break;
        case Step::Reset:
            orv::resetEngineState();
            walked_.clear();
            break;
        }
    }
    // The list the tests walk holds the walked registry's nodes, in order, with their marks.
    void expectSameList(const std::string& where) const
    {
        std::size_t i = 0;
        for (const WrittenShapeNode* n = orv::gradWListP; n; n = n->next, ++i) {
            ASSERT_LT(i, walked_.nodes().size()) << where;
            const WalkedRegistry::Node& w = walked_.nodes()[i];
            EXPECT_EQ(n->baseName, w.baseName) << where << ", node " << i;
            EXPECT_EQ(n->signature, w.signature) << where << ", node " << i;
            EXPECT_EQ(n->fileName, w.fileName) << where << ", node " << i;
            EXPECT_EQ(n->written, w.written) << where << ", node " << i;
        }
        EXPECT_EQ(i, walked_.nodes().size()) << where;
    }

    WalkedRegistry walked_;
};

Step req(std::string base, std::string signature)
{
    return {Step::Request, std::move(base), std::move(signature), false};
}
Step mark(std::string fileName, bool written = true)
{
    return {Step::Mark, std::move(fileName), {}, written};
}
Step reset()
{
    return {Step::Reset, {}, {}, false};
}

TEST_F(ShapeRegistry, AnswersAsTheWalkOverAwkwardCases)
{
    const std::string nul1("a\0b", 3), nul2("a\0c", 3), nulEnd("a\0", 2);
    const std::string longSig(5000, 'x');
    std::string longSigOther = longSig;
    longSigOther.back() = 'y';

    std::vector<Step> steps = {
        // A name one base number reaches is given to another base first: x1 takes x11 and x12,
        // so x counts x1 .. x10 and then x13.
        req("x", "s1"), req("x", "s2"), req("x", "s3"), req("x1", "s1"), req("x1", "s2")};
    for (int k = 4; k <= 11; ++k) steps.push_back(req("x", "s" + std::to_string(k)));
    // The other way round: y counts to y12 first, so y1's first free number is 3 (y13), and y
    // then goes on at y14.
    for (int k = 1; k <= 12; ++k) steps.push_back(req("y", "s" + std::to_string(k)));
    steps.insert(steps.end(), {req("y1", "s"), req("y", "s13"), req("y1", "t"), req("y11", "s")});
    // The empty base numbers 1, 2, ...; base 1 takes 11 before the empty base reaches it.
    steps.push_back(req("1", "s"));
    for (int k = 1; k <= 12; ++k) steps.push_back(req("", "s" + std::to_string(k)));
    steps.insert(
        steps.end(),
        {// The same request again, and the same signature under another base or empty.
         req("x", "s2"), req("", "s1"), req("g_", "s1"), req("g_", ""), req("", ""),
         // Signatures compared byte for byte, through and past a NUL, at any length.
         req("n_", nul1), req("n_", nul2), req("n_", nulEnd), req("n_", "a"), req("n_", nul2),
         req("n_", longSig), req("n_", longSigOther), req("n_", longSig),
         // Marks: a written name is found again (1), a failed rewrite is written again (0)
         // under its name, a name no node holds changes nothing.
         mark("n_2"), req("n_", nul2), mark("n_2", false), req("n_", nul2), mark("n_2"),
         req("n_", nul2), mark("x13"), req("x", "s11"), mark("x1", false), req("x", "s1"),
         mark("nobody"), mark("n_"), mark(""),
         // After a reset, numbering starts again and nothing earlier is known.
         reset(), req("x", "s5"), req("x1", "s1"), mark("x11"), req("x1", "s1"), req("x", "s1")});

    for (std::size_t i = 0; i < steps.size(); ++i) {
        const std::string where = "step " + std::to_string(i) + " (" + steps[i].text + ")";
        run(steps[i], where);
        expectSameList(where);
    }
}

TEST_F(ShapeRegistry, AnswersAsTheWalkOverAMixedStream)
{
    // Base names that are numbered forms of each other, so numbers collide across them.
    const std::vector<std::string> bases = {"", "1", "a", "a1", "a11", "a2", "b", "b_1"};
    std::mt19937 random(20240501);
    std::vector<std::string> given;  // the walk's file names, for marks that hit
    for (int i = 0; i < 6000; ++i) {
        const unsigned pick = random() % 1000;
        Step s;
        if (pick == 0) {
            s.kind = Step::Reset;
            given.clear();
        } else if (pick < 200) {
            // Mostly names given, some that may or may not be.
            s.kind = Step::Mark;
            s.text = given.empty() || pick < 20
                         ? bases[random() % bases.size()] + std::to_string(random() % 30)
                         : given[random() % given.size()];
            s.written = pick % 4 != 0;
        } else {
            s.text = bases[random() % bases.size()];
            s.signature = "sig " + std::to_string(random() % 60);
        }
        const std::string where = "step " + std::to_string(i);
        const std::size_t before = walked_.nodes().size();
        run(s, where);
        if (walked_.nodes().size() > before) given.push_back(walked_.nodes().back().fileName);
        if (i % 500 == 0) expectSameList(where);
        if (HasFailure()) return;
    }
    expectSameList("the end");
}

}  // namespace
