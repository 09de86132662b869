// The gradient energy check.
#include "modules/gradenergy.h"

#include <cmath>
#include <string>
#include <vector>

#include "base/state.h"
#include "engine/raster.h"
#include "host/host.h"

namespace orv {

namespace {

// A character of seqcon that may lie beyond its end (then it is not `c`).
bool seqconIs(std::size_t index, char c)
{
    return index < host::seqcon.size() && host::seqcon[index] == c;
}

// The array elements per active receiver ('y' in "rcvrs"); without one, all elements.
int elementsPerReceiver()
{
    const std::size_t cap = textCapacity();
    std::vector<char> buf(cap, '\0');
    host::getstr("rcvrs", buf.data(), cap);
    const int receivers = host::receiversInUse(buf.data());
    const int elements = truncToInt32(host::getvalnwarn("arraydim"));
    if (receivers == 0) {
        host::warn_message("WARNING: rcvrs has no active receiver; arraydim is not divided by it");
        return elements;
    }
    return elements / receivers;
}

// The check speaks: the report lines (with orvduty), each axis above the limit, and the figures
// that give no fraction. Returns whether anything exceeded.
bool report(bool verbose, double limit, double currentLimit, double averaging,
            const double (&energy)[3], const double (&duty)[3])
{
    const std::string seqfil = host::printable(host::seqfil);
    if (verbose) {
        host::text_message("Grad energy X: %.3g    Grad energy Y: %.3g    Grad energy Z: %.3g",
                           energy[0], energy[1], energy[2]);
        host::text_message("Grad duty X: %.3g%%    Grad duty Y: %.3g%%    Grad duty Z: %.3g%%",
                           duty[0] * 100, duty[1] * 100, duty[2] * 100);
    }
    // Figures that give no fraction would let every axis pass.
    bool exceeded = false;
    if (!(currentLimit > 0)) {
        host::text_message("%s: currentlimit (%g) must be above 0 for the gradient duty cycle",
                           seqfil.c_str(), currentLimit);
        exceeded = true;
    }
    if (!(averaging > 0)) {
        host::text_message("%s: the gradient duty cycle's averaging time (%g s) must be above 0",
                           seqfil.c_str(), averaging);
        exceeded = true;
    }
    if (exceeded) return true;
    for (int a = 0; a < 3; ++a) {
        if (!(duty[a] > limit)) continue;
        host::text_message("%s: %c gradient duty cycle %5.1f%% exceeds allowed limit of %5.1f%%",
                           seqfil.c_str(), "XYZ"[a], duty[a] * 100, limit * 100);
        exceeded = true;
    }
    return exceeded;
}

}  // namespace

void calc_grad_duty(double time)
{
    const double currentLimit = host::getval("currentlimit");
    const double limit = host::getval("RMScurrentlimit") / currentLimit;
    double flag = 0;
    host::getRealSetDefault(0, "orvduty", &flag, 0.0);
    const bool silent = host::option_check("checksilent") != 0;
    const int n = elementsPerReceiver();

    double k = seqconIs(2, 'c') ? host::nv : 1;
    if (seqconIs(3, 'c')) k = k * host::nv2;
    if (host::checkflag == 0) k = k * n;
    double energy[3] = {};
    host::getgradpowerintegral(energy);
    const double averaging = k * time;
    double duty[3];
    for (int a = 0; a < 3; ++a) duty[a] = std::sqrt(energy[a] / averaging);

    const bool speaks = !silent && (host::checkflag != 0 || n == host::ix);
    if (!speaks) return;
    if (!report(flag != 0, limit, currentLimit, averaging, energy, duty)) return;
    if (flag != 0) {
        host::warn_message("%s: Duty cycle exceeds allowed limit",
                           host::printable(host::seqfil).c_str());
        return;
    }
    host::abort_message("%s: Duty cycle exceeds allowed limit",
                        host::printable(host::seqfil).c_str());
}

}  // namespace orv
