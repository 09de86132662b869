// Request checks as tables: each row is a test a request can fail and the code it is refused
// with, in the order in which the calculation applies them. The calculation reports the code
// itself, so the report names the calculation (a report names the function it is written in).
#pragma once

#include <cstddef>

#include "base/error.h"

namespace orv {

template <typename... Args>
struct Check {
    bool (*fails)(const Args&...);
    Err code;
};

// The code of the first row the arguments fail; Err::None when they pass them all.
template <typename... Args, std::size_t N>
Err firstFailure(const Check<Args...> (&checks)[N], const Args&... args)
{
    for (const Check<Args...>& check : checks)
        if (check.fails(args...)) return check.code;
    return Err::None;
}

}  // namespace orv
