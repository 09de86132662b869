// Numbered library errors, report blocks and aborts.
//
// The one way to report: a calculation that fails stores the code in its record and returns,
//     if (!(g.resolution > 0)) ORV_FAIL(g, Err::InvalidResolution);
//     if (...) ORV_FAIL(g, Err::InvalidDuration, false);        // a function that returns a value
// and a report that belongs to no record is
//     ORV_REPORT(Err::RemoveFailed);
// Both name the calling function (__func__; never report from inside a lambda, whose name is
// "operator()") and the source name `kSource`, which every folder defines once in its own
// "<folder>/source.h".
#pragma once

#include <cstdint>

namespace orv {

// The codes of the message table (errorMessage), by name; the values are the numbers printed. A
// new code takes the next number, before End, and its text in the table (base/error.cpp).
enum class Err : std::int32_t {
    None = 0,
    GradientTooLarge = 1,
    TooManyWaveformNames = 2,
    InvalidShape = 3,
    InvalidInput = 4,
    CalculatedGradientTooLarge = 5,
    InvalidDuration = 6,
    InvalidResult = 7,
    OverDetermined = 8,
    SpectralWidthOverdetermined = 9,
    SpectralWidthTooLarge = 10,
    RfPulseNotFound = 11,
    Granularity = 12,
    SlewRate = 13,
    IllegalStartValue = 14,
    FileOpen = 15,
    PadDuration = 16,
    InvalidResolution = 17,
    PadLocation = 18,
    InvalidSteps = 19,
    TriangleRequired = 20,
    NoPlateau = 21,
    InvalidRfFraction = 22,
    RfHeaderIncomplete = 23,
    RfShapeMissing = 24,
    GradientHeaderIncomplete = 25,
    GradientFileDeletion = 26,
    UndefinedAdminAction = 27,
    InputFile1Missing = 28,
    SliceAmplitudeMissing = 29,
    PointsMismatch = 30,
    DacOverflow = 31,
    InvalidCalcFlag = 32,
    OutOfMemory = 33,
    NoSolution = 34,
    Inconsistent = 35,
    InvalidPointCount = 36,
    InvalidMaxGrad = 37,
    SoftwareError = 38,
    InvalidBandwidth = 39,
    InvalidFov = 40,
    InvalidIncrement = 41,
    InvalidRfBandwidth = 42,
    InvalidEchoFraction = 43,
    UnsupportedRamp = 44,
    InvalidRampTime = 45,
    InputFile2Missing = 46,
    InvalidRfDuration = 47,
    CrusherTooLarge = 48,
    InvalidCrusherDuration = 49,
    NewDurationTooShort = 50,
    RemoveFailed = 51,
    TriangleGranularity = 52,
    NegativeFlip = 53,
    CalibrationFileMissing = 54,
    NoCoilEntry = 55,
    UnknownCalibrationCase = 56,
    CoarsePowerTooLarge = 57,
    FinePowerTooLarge = 58,
    UnblankTooLong = 59,
    BlankTooLong = 60,
    NegativePolarity = 61,
    MultiplePhaseOffsets = 62,
    RefocusUnusedField = 63,
    DephaseUnusedField = 64,
    PhaseUnusedField = 65,
    GenericUnusedField = 66,
    NonPositiveFlip = 67,
    NoWaveforms = 68,
    UnequalDurations = 69,
    DutyCycleExceeded = 70,
    InvalidVenc = 71,
    CrusherTooShort = 72,
    NoFlowcompSolution = 73,
    FlowcompSeparation = 74,
    End,  // one past the last code (no code): keep it last, the tests walk the codes up to it
};
inline constexpr std::int32_t code(Err e)
{
    return static_cast<std::int32_t>(e);
}

// The library source names a report block can carry.
inline constexpr const char* kSourceCommon = "orvCommon";
inline constexpr const char* kSourceGradientLists = "orvGradientLists";
inline constexpr const char* kSourceDutyCycle = "orvDutyCycle";
inline constexpr const char* kSourceAdditions = "orvAdditions";

// Marks the error state and, as orvabort says, prints the report block and may end the run.
// `function` is the plain name; the running build's prefix is added here.
void displayError(std::int32_t code, const char* source, const char* function, long line);
inline void displayError(Err e, const char* source, const char* function, long line)
{
    displayError(code(e), source, function, line);
}
// The message text of a code (one or two lines, each ending in '\n'); panic text otherwise.
const char* errorMessage(std::int32_t code);
void orv_error_check(int state);
void orv_abort_message(const char* format, ...) __attribute__((format(printf, 1, 2)));
[[noreturn]] void nomem();
// The sequence's name ("seqfil") as the sequence's messages quote it: escaped (host::printable).
const char* seqfil();
// Ends the run with one of the program's own refusals (a value it cannot play, a bound it
// holds): "ERROR <seqfil>: " ("ERROR: " without a seqfil) and the text formatted as printf does,
// then a newline.
[[noreturn]] void refuse(const char* format, ...) __attribute__((format(printf, 1, 2)));
// A refusal's reason, in refuse's form, as a warning: said before a fixed message that ends the
// run without naming what to change.
void warnRefusal(const char* format, ...) __attribute__((format(printf, 1, 2)));
// A count or length that sizes a record, a table or a shape file, held to the bound of what the
// hardware can play (host.h) before anything is built: a value above it (NaN too) is refused as
// "NAME VALUE[UNIT] is above BOUND[UNIT], the most this system plays", the value quoted as given.
void requireAtMost(const char* name, double value, double bound, const char* unit = "");
// Ends the whole process where running out of memory leaves nothing to go on with (string
// handles, kernel summaries): the host's ProcessExit with the runner's out-of-memory status and
// "Insufficient memory" (an exit status of 0 would report success).
[[noreturn]] void endProcessOutOfMemory();

namespace detail {
inline std::int32_t codeOf(Err e)
{
    return code(e);
}
inline std::int32_t codeOf(std::int32_t c)
{
    return c;
}
template <typename Record, typename Code>
inline void failRecord(Record& record, Code c, const char* source, const char* function, long line)
{
    record.error = codeOf(c);
    displayError(codeOf(c), source, function, line);
}
}  // namespace detail

}  // namespace orv

// Store `code` (an Err, or a code another operation returned) in `record.error`, report it from
// the calling function, and return (with the value given after the code, if any).
#define ORV_FAIL(record, code, ...)                                               \
    do {                                                                          \
        ::orv::detail::failRecord((record), (code), kSource, __func__, __LINE__); \
        return __VA_ARGS__;                                                       \
    } while (0)

// Report `code` from the calling function (no record, no return).
#define ORV_REPORT(code) \
    ::orv::displayError(::orv::detail::codeOf(code), kSource, __func__, __LINE__)
