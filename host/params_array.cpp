// "array": which parameters are arrayed and how their values spread over the array elements.
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "host/internal.h"

namespace host {

namespace {

// A fault in "array", reported with the line of "array".
struct ArrayWhere {
    const std::string& file;
    int line;
    [[noreturn]] void fail(const std::string& why) const
    {
        throw ParameterError(file, line, "array: " + why);
    }
};

// The names of the text, one list per listed name or parenthesised group. Everything a host
// would not write is refused.
class GroupReader {
public:
    GroupReader(const std::string& text, const ArrayWhere& where) : text_(text), at_(where) {}

    std::vector<std::vector<std::string>> read()
    {
        for (char c : text_) {
            // The library reads a blank as part of a name ("nt, tr" arrays " tr", which no
            // parameter is): refused, so that the host and the library never read one text apart.
            if (c == ' ' || c == '\t')
                at_.fail(shown() + " holds a blank (names are separated by ',' alone)");
            if (groupClosed_) {
                if (c != ',') at_.fail("',' expected after ')' in " + shown());
                groupClosed_ = false;
                continue;
            }
            take(c);
        }
        if (inGroup_) at_.fail("unbalanced '(' in " + shown());
        if (!groupClosed_) {
            finishName();
            finishGroup();
        }
        return std::move(groups_);
    }

private:
    std::string shown() const { return quoted(text_, kTokenShown); }

    void take(char c)
    {
        if (c == '(') {
            if (inGroup_) at_.fail("nested parentheses in " + shown());
            if (!current_.empty()) at_.fail("'(' inside a name in " + shown());
            current_.clear();
            inGroup_ = true;
        } else if (c == ')') {
            if (!inGroup_) at_.fail("unbalanced ')' in " + shown());
            finishName();
            finishGroup();
            inGroup_ = false;
            groupClosed_ = true;
        } else if (c == ',') {
            finishName();
            if (!inGroup_) finishGroup();
        } else {
            current_ += c;
        }
    }

    void finishName()
    {
        std::string s = std::move(current_);
        current_.clear();
        if (s.empty()) at_.fail("an empty name in " + shown());
        const std::string name = quoted(s, kTokenShown);
        if (!detail::isParameterName(s)) at_.fail(name + " is not a parameter name");
        if (s == "array") at_.fail("'array' cannot be arrayed");
        if (!seen_.insert(s).second) at_.fail(name + " is listed twice");
        group_.push_back(std::move(s));
    }

    void finishGroup()
    {
        groups_.push_back(std::move(group_));
        group_.clear();
    }

    const std::string& text_;
    const ArrayWhere& at_;
    std::vector<std::vector<std::string>> groups_;
    std::vector<std::string> group_;
    std::unordered_set<std::string> seen_;
    std::string current_;
    bool inGroup_ = false;
    bool groupClosed_ = false;  // just after ')': only ',' or the end may follow
};

}  // namespace

// "array": names separated by commas, names in parentheses arrayed together; the last listed
// varies fastest. Every name must be a parameter of the set; names arrayed together have as many
// values each.
void ParameterSet::expandArray()
{
    groups_.clear();
    arrayed_.clear();
    elements_ = 1;
    const Parameter* a = find("array");
    if (!a) return;
    const ArrayWhere where{file_, a->line};
    if (!a->isText) where.fail("must be a text");
    if (a->texts.size() != 1) where.fail("must have exactly one value");
    const std::string& text = a->texts[0];
    if (text.empty()) return;  // not arrayed
    std::vector<Group> groups;
    long long total = 1;
    for (auto& names : GroupReader(text, where).read()) {
        Group g;
        g.names = std::move(names);
        for (std::size_t k = 0; k < g.names.size(); ++k) {
            const Parameter* p = find(g.names[k]);
            if (!p) where.fail(quoted(g.names[k], kTokenShown) + " is not a parameter of the set");
            if (k == 0) {
                g.count = p->count();
            } else if (p->count() != g.count) {
                where.fail(quoted(g.names[k], kTokenShown) + " has " + std::to_string(p->count()) +
                           " values but " + quoted(g.names[0], kTokenShown) +
                           ", arrayed with it, has " + std::to_string(g.count));
            }
        }
        total *= static_cast<long long>(g.count);
        if (total > 1000000) where.fail("more than 1000000 array elements");
        groups.push_back(std::move(g));
    }
    // The last group varies fastest: its stride is 1, each earlier one the product of the
    // counts after it (a group without values, set by a program, counts as one).
    std::size_t stride = 1;
    for (auto g = groups.rbegin(); g != groups.rend(); ++g) {
        g->stride = stride;
        if (g->count > 0) stride *= g->count;
    }
    for (std::size_t k = 0; k < groups.size(); ++k)
        for (const auto& name : groups[k].names) arrayed_.emplace(name, k);
    groups_ = std::move(groups);
    elements_ = static_cast<int>(total);
}

std::size_t ParameterSet::valueIndex(const std::string& name, int ixElement) const
{
    const auto it = arrayed_.find(name);
    if (it == arrayed_.end()) return 0;
    const Group& g = groups_[it->second];
    if (g.count == 0) return 0;
    const std::size_t idx = ixElement > 0 ? static_cast<std::size_t>(ixElement - 1) : 0;
    return (idx / g.stride) % g.count;
}

}  // namespace host
