#include "engine/shape_names.h"

#include <cstdio>

#include "base/error.h"
#include "base/files.h"
#include "engine/shapefile.h"
#include "engine/source.h"
#include "host/host.h"

namespace orv {

bool acceptShapeName(const std::string& name, const std::string& path)
{
    if (!safeName(name)) {
        // A line break or other control character would also break the file's NAME line.
        host::warn_message(
            "Gradient shape name \"%s\" refused: it must not be empty or contain '/', "
            "\"..\", blanks or control characters",
            host::printable(name).c_str());
        return false;
    }
    if (path.size() > kMaxTextLength) {
        host::warn_message("Gradient shape file path \"%s\" refused: longer than %zu characters",
                           host::printable(path).c_str(), kMaxTextLength);
        return false;
    }
    return true;
}

std::int32_t checkForFilename(std::string& name, std::string& outPath)
{
    const std::string base = name;
    for (long k = 1;; ++k) {
        const std::string candidate = base + std::to_string(k);
        const std::string path = gradShapePath(candidate);
        if (!acceptShapeName(candidate, path)) {
            outPath.clear();
            ORV_REPORT(Err::FileOpen);
            return code(Err::FileOpen);
        }
        // A name is taken when a file of it can be opened for reading; the probe never waits,
        // so a FIFO of that name counts as taken.
        if (!host::openableForReading(path)) {
            name = candidate;
            outPath = path;
            return 0;
        }
    }
}

}  // namespace orv
