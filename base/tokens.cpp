#include "base/tokens.h"

namespace orv {

namespace {
bool blank(int c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}
}  // namespace

bool readToken(std::FILE* file, Token& token)
{
    token.text.clear();
    token.tooLong = false;
    int c = std::getc(file);
    while (c != EOF && blank(c)) c = std::getc(file);
    if (c == EOF) return false;
    while (c != EOF && !blank(c)) {
        if (token.text.size() < kMaxTextLength)
            token.text.push_back(static_cast<char>(c));
        else
            token.tooLong = true;
        c = std::getc(file);
    }
    return true;
}

}  // namespace orv
