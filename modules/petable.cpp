// General phase-encode order tables: the order the host parameter "petype" asks for, and the
// writer of table files ("t<n>= v v ... " lines) under the user's tablib directory.
#include <algorithm>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/files.h"
#include "base/statements.h"
#include "base/text.h"
#include "base/writeback.h"
#include "engine/raster.h"
#include "host/host.h"
#include "modules/epi.h"

namespace orv {

namespace {

// Centre to edge: 0, -1, 1, -2, 2, ... ((-1)^k * ceil(k/2)); edge to centre the same reversed.
std::vector<std::int32_t> builtOrder(std::int32_t count, bool fromCentre)
{
    std::vector<std::int32_t> order(static_cast<std::size_t>(count));
    for (std::int32_t k = 1; k < count; ++k) order[k] = order[k - 1] + (k % 2 == 0 ? k : -k);
    if (!fromCentre) std::reverse(order.begin(), order.end());
    return order;
}

}  // namespace

void write_tab_file(const char* name, std::span<const TabTable> tables)
{
    const std::string file = name ? name : "";
    if (!safeName(file))
        refuse("table name '%s' must not contain '/', '..', a blank or a control byte",
               host::printable(file).c_str());
    ReplacingFile out(userPath("tablib/" + file));
    if (!out.isOpen())
        host::abort_message("write_tab_file: error opening file%s\n",
                            host::printable(file).c_str());
    for (const TabTable& table : tables) {
        // An abort leaves the previous file as it was: the new one is renamed into place whole.
        if (table.number < 1 || table.number > 60)
            host::abort_message("write_tab_file: invalid table number = %d", table.number);
        std::string line = sformat("t%d= ", table.number);
        for (std::int32_t v : table.values) appendf(line, "%d ", v);
        line += '\n';
        out.write(line);
    }
    if (!out.commit())
        refuse("error writing file %s (%s)", host::printable(file).c_str(), out.why().c_str());
}

int set_pe_order()
{
    const std::int32_t petype = truncToInt32(host::getvalnwarn("petype"));
    if (petype == 1) {
        if (host::petable.empty() || host::petable == "n" || host::petable == "N") return 0;
        // The host loads the table from tablib under this name.
        if (!safeName(host::petable))
            refuse("table name '%s' must not contain '/', '..', a blank or a control byte",
                   host::printable(host::petable).c_str());
        loadtable(host::petable.c_str());
        return 1;
    }
    if (petype != 2 && petype != 3) {
        putstring("petable", "");
        return 0;
    }
    const std::int32_t nvi = truncToInt32(host::nv);
    if (nvi < 1) refuse("nv must be at least 1 (nv = %s)", asGiven(host::nv).c_str());
    // The table is sized from nv: held to the lines the hardware plays before it is allocated.
    requireAtMost("nv", host::nv, host::maxLines);
    const std::vector<std::int32_t> order = builtOrder(nvi, petype == 2);
    host::petable = petype == 2 ? "centertomax" : "maxtocenter";
    const TabTable tables[] = {{1, order}};
    write_tab_file(host::petable.c_str(), tables);
    host::settable(host::t1, nvi, order.data());
    putstring("petable", host::petable.c_str());
    return 1;
}

}  // namespace orv
