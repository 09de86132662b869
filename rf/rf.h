// The RF layer's headers in one: pulse records and their shape files, the generators and
// synthesis, power calibration and the writing of generated shapes.
#pragma once

#include "rf/generators.h"
#include "rf/power.h"
#include "rf/rffile.h"
#include "rf/rfpulse.h"
#include "rf/synth.h"
#include "rf/writerf.h"
