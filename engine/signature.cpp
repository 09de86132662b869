#include "engine/signature.h"

#include <charconv>

namespace orv {

// to_chars' general form with a precision prints as printf's "%.*g" in the "C" locale.
void appendSignatureReal(std::string& text, double value)
{
    char buf[40];
    const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 17);
    text.append(buf, r.ptr);
    text.push_back(' ');
}

void appendSignatureInt(std::string& text, long value)
{
    char buf[24];
    const auto r = std::to_chars(buf, buf + sizeof buf, value);
    text.append(buf, r.ptr);
    text.push_back(' ');
}

}  // namespace orv
