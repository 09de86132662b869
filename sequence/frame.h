// The library's parameter frame: reading host parameters into library globals at the start of a
// run, the TR/NT means over arrayed values, the orientation check, the once-only start-up block.
#pragma once

namespace orv {

void get_parameters();
void retrieve_parameters();
void calc_mean_nt_tr();
void euler_test();
void init_mri();

}  // namespace orv
