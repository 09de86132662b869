// The host parameter "array" parsed: its text checked, then its names, value counts and strides.
#include "sequence/array.h"

#include <cstring>

#include "base/error.h"
#include "base/state.h"
#include "host/host.h"

namespace orv {

ArrayInfo arraypars;

namespace {

// The walk below trusts the text to be what the host writes; anything else is refused first,
// so that no name index can run past the names counted.
void validate(const std::string& text)
{
    bool inGroup = false;
    bool nameOpen = false;  // characters seen since the last separator
    bool closed = false;    // a group just closed: only ',' or the end may follow
    auto malformed = [&](const char* why) {
        orv::refuse("Malformed array parameter '%s': %s", host::printable(text).c_str(), why);
    };
    for (char c : text) {
        if (closed && c != ',') malformed("text after ')'");
        closed = false;
        if (c == '(') {
            if (inGroup) malformed("nested parentheses");
            if (nameOpen) malformed("'(' inside a name");
            inGroup = true;
        } else if (c == ')') {
            if (!inGroup) malformed("unbalanced parentheses");
            if (!nameOpen) malformed("empty name");
            inGroup = false;
            closed = true;
        } else if (c == ',') {
            if (!nameOpen) malformed("empty name");
            nameOpen = false;
        } else {
            nameOpen = true;
        }
    }
    if (inGroup) malformed("unbalanced parentheses");
    if (!nameOpen && text.back() != ')') malformed("empty name");
}

}  // namespace

void parse_array_text(ArrayInfo& info, const std::string& text)
{
    info.numParams = 0;
    info.names.clear();
    info.nvals.clear();
    info.cycle.clear();
    if (text.empty()) return;
    validate(text);

    int count = 1;
    for (std::size_t i = 1; i < text.size(); ++i)
        if (text[i] == ',') ++count;
    info.numParams = count;
    info.names.assign(count, std::string());
    info.nvals.assign(count, 0);
    info.cycle.assign(count, 0);

    // Group markers: 0 outside parentheses; for a group of g members 2, 3, ..., g, g (1 alone).
    std::size_t k = 0;
    bool inGroup = false;
    for (char c : text) {
        if (c == '(') {
            inGroup = true;
            info.cycle[k] = 1;
        } else if (c == ')') {
            inGroup = false;
        } else if (c == ',') {
            if (inGroup) {
                ++info.cycle[k];
                info.cycle[k + 1] = info.cycle[k];
            }
            ++k;
        } else {
            info.names[k] += c;
        }
    }

    for (int i = 0; i < count; ++i) info.nvals[i] = host::P_getVarInfoCount(info.names[i].c_str());

    std::vector<int> stride(count, 0);
    stride[count - 1] = 1;
    bool nextIsGroupEnd = info.cycle[count - 1] > 0;
    for (int i = count - 2; i >= 0;) {
        const int g = info.cycle[i + 1];
        if (nextIsGroupEnd && g > 1) {
            for (int j = i; j >= i + 2 - g; --j) stride[j] = stride[j + 1];
            nextIsGroupEnd = false;
            i = i + 1 - g;
            continue;
        }
        nextIsGroupEnd = false;
        stride[i] = info.nvals[i + 1] * stride[i + 1];
        nextIsGroupEnd = info.cycle[i] > 0;
        --i;
    }
    info.cycle = stride;
}

void parse_array(ArrayInfo& info)
{
    const std::size_t cap = textCapacity();
    // Room for one character more than the buffer holds: a text that the buffer would cut (and
    // so misname a parameter) is refused rather than parsed.
    std::vector<char> buf(cap + 1, '\0');
    host::getstr("array", buf.data(), buf.size());
    const std::string text(buf.data());
    if (text.size() >= cap)
        refuse("Malformed array parameter '%s': longer than %zu characters",
               host::printable(text).c_str(), cap - 1);
    parse_array_text(info, text);
}

namespace {
int findName(const char* name, const ArrayInfo& info)
{
    if (info.numParams <= 0 || name == nullptr) return -1;
    for (int i = 0; i < info.numParams && i < static_cast<int>(info.names.size()); ++i)
        if (info.names[i] == name) return i;
    return -1;
}
}  // namespace

bool array_check(const char* name, const ArrayInfo& info)
{
    return findName(name, info) >= 0;
}

int get_nvals(const char* name, const ArrayInfo& info)
{
    const int i = findName(name, info);
    return i < 0 ? 0 : info.nvals[i];
}

int get_cycle(const char* name, const ArrayInfo& info)
{
    const int i = findName(name, info);
    return i < 0 ? 0 : info.cycle[i];
}

}  // namespace orv
