// The host parameter "array": names of the arrayed parameters, their value counts and strides.
#pragma once

#include <string>
#include <vector>

namespace orv {

struct ArrayInfo {
    int numParams;
    std::vector<std::string> names;
    std::vector<int> nvals;
    std::vector<int> cycle;
};

extern ArrayInfo arraypars;

// Fills the record from the host parameter "array" (ends the run on a malformed text).
void parse_array(ArrayInfo& info);
// Parses a given text; the value counts come from the host. Used by parse_array.
void parse_array_text(ArrayInfo& info, const std::string& text);
bool array_check(const char* name, const ArrayInfo& info);
int get_nvals(const char* name, const ArrayInfo& info);
int get_cycle(const char* name, const ArrayInfo& info);

}  // namespace orv
