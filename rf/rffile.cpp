#include "rf/rffile.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/files.h"
#include "base/gate.h"
#include "base/params.h"
#include "base/state.h"
#include "base/tokens.h"
#include "host/host.h"
#include "rf/rffields.h"
#include "rf/source.h"
#include "rf/synth.h"

namespace orv {

namespace {

// A keyword's search reads at most this many tokens from the start of the file.
constexpr std::size_t kSearchTokens = 501;

enum class ValueKind { Version, Text, Number };

struct Keyword {
    const char* word;
    ValueKind kind;
    bool required;
    std::string RfHeader::*text;  // where a Text value goes
    double RfHeader::*number;     // where a Version or Number value goes
};

constexpr Keyword kKeywords[] = {
    {"VERSION", ValueKind::Version, false, nullptr, &RfHeader::version},
    {"TYPE", ValueKind::Text, true, &RfHeader::type, nullptr},
    {"MODULATION", ValueKind::Text, true, &RfHeader::modulation, nullptr},
    {"EXCITEWIDTH", ValueKind::Number, true, nullptr, &RfHeader::exciteWidth},
    {"INVERTWIDTH", ValueKind::Number, true, nullptr, &RfHeader::invertWidth},
    {"INTEGRAL", ValueKind::Number, true, nullptr, &RfHeader::integral},
    {"RF_FRACTION", ValueKind::Number, false, nullptr, &RfHeader::rfFraction},
};

// The value token of `word`: the token after the first token (of the first 501) that contains
// it. nullptr when the keyword is missing or is the last token; `bad` when the search met an
// over-long token before it found the value.
const Token* findValue(TokenReader& tokens, const char* word, bool& bad)
{
    bad = false;
    for (std::size_t i = 0; i < kSearchTokens; ++i) {
        const Token* token = tokens.at(i);
        if (!token) return nullptr;
        if (token->tooLong) {
            bad = true;
            return nullptr;
        }
        if (token->text.find(word) == std::string::npos) continue;
        const Token* value = tokens.at(i + 1);
        if (!value) return nullptr;
        if (value->tooLong) bad = true;
        return bad ? nullptr : value;
    }
    return nullptr;
}

// Leading number of a token; false when the token does not begin with a finite number.
bool leadingNumber(const std::string& text, double& value)
{
    const char* begin = text.c_str();
    char* end = nullptr;
    value = std::strtod(begin, &end);
    return end != begin && std::isfinite(value);
}

// Stores a keyword's value token in the header; false when the value is unusable (a text holding
// a NUL, or a number that is none). Generated files carry "KDQv1.3" as the version: not a number,
// so version 0.
bool storeValue(RfHeader& header, const Keyword& key, const std::string& text)
{
    double number = 0;
    switch (key.kind) {
    case ValueKind::Version:
        header.*key.number = leadingNumber(text, number) ? number : 0;
        return true;
    case ValueKind::Text:
        if (text.find('\0') != std::string::npos) return false;
        header.*key.text = text;
        return true;
    case ValueKind::Number:
        if (!leadingNumber(text, number)) return false;
        header.*key.number = number;
        return true;
    }
    return false;
}

// A width the host plays: a positive finite number. A width parameter the set lacks reads as 0,
// which would play no pulse and give an infinite bandwidth later; it is reported at the call.
bool playableWidth(double width)
{
    return width > 0 && std::isfinite(width);
}

void headerMessages(const RfPulse& rf, const char* name)
{
    if (rf.error == code(Err::RfHeaderIncomplete))
        orv_abort_message("ERROR rf shape '%s': incorrect header information",
                          host::printable(name).c_str());
    else if (rf.error == code(Err::RfShapeMissing))
        orv_abort_message("ERROR: Can not find RF shape '%s.RF'", host::printable(name).c_str());
    if (rf.header.rfFraction < 0 || rf.header.rfFraction > 1)
        orv_abort_message("ERROR rf shape '%s': RF Fraction must be between 0 and 1",
                          host::printable(name).c_str());
}

// What the reading of a header stored, by the version of the file's bytes (host::Input::version,
// never the same for other bytes): a file the run has read is not parsed again. The keywords
// whose values were stored (bit k for kKeywords[k]), their values, and whether the header was
// incomplete.
struct ReadHeader {
    std::uint64_t version;
    RfHeader values;
    unsigned stored;
    bool incomplete;
};
constexpr std::size_t kReadHeaders = 8;
std::vector<ReadHeader> readHeaders;

ReadHeader parseHeader(std::FILE* in, std::uint64_t version)
{
    // Every search starts at the top and reads at most 501 tokens, plus the value after a match;
    // the file is read once, as far as the searches go.
    TokenReader tokens(in);
    ReadHeader read{version, {}, 0, false};
    for (std::size_t k = 0; k < std::size(kKeywords); ++k) {
        const Keyword& key = kKeywords[k];
        bool bad = false;
        const Token* value = findValue(tokens, key.word, bad);
        if (!value) {
            // An over-long token makes the header unusable, whichever keyword it hides.
            if (key.required || bad) read.incomplete = true;
            continue;
        }
        if (storeValue(read.values, key, value->text))
            read.stored |= 1u << k;
        else
            read.incomplete = true;
    }
    return read;
}

ReadHeader headerOf(host::Input& in)
{
    if (in.version == 0) return parseHeader(in.file.get(), 0);
    for (auto it = readHeaders.begin(); it != readHeaders.end(); ++it) {
        if (it->version != in.version) continue;
        std::rotate(readHeaders.begin(), it, it + 1);
        return readHeaders.front();
    }
    if (readHeaders.size() == kReadHeaders) readHeaders.pop_back();
    readHeaders.insert(readHeaders.begin(), parseHeader(in.file.get(), in.version));
    return readHeaders.front();
}

// The header's stores into `header`: a keyword not found or not stored leaves its field as it
// was.
void storeHeader(const ReadHeader& read, RfHeader& header)
{
    for (std::size_t k = 0; k < std::size(kKeywords); ++k) {
        if ((read.stored & (1u << k)) == 0) continue;
        const Keyword& key = kKeywords[k];
        if (key.text)
            header.*key.text = read.values.*key.text;
        else
            header.*key.number = read.values.*key.number;
    }
}

}  // namespace

void readRfPulse(RfPulse& rf)
{
    // The name becomes a path and must fit the host's path buffer with its ".RF".
    const std::string file = rf.pulseName + ".RF";
    char path[kMaxTextLength + 1];
    // A name that can name no file is said to be one, before the shape is "not found".
    if (warnUnusableName("RF shape", rf.pulseName, file.size()) || !safeName(rf.pulseName) ||
        !host::appdirFind(file.c_str(), "shapelib", path, "", 4, sizeof path)) {
        ORV_FAIL(rf, Err::RfShapeMissing);
    }
    // Found as a regular file, but opened once more: what is read is what the opener checked.
    host::Input opened = host::openInput(path, host::InputKind::Shape);
    if (!opened.file) {
        host::warn_message("RF shape file %s %s", host::printable(path).c_str(),
                           opened.why.c_str());
        ORV_FAIL(rf, Err::RfShapeMissing);
    }
    const ReadHeader read = headerOf(opened);
    storeHeader(read, rf.header);
    if (read.incomplete) ORV_FAIL(rf, Err::RfHeaderIncomplete);
    if (rf.display == 3) displayRf(rf);
}

// How the gate's refusal names a pulse (base/gate.h): the shape name the program gave it.
static const char* gateKind(const RfPulse&)
{
    return "RF pulse";
}
static const std::string& gateName(const RfPulse& rf)
{
    return rf.pulseName;
}
// What initRf leaves as it was (and init_rf, which also sets the coil): the settings and samples
// of a synthesis, the generated shape's name and the calibration's parameter names.
static constexpr std::uint64_t kInitRfLeaves =
    fieldBits(RfField::generatorType, RfField::resolution, RfField::stem, RfField::shapeFile,
              RfField::coarseParamName, RfField::fineParamName, RfField::numPoints,
              RfField::amplitude, RfField::frequency, RfField::phase, RfField::numPars,
              RfField::pars, RfField::lobes, RfField::cutoff, RfField::hsMu, RfField::hsBeta);
// The settings a synthesis takes from the record where the settings array gives none (lobes from
// its third value on, cutoff, mu and beta), and leaves normalised in it.
static constexpr RfField kSynthesisSetting[] = {RfField::lobes, RfField::cutoff, RfField::hsMu,
                                                RfField::hsBeta};
static constexpr std::uint64_t kSynthesisSettings =
    fieldBits(RfField::lobes, RfField::cutoff, RfField::hsMu, RfField::hsBeta);

// How shape_rf uses the pulse's fields: a shape of a generator is synthesised (every field but
// the calibration's names computed, the settings above read), any other read from its file (the
// synthesis's fields left as they were, but the stem and the generator's kind).
static FieldUse shapeRfUse(const char* name)
{
    const std::span<const RfGenerator> generators = rfGenerators();
    const bool synthesised =
        name && std::any_of(generators.begin(), generators.end(), [name](const RfGenerator& g) {
            return std::string_view(g.name) == name;
        });
    if (!synthesised)
        return {kEveryField, kInitRfLeaves & ~fieldBits(RfField::generatorType, RfField::stem), 0};
    return {kEveryField & ~kSynthesisSettings,
            fieldBits(RfField::coarseParamName, RfField::fineParamName), kSynthesisSettings};
}

FieldUse keptUse(const FieldUse& use, const RfPulse& left)
{
    if (left.generatorType == RF_FROM_FILE || use.ownDesign == 0) return use;
    // The settings each generator designs with: the lobe count of the sinc and Mao pulses, the
    // cutoff of the gaussian and hyperbolic-secant ones (which compute mu and beta from it).
    const bool lobes = left.generatorType == RF_SINC || left.generatorType == RF_MAO;
    const bool cutoff = left.generatorType == RF_GAUSS || left.generatorType == RF_HS ||
                        left.generatorType == RF_HS_AFP;
    const bool hs = left.generatorType == RF_HS || left.generatorType == RF_HS_AFP;
    const bool uses[] = {lobes, cutoff, false, false};
    FieldUse kept = use;
    for (int k = 0; k < 4; ++k) {
        const std::uint64_t bit = fieldBits(kSynthesisSetting[k]);
        kept.ownDesign &= ~bit;
        kept.unread |= bit;
        const bool given = left.numPars > k + 2;
        const bool computed = hs && k >= 2;
        if (given || computed) continue;  // written
        if (uses[k]) {
            kept.ownDesign |= bit;
            kept.unread &= ~bit;
        } else {
            kept.untouched |= bit;
        }
    }
    return kept;
}

void init_rf(RfPulse& rf, const char* name, double duration, double flip, double rof1, double rof2)
{
    BlockCall call(__func__);
    call << name << duration << flip << rof1 << rof2;
    const BlockGate<RfPulse> computing(std::move(call), {&rf},
                                       {FieldUse{kEveryField, kInitRfLeaves, 0}});
    if (!computing) return;
    if (!name) name = "";
    initRf(rf);
    rf.pulseName = name;
    rf.rfcoil = orv::rfcoil;
    rf.rfDuration = host::gen_shapelistpw(name, duration, host::OBSch);
    rf.flip = flip;
    rf.rof1 = rof1;
    rf.rof2 = rof2;
    rf.flipMult = 1;
    if (!playableWidth(rf.rfDuration)) {
        rf.error = code(Err::InvalidRfDuration);
        ORV_REPORT(Err::InvalidRfDuration);
    }
    readRfPulse(rf);
    headerMessages(rf, name);
}

void shape_rf(RfPulse& rf, const char* stem, const char* name, double duration, double flip,
              double rof1, double rof2)
{
    BlockCall call(__func__);
    call << stem << name << duration << flip << rof1 << rof2;
    const BlockGate<RfPulse> computing(std::move(call), {&rf}, {shapeRfUse(name)});
    if (!computing) return;
    if (!stem) stem = "";
    if (!name) name = "";
    initRf(rf);
    rf.stem = stem;
    rf.pulseName = name;
    rf.rfcoil = orv::rfcoil;
    rf.rfDuration = duration;
    rf.flip = flip;
    rf.rof1 = rof1;
    rf.rof2 = rof2;
    rf.flipMult = 1;
    genRf(rf);
    if (rf.generatorType == RF_FROM_FILE) {
        rf.rfDuration = host::gen_shapelistpw(name, duration, host::OBSch);
        const bool widthValid = playableWidth(rf.rfDuration);
        if (!widthValid) {
            rf.error = code(Err::InvalidRfDuration);
            ORV_REPORT(Err::InvalidRfDuration);
        }
        readRfPulse(rf);
        if (widthValid) rf.bandwidth = headerBandwidth(rf);
    }
    headerMessages(rf, name);
}

}  // namespace orv
