// Host stand-in helpers for tests: install a parameter set written inline.
#pragma once

#include <string>

namespace orv::test {

// Installs the parameter set that `text` holds (parameter-file format) as the host's and begins
// array element `element`. A malformed text fails the test through host::ParameterError.
void loadHostParameters(const std::string& text, int element = 1);

}  // namespace orv::test
