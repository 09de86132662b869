// "array": which parameters are arrayed and how their values spread over the array elements.
#include <algorithm>
#include <string>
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
            if (groupClosed_) {
                if (c == ' ' || c == '\t') continue;
                if (c != ',') at_.fail("',' expected after ')' in '" + text_ + "'");
                groupClosed_ = false;
                continue;
            }
            take(c);
        }
        if (inGroup_) at_.fail("unbalanced '(' in '" + text_ + "'");
        if (!groupClosed_) {
            finishName();
            finishGroup();
        }
        return std::move(groups_);
    }

private:
    void take(char c)
    {
        if (c == '(') {
            if (inGroup_) at_.fail("nested parentheses in '" + text_ + "'");
            if (current_.find_first_not_of(" \t") != std::string::npos)
                at_.fail("'(' inside a name in '" + text_ + "'");
            current_.clear();
            inGroup_ = true;
        } else if (c == ')') {
            if (!inGroup_) at_.fail("unbalanced ')' in '" + text_ + "'");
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
        std::string s = current_;
        const auto b = s.find_first_not_of(" \t");
        const auto e = s.find_last_not_of(" \t");
        s = b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
        if (s.empty()) at_.fail("an empty name in '" + text_ + "'");
        if (!detail::isParameterName(s)) at_.fail("'" + s + "' is not a parameter name");
        if (std::find(seen_.begin(), seen_.end(), s) != seen_.end())
            at_.fail("'" + s + "' is listed twice");
        if (s == "array") at_.fail("'array' cannot be arrayed");
        seen_.push_back(s);
        group_.push_back(s);
        current_.clear();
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
    std::vector<std::string> seen_;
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
    elements_ = 1;
    const Parameter* a = find("array");
    if (!a) return;
    const ArrayWhere where{file_, a->line};
    if (!a->isText) where.fail("must be a text");
    if (a->texts.size() != 1) where.fail("must have exactly one value");
    const std::string& text = a->texts[0];
    if (text.find_first_not_of(" \t") == std::string::npos) return;  // empty: not arrayed
    std::vector<Group> groups;
    long long total = 1;
    for (auto& names : GroupReader(text, where).read()) {
        Group g;
        g.names = std::move(names);
        for (std::size_t k = 0; k < g.names.size(); ++k) {
            const Parameter* p = find(g.names[k]);
            if (!p) where.fail("'" + g.names[k] + "' is not a parameter of the set");
            if (k == 0) {
                g.count = p->count();
            } else if (p->count() != g.count) {
                where.fail("'" + g.names[k] + "' has " + std::to_string(p->count()) +
                           " values but '" + g.names[0] + "', arrayed with it, has " +
                           std::to_string(g.count));
            }
        }
        total *= static_cast<long long>(g.count);
        if (total > 1000000) where.fail("more than 1000000 array elements");
        groups.push_back(std::move(g));
    }
    groups_ = std::move(groups);
    elements_ = static_cast<int>(total);
}

std::size_t ParameterSet::valueIndex(const std::string& name, int ixElement) const
{
    long long idx = ixElement > 0 ? ixElement - 1 : 0;
    for (auto g = groups_.rbegin(); g != groups_.rend(); ++g) {
        const long long count = static_cast<long long>(g->count);
        const long long vi = count > 0 ? idx % count : 0;
        if (std::find(g->names.begin(), g->names.end(), name) != g->names.end())
            return static_cast<std::size_t>(vi);
        if (count > 0) idx /= count;
    }
    return 0;
}

}  // namespace host
