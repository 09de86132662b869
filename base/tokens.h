// Reading whitespace-separated tokens from the files the library reads (shape-file headers,
// calibration files, merge inputs), bounded like the host's 256-character buffers.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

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

// The next `limit` tokens as readToken gives them one by one (fewer at the end of the file), read
// a block at a time: the file is read on past the last token, so it is for a reader that reads
// nothing more of it.
std::vector<Token> readTokens(std::FILE* file, std::size_t limit);

}  // namespace orv
