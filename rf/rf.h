// Everything of the RF layer.
#pragma once

#include "rf/generators.h"
#include "rf/power.h"
#include "rf/rffile.h"
#include "rf/rfpulse.h"
#include "rf/synth.h"
#include "rf/writerf.h"
