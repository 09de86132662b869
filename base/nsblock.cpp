#include "base/nsblock.h"
#include "base/error.h"

#include <algorithm>

#include "base/params.h"
#include "host/host.h"

namespace orv {

void check_nsblock()
{
    if (!(host::ticks > 0) && !switchedOn(host::ir)) return;
    if (blockslices == 0) {
        nsblock = 1;
        return;
    }
    if (host::seqcon.size() < 2 || host::seqcon[1] != 'c') return;
    // Truncated toward zero; a count beyond the int32 range saturates instead of being undefined.
    const int n = static_cast<int>(std::clamp(host::ns, -2147483648.0, 2147483647.0));
    // A block size below 1 has no meaning; the remainder test would divide by zero.
    if (nsblock <= 0) refuse("Invalid slice block size nsblock (%d) for blocked slices", nsblock);
    if (n % nsblock > 0)
        host::abort_message("Number of slices (%d) must be a multiple of %d (blocked slices)\n", n,
                            nsblock);
}

}  // namespace orv
