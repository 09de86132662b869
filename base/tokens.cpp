#include "base/tokens.h"

#include <algorithm>

namespace orv {

namespace {
bool blank(int c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}
}  // namespace

bool readToken(std::FILE* file, Token& token)
{
    // The stream is this reader's alone while it reads: no lock per character.
    token.text.clear();
    token.tooLong = false;
    int c = getc_unlocked(file);
    while (c != EOF && blank(c)) c = getc_unlocked(file);
    if (c == EOF) return false;
    while (c != EOF && !blank(c)) {
        if (token.text.size() < kMaxTextLength)
            token.text.push_back(static_cast<char>(c));
        else
            token.tooLong = true;
        c = getc_unlocked(file);
    }
    return true;
}

std::vector<Token> readTokens(std::FILE* file, std::size_t limit)
{
    std::vector<Token> tokens;
    bool inToken = false;  // the last token goes on in the next block
    char block[4096];
    while (tokens.size() < limit || inToken) {
        const std::size_t n = std::fread(block, 1, sizeof block, file);
        if (n == 0) break;
        for (std::size_t i = 0; i < n;) {
            if (!inToken) {
                while (i < n && blank(static_cast<unsigned char>(block[i]))) ++i;
                if (i == n) break;
                if (tokens.size() == limit) return tokens;
                tokens.emplace_back();
                inToken = true;
            }
            std::size_t end = i;
            while (end < n && !blank(static_cast<unsigned char>(block[end]))) ++end;
            Token& token = tokens.back();
            const std::size_t take = std::min(end - i, kMaxTextLength - token.text.size());
            token.text.append(block + i, take);
            if (end - i > take) token.tooLong = true;
            i = end;
            if (end < n) inToken = false;
        }
    }
    return tokens;
}

}  // namespace orv
