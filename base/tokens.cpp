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
    while (tokens_.size() <= k && readOne()) {}
    return k < tokens_.size() ? &tokens_[k] : nullptr;
}

bool TokenReader::refill()
{
    at_ = 0;
    size_ = std::fread(block_, 1, sizeof block_, file_);
    return size_ > 0;
}

bool TokenReader::readOne()
{
    for (;;) {
        while (at_ < size_ && blankByte(block_[at_])) ++at_;
        if (at_ < size_) break;
        if (!refill()) return false;
    }
    Token& token = tokens_.emplace_back();
    for (;;) {
        std::size_t end = at_;
        while (end < size_ && !blankByte(block_[end])) ++end;
        const std::size_t take = std::min(end - at_, kMaxTextLength - token.text.size());
        token.text.append(block_ + at_, take);
        if (end - at_ > take) token.tooLong = true;
        at_ = end;
        // Ended by a blank, or by the end of the file.
        if (at_ < size_ || !refill()) return true;
    }
}

}  // namespace orv
