// The echo-planar builder's phase-encode order: the ky line of every echo, shot after shot, its
// table file "t1 = ..." under tablib, and the table's name and entries handed back to the host.
#include <charconv>
#include <cstdint>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/files.h"
#include "base/params.h"
#include "base/state.h"
#include "base/text.h"
#include "base/writeback.h"
#include "engine/raster.h"
#include "host/host.h"
#include "modules/epi_internal.h"

namespace orv::epi {

namespace {

// Fills peTable (at most nv entries) and shotSign (one per whole shot): each shot gives its
// first entry and then further ones while their number stays below etl - 1. Centric shots start
// next to the centre and move away from it by nseg/2; linear ones start at -fract_ky + s and
// move up by nseg.
void fillOrder(EpiGradient& epi, std::int32_t nv, bool centric)
{
    const std::size_t room = static_cast<std::size_t>(nv);
    const std::int32_t shots = std::max(truncToInt32(nseg), 0);
    epi.peTable.clear();
    epi.peTable.reserve(room);
    epi.shotSign.assign(static_cast<std::size_t>(shots), 0);
    for (std::int32_t s = 0; s < nseg && (s < shots || epi.peTable.size() < room); ++s) {
        std::int32_t entry = truncToInt32(centric ? s - nseg / 2.0 : s - fract_ky);
        for (std::int32_t j = 0; (j == 0 || j < epi.etl) && epi.peTable.size() < room; ++j) {
            if (j > 0) {
                const double step = centric ? (entry >= 0 ? nseg / 2.0 : -nseg / 2.0) : nseg;
                entry = truncToInt32(entry + step);
            }
            epi.peTable.push_back(entry);
        }
        if (s < shots) epi.shotSign[s] = (!centric || s > nseg / 2.0 - 1.0) ? 1 : -1;
    }
}

// "<seqfil>_nv<nv>_f<fract_ky>_<lin|cen><nseg>[_rev]": one component of a path and a host text,
// refused when it is no safe name or would not fit the host's petable.
std::string tableName(std::int32_t nv, bool centric, bool keepSign)
{
    std::string name = sformat("%s_nv%d_f%d_%s%d", host::seqfil.c_str(), nv, truncToInt32(fract_ky),
                               centric ? "cen" : "lin", truncToInt32(nseg));
    if (keepSign) name += "_rev";
    if (!safeName(name))
        refuse(
            "phase-encode table name '%s' (from seqfil) must not contain '/', '..', a blank or a "
            "control byte",
            host::printable(name).c_str());
    if (name.size() > kMaxTextLength)
        refuse("phase-encode table name '%s' (from seqfil) is longer than %d characters",
               host::printable(name).c_str(), static_cast<int>(kMaxTextLength));
    return name;
}

// The table's path, refused (not cut) when it does not fit the build's buffer.
std::string tablePath(const std::string& name)
{
    const std::size_t capacity = textCapacity();
    std::string path = userPath("tablib/" + name);
    if (path.size() >= capacity)
        refuse("phase-encode table path '%s' is longer than %d characters", path.c_str(),
               static_cast<int>(capacity - 1));
    return path;
}

// An entry as the file and pe_table carry it: negated unless the order keeps its sign.
long long shown(std::int32_t entry, bool keepSign)
{
    return keepSign ? entry : -static_cast<long long>(entry);
}

void writeTableFile(const std::vector<std::int32_t>& table, const std::string& name, bool keepSign)
{
    std::string text = "t1 = ";
    char number[24];
    for (std::int32_t entry : table) {
        // As "%lld " prints it.
        text.append(number,
                    std::to_chars(number, number + sizeof number, shown(entry, keepSign)).ptr);
        text += ' ';
    }
    text += '\n';
    const std::string path = tablePath(name);
    // The table in place already (a later array element): no temporary file for it.
    if (holdsText(path, text)) return;
    ReplacingFile file(path);
    if (!file.isOpen()) {
        // The run's text names the table only: the path and the reason are said first.
        host::warn_message("Warning: phase-encode table %s cannot be written: %s\n",
                           host::printable(path).c_str(), file.why().c_str());
        host::abort_message("Error opening file %s\n", name.c_str());
    }
    if (!file.write(text) || !file.commit())
        refuse("Error writing file %s (%s)", name.c_str(), file.why().c_str());
}

}  // namespace

void writeOrder(EpiGradient& epi, std::int32_t nv, bool centric)
{
    fillOrder(epi, nv, centric);
    const bool keepSign = charAt(ky_order, 1) == 'r';
    const std::string name = tableName(nv, centric, keepSign);
    writeTableFile(epi.peTable, name, keepSign);
    host::petable = name;
    putstring("petable", name.c_str());
    host::putCmd("exists('pe_table','parameter'):$ex\n");
    host::putCmd("if ($ex > 0) then\n");
    host::putCmd("  pe_table = 0\n");
    for (std::size_t i = 0; i < epi.peTable.size(); ++i)
        host::putCmd("  pe_table[%d] = %lld\n", static_cast<int>(i + 1),
                     shown(epi.peTable[i], keepSign));
    host::putCmd("endif\n");
}

}  // namespace orv::epi
