#include "modules/prep_support.h"

#include "base/error.h"
#include "base/state.h"
#include "base/text.h"
#include "engine/raster.h"
#include "host/host.h"

namespace orv {

void requireFinePowers(const char* function, const char* table, const double* powers, int count,
                       const char* origin)
{
    for (int i = 0; i < count; ++i) {
        const double p = powers[i];
        if (p == p && !below(p, 0.0) && !exceeds(p, 4095.0)) continue;
        refuse("%s: fine power %s[%d] = %s is outside 0 to 4095 (%s)", buildName(function).c_str(),
               table, i, asGiven(p).c_str(), origin);
    }
}

void requireSlicePositions(const char* function)
{
    if (host::ns > host::maxSlices)
        refuse("%s: %s slices (ns) exceed the %d slice positions (pss) it can hold",
               buildName(function).c_str(), asGiven(host::ns).c_str(), host::maxSlices);
}

char sliceListMode(const char* function)
{
    if (host::seqcon.size() < 2)
        refuse("%s: seqcon ('%s') has no second character: the slice-loop mode of the slice lists",
               buildName(function).c_str(), host::printable(host::seqcon).c_str());
    return host::seqcon[1];
}

}  // namespace orv
