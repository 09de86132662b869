// One reader of a whole text as a number, for every reader of outside text (parameter sets,
// records a tool wrote, display records read back, shape headers).
#include <charconv>
#include <cmath>
#include <string_view>
#include <system_error>

#include "host/host.h"

namespace host {

NumberRead readNumber(std::string_view text, double& value)
{
    const char* b = text.data();
    const char* e = b + text.size();
    if (b == e) return NumberRead::Malformed;
    // from_chars ignores the locale and takes no hexadecimal in the general format.
    const auto r = std::from_chars(b, e, value, std::chars_format::general);
    if (r.ptr != e) return NumberRead::Malformed;
    if (r.ec == std::errc::result_out_of_range) return NumberRead::OutOfRange;
    if (r.ec != std::errc()) return NumberRead::Malformed;
    return std::isfinite(value) ? NumberRead::Ok : NumberRead::NotFinite;
}

}  // namespace host
