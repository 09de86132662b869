// The one list of the parameter names the program reads, in any configuration of it.
#pragma once

#include <string>
#include <vector>

namespace orv {

// Every parameter a run of the library and the sequence can read: the frame's table
// (frameParameters()), the sequence's own parameters, and those of the engine and of every
// module, a module that is off included (its RF powers and synthesis settings by the names it
// gives them). The host's globals and the texts the host answers from are the host's own list
// (host::hostParameterNames()). A parameter of a set that is on neither list and that no getter
// was asked for is read by no part of the program: most likely misspelt.
std::vector<std::string> readableParameterNames();

}  // namespace orv
