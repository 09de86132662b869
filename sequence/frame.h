// The library's parameter frame: reading host parameters into library globals at the start of a
// run, the TR/NT means over arrayed values, the orientation check, the once-only start-up block.
#pragma once

#include <span>

#include "base/params.h"

namespace orv {

// Every parameter the frame reads into the library's parameter globals (base/params.h), in the
// order of the reads: the one list of them, which the tests take too. A row without a rule is a
// plain read of the kind its global's type says.
std::span<const HostParameter> frameParameters();

void get_parameters();
void retrieve_parameters();
void calc_mean_nt_tr();
void euler_test();
void init_mri();

}  // namespace orv
