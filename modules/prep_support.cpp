#include "modules/prep_support.h"

#include "base/state.h"
#include "engine/raster.h"
#include "host/host.h"

namespace orv {

void readModuleParameters(std::initializer_list<ModuleParameter> parameters)
{
    for (const ModuleParameter& p : parameters) {
        if (p.text) {
            char buf[256] = {};
            host::getstrnwarn(p.name, buf, sizeof buf);
            *p.text = buf;
        } else {
            *p.number = p.warn ? host::getval(p.name) : host::getvalnwarn(p.name);
        }
    }
}

void requireFinePowers(const char* function, const char* table, const double* powers, int count,
                       const char* origin)
{
    for (int i = 0; i < count; ++i) {
        const double p = powers[i];
        if (p == p && !below(p, 0.0) && !exceeds(p, 4095.0)) continue;
        host::abort_message("%s: fine power %s[%d] = %g is outside 0 to 4095 (%s)",
                            buildName(function).c_str(), table, i, p, origin);
    }
}

}  // namespace orv
