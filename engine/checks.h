// Request checks written as a table: rows of a test the request fails and the code it is refused
// with, tried in their order.
#pragma once

#include <cstddef>

#include "base/error.h"

namespace orv {

template <typename Record>
struct Check {
    bool (*fails)(const Record&);
    Err error;
};

// The code of the first check that `record` fails, or Err::None when it passes them all.
template <typename Record, std::size_t N>
Err firstFailure(const Check<Record> (&checks)[N], const Record& record) {
    for (const Check<Record>& check : checks)
        if (check.fails(record)) return check.error;
    return Err::None;
}

}  // namespace orv
