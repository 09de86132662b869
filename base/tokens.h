// Reading whitespace-separated tokens from the files the library reads (shape-file headers,
// calibration files, merge inputs), bounded like the host's 256-character buffers.
#pragma once

#include <cstdio>
#include <deque>
#include <string>

#include "base/files.h"

namespace orv {

struct Token {
    std::string text;      // at most kMaxTextLength characters are kept
    bool tooLong = false;  // the token had more; the rest was read and dropped
};

// Reads the next token (white space as the "C" locale has it separates tokens). False at the
// end of the file (token then empty). An over-long token costs no memory: only its first
// kMaxTextLength characters are kept.
bool readToken(std::FILE* file, Token& token);

// The tokens of the rest of a file as readToken gives them one by one, read a block at a time and
// taken apart only as far as they are asked for: a search that finds what it looks for near the
// top reads no more. The file is read on past the token asked for, so the reader is for a file that
// is read no other way meanwhile.
class TokenReader {
public:
    explicit TokenReader(std::FILE* file) : file_(file) {}
    // Token k (from 0), whole; nullptr past the end of the file. What it points to stays while
    // the reader lives.
    const Token* at(std::size_t k);

private:
    bool readOne();  // one more token; false at the end of the file
    bool refill();   // the next block; false at the end of the file

    std::FILE* file_;
    std::deque<Token> tokens_;
    char block_[4096];
    std::size_t at_ = 0, size_ = 0;  // block_[at_, size_) is not read yet
};

}  // namespace orv
