// The bundled parameter sets as one set and its variants: every other set of share/params/ is
// default.par but for the names its opening comment lists, so a parameter added to default.par
// alone cannot leave a variant running without it.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/support.h"

namespace {

namespace fs = std::filesystem;

// The line of a variant's opening comment that lists the names it changes.
const std::string kListing = "# Differs from default.par in:";

// A set's parameter lines by name, blanks run together (comment and blank lines left out), and
// the names its opening comment lists.
struct SetLines {
    std::map<std::string, std::string> lines;
    std::set<std::string> listed;
    bool listing = false;
};

SetLines linesOf(const std::string& text)
{
    SetLines set;
    std::istringstream in(text);
    bool opening = true;
    for (std::string raw; std::getline(in, raw);) {
        std::istringstream words(raw);
        std::string line;
        for (std::string word; words >> word;) line += (line.empty() ? "" : " ") + word;
        if (line.empty() || line[0] == '#') {
            if (opening && raw.rfind(kListing, 0) == 0) {
                set.listing = true;
                std::istringstream names(raw.substr(kListing.size()));
                for (std::string name; names >> name;) set.listed.insert(name);
            }
            opening = opening && !line.empty();
            continue;
        }
        opening = false;
        set.lines[line.substr(0, line.find(' '))] = line;
    }
    return set;
}

// What keeps `variant` from being `base` but for the names its opening comment lists, one fault
// a line, naming the parameter; empty when there is none.
std::vector<std::string> departures(const std::string& base, const std::string& variant)
{
    const SetLines b = linesOf(base), v = linesOf(variant);
    std::vector<std::string> faults;
    if (!v.listing) faults.push_back("its opening comment has no line \"" + kListing + " ...\"");
    for (const auto& [name, line] : b.lines) {
        const auto found = v.lines.find(name);
        const bool listed = v.listed.count(name) != 0;
        if (found == v.lines.end()) {
            if (!listed) faults.push_back(name + ": the line of default.par is missing");
        } else if (found->second != line) {
            if (!listed) faults.push_back(name + ": '" + found->second + "' is not '" + line + "'");
        } else if (listed) {
            faults.push_back(name + ": listed, but as in default.par");
        }
    }
    for (const auto& [name, line] : v.lines)
        if (!b.lines.count(name) && !v.listed.count(name))
            faults.push_back(name + ": not in default.par");
    for (const std::string& name : v.listed)
        if (!b.lines.count(name) && !v.lines.count(name))
            faults.push_back(name + ": listed, but in neither set");
    return faults;
}

std::string joined(const std::vector<std::string>& lines)
{
    std::string out;
    for (const std::string& line : lines) out += line + "\n";
    return out;
}

const fs::path kParams = fs::path(ORV_SHARE_DIR) / "params";

TEST(BundledSets, EachVariantDiffersFromTheDefaultOnlyInTheNamesItsCommentLists)
{
    const std::string base = orv::test::readFile(kParams / "default.par");
    int variants = 0;
    for (const fs::directory_entry& e : fs::directory_iterator(kParams)) {
        if (e.path().extension() != ".par" || e.path().filename() == "default.par") continue;
        ++variants;
        EXPECT_EQ(joined(departures(base, orv::test::readFile(e.path()))), "") << e.path();
    }
    EXPECT_GE(variants, 2);  // diffusion.par and arrayed.par
}

// Each departure the comment does not list is named: a variant that loses any line of
// default.par (the diffusion set, each line in turn), and the other ways a variant drifts.
TEST(BundledSets, ADepartureTheCommentDoesNotListIsNamed)
{
    const std::string base = orv::test::readFile(kParams / "default.par");
    const std::string diffusion = orv::test::readFile(kParams / "diffusion.par");
    const SetLines listed = linesOf(diffusion);
    int lost = 0;
    for (const auto& [name, line] : linesOf(base).lines) {
        if (listed.listed.count(name)) continue;
        std::istringstream in(diffusion);
        std::string variant;
        for (std::string raw; std::getline(in, raw);)
            if (linesOf(raw).lines.count(name) == 0) variant += raw + "\n";
        EXPECT_EQ(joined(departures(base, variant)),
                  name + ": the line of default.par is missing\n");
        ++lost;
    }
    EXPECT_GT(lost, 100);

    const std::string small = "# A set.\nseqfil \"s\"\ntr 2.0\nte 0.01 # echo\n";
    const struct {
        const char* what;
        std::string variant;
        const char* faults;
    } rows[] = {
        {"as listed", "# Differs from default.par in: tr\nseqfil \"s\"\ntr 1\nte  0.01   # echo\n",
         ""},
        {"no listing", "seqfil \"s\"\ntr 2.0\nte 0.01 # echo\n",
         "its opening comment has no line \"# Differs from default.par in: ...\"\n"},
        {"a listing after the opening comment",
         "# A variant.\n\n# Differs from default.par in: tr\nseqfil \"s\"\ntr 1\nte 0.01 # echo\n",
         "its opening comment has no line \"# Differs from default.par in: ...\"\n"
         "tr: 'tr 1' is not 'tr 2.0'\n"},
        {"a value not listed",
         "# Differs from default.par in: tr\nseqfil \"t\"\ntr 1\nte 0.01 # echo\n",
         "seqfil: 'seqfil \"t\"' is not 'seqfil \"s\"'\n"},
        {"a name added",
         "# Differs from default.par in: tr\nseqfil \"s\"\ntr 1\nte 0.01 # echo\nti 1\n",
         "ti: not in default.par\n"},
        {"a name listed that is as in default.par",
         "# Differs from default.par in: tr te\nseqfil \"s\"\ntr 1\nte 0.01 # echo\n",
         "te: listed, but as in default.par\n"},
        {"a name listed that neither set has",
         "# Differs from default.par in: tr tm\nseqfil \"s\"\ntr 1\nte 0.01 # echo\n",
         "tm: listed, but in neither set\n"},
        {"a listed line removed",
         "# Differs from default.par in: tr\nseqfil \"s\"\nte 0.01 # echo\n", ""},
    };
    for (const auto& row : rows)
        EXPECT_EQ(joined(departures(small, row.variant)), row.faults) << row.what;
}

}  // namespace
