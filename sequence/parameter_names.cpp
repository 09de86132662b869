#include "sequence/parameter_names.h"

#include <iterator>

#include "sequence/frame.h"

namespace orv {

namespace {

// The parameters read beyond the frame's table, by who reads them. A name read only when a
// module is on, or by a module this sequence does not call, is here all the same: the bundled
// sets hold such names for their modules.
// clang-format off
constexpr const char* kOwnNames[] = {
    // the frame: arraydim's rule reads this one while checkflag is set
    "saveArraydim",
    // the sequence (sequence/design.cpp): its own parameters, the limits it checks, the
    // excitation's powers
    "Rvalue", "belta", "Gysign", "Tf", "cpcor", "Resmod", "ddrsr", "skip", "tblip", "tpwr1",
    "tpwr1f",
    // the engine: the ramp's roll-out
    "rollout",
    // the echo-planar readout and the phase-encode table (skip, tblip and ddrsr above)
    "petype",
    // the duty cycle of the gradient energy
    "currentlimit", "RMScurrentlimit", "orvduty",
    // water suppression
    "wss", "gcrushws", "tcrushws", "ws_delay", "wsflipf", "wsflipf_last", "wsrf", "restol",
    "ws_delta", "wstpwr", "wstpwrf",
    // saturation bands (the pulse synthesised from "psatpars")
    "satpos", "spsi", "sphi", "stheta", "satpwr", "satpwrf", "psatpars",
    // outer-volume suppression
    "ovs", "ovsthk", "ovsgap", "csd_ppm", "ovsflipf", "tpwrdx", "tpwrdy", "tpwrdz", "insat",
    // inversion recovery and arterial spin labelling (the inversion synthesised from "pipars")
    "tpwri", "tpwrif", "pipars", "tpwrsat", "tpwrsatf",
    // magnetisation transfer and fat saturation
    "tpwrmt", "tpwrmtf", "pmtpars", "tpwrfsat", "tpwrfsatf", "pfsatpars",
    // tagging
    "tagpwr", "tagpwrf",
};
// clang-format on

}  // namespace

std::vector<std::string> readableParameterNames()
{
    std::vector<std::string> names;
    for (const HostParameter& p : frameParameters()) names.emplace_back(p.name);
    names.insert(names.end(), std::begin(kOwnNames), std::end(kOwnNames));
    return names;
}

}  // namespace orv
