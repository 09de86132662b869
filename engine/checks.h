// Request tests as tables: each row is a test a record can fail and the code it fails with, in
// the order in which the calculation applies them. The caller reports the code, so the report
// names the calculation.
#pragma once

#include <cstddef>

#include "base/error.h"

namespace orv {

template <typename Record>
struct RequestCheck {
    bool (*fails)(const Record&);
    Err code;
};

// The code of the first row that `r` fails; Err::None when it passes them all.
template <typename Record, std::size_t N>
Err firstFailure(const RequestCheck<Record> (&checks)[N], const Record& r) {
    for (const RequestCheck<Record>& check : checks)
        if (check.fails(r)) return check.code;
    return Err::None;
}

}  // namespace orv
