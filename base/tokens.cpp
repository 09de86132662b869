#include "base/tokens.h"

#include <algorithm>

namespace orv {

namespace {
constexpr bool blank(int c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// blank() of every byte, for the block reader's loops.
struct BlankBytes {
    bool of[256];
    constexpr BlankBytes() : of()
    {
        for (int c = 0; c < 256; ++c) of[c] = blank(c);
    }
    bool operator()(char c) const { return of[static_cast<unsigned char>(c)]; }
};
constexpr BlankBytes blankByte;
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

const Token* TokenReader::at(std::size_t k)
{
    // Token k is whole once a later one has begun, or a blank or the end of the file ended it.
    while (!ended_ && (tokens_.size() <= k || (tokens_.size() == k + 1 && inToken_))) readBlock();
    return k < tokens_.size() ? &tokens_[k] : nullptr;
}

void TokenReader::readBlock()
{
    char block[4096];
    const std::size_t n = std::fread(block, 1, sizeof block, file_);
    if (n == 0) {
        ended_ = true;
        inToken_ = false;
        return;
    }
    for (std::size_t i = 0; i < n;) {
        if (!inToken_) {
            while (i < n && blankByte(block[i])) ++i;
            if (i == n) break;
            tokens_.emplace_back();
            inToken_ = true;
        }
        std::size_t end = i;
        while (end < n && !blankByte(block[end])) ++end;
        Token& token = tokens_.back();
        const std::size_t take = std::min(end - i, kMaxTextLength - token.text.size());
        token.text.append(block + i, take);
        if (end - i > take) token.tooLong = true;
        i = end;
        if (end < n) inToken_ = false;
    }
}

}  // namespace orv
