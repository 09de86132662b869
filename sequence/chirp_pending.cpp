// TEMPORARY stand-in for the chirp generator until it lands: writes a fixed inversion shape
// under the chirp's name and returns a fixed record for it. Goes with chirp_pending.h.
#include <cstdio>
#include <string>

#include "base/files.h"
#include "base/text.h"
#include "host/host.h"
#include "sequence/chirp_pending.h"

namespace orv {

host::GeneratedShape generateChirp(double /*Rvalue*/, double Tp, double /*cpcor*/)
{
    std::string text =
        "# VERSION       1.0\n# TYPE          selective\n# MODULATION    adiabatic\n"
        "# EXCITEWIDTH   0.0\n# INVERTWIDTH   51.44\n# INTEGRAL      0.5\n"
        "# RF_FRACTION   0.5\n";
    for (int i = 0; i < 400; ++i) appendf(text, "%8.3f %8.1f 1.0\n", 0.0, 1023.0);
    const std::string path = host::userdir + "/shapelib/" + kChirpShapeName + ".RF";
    if (!writeFileReplacing(path, text)) host::abort_message("cannot write %s", path.c_str());
    host::GeneratedShape shape{};
    shape.pw = host::gen_shapelistpw(kChirpShapeName, Tp, host::OBSch);
    shape.pwr = 42;
    shape.pwrf = 2048;
    std::snprintf(shape.name, sizeof shape.name, "%s", kChirpShapeName);
    return shape;
}

}  // namespace orv
