/*
 * Turns numbered library error codes into message text and report blocks, and sends refusals and
 * abort messages to the host as warnings or run-ending messages. The shared globals orvabort and
 * orverror tie the pieces together. displayError and orv_abort_message read orvabort to choose
 * between printing, warning and ending the run, and they record the outcome in orverror: 1 for a
 * numbered error, 2 for an abort message turned into a warning. Refusals are prefixed with the
 * escaped sequence name from seqfil(), which is cached until the host's value changes.
 */
#include "base/error.h"

#include <cstdarg>
#include <string>

#include "base/output.h"
#include "base/state.h"
#include "base/text.h"
#include "base/writeback.h"
#include "host/host.h"

namespace orv {

namespace {

// The numbered messages, index = code. Each line ends in a newline; a few carry a trailing blank.
constexpr const char* kMessages[] = {
    nullptr,
    "Gradient amplitude exceeds maximum allowed value.\n",
    "Maximum number of waveform names exceeded.\n",
    "Invalid shape.\n",
    "Input parameter(s) not supplied or invalid.\n",
    "Calculated gradient exceeds maximum gradient strength.\n",
    "Duration invalid.\n",
    "Invalid result of gradient calculation.\n",
    "Over-determined gradient.\n",
    "Spectral width overdetermined.\n",
    "Spectral width exceeds maximum spectral width of system.\n",
    "RF-pulse not found.\n",
    "Granularity violation - Timing does not adhere to granularity.\n",
    "Slew rate violation or invalid slew rate.\n",
    "Illegal gradient start value.\n",
    "File open failed.\n",
    "Invalid duration for gradient padding.\n",
    "Resolution is invalid.\n",
    "Illegal location for gradient padding.\n",
    "Steps invalid.\n",
    "Triangular gradient required.\n",
    "Waveform does not have plateau region.\n",
    "Invalid RF-fraction.\n",
    "Not all RF-pulse header entries could be located.\n",
    "RF-pulse shape does not exist.\n",
    "Not all shaped gradient header entries could be located.\n",
    "Deletion of shaped gradient file failed.\n",
    "Gradient administration function called with undefined action\n",
    "Input file 1 doesn't exist.\n",
    "Slice select amplitude must be supplied.\n",
    "Points in header and file do not agree.\n",
    "Scaling of waveform exceeds maximum DAC value.\n",
    "Invalid calc flag.\n",
    "Memory allocation error.\n",
    "Solution cannot be found from input parameters.\n",
    "Input parameters are inconsistent.\n",
    "Number of points not valid.\n",
    "Maximum Gradient magnitude is invalid.\n",
    "A software error has occurred in the library.\n",
    "Bandwidth invalid.\n",
    "Field of view invalid.\n",
    "Increment invalid.\n",
    "RF Bandwidth invalid.\n",
    "Invalid Echo-fraction.\n",
    "Unsupported ramp shape.\n",
    "Invalid ramp time.\n",
    "Input file 2 doesn't exist.\n",
    "RF Duration not valid.\n",
    "Crusher amplitude exceeds maximum allowed value.\n",
    "Invalid crusher duration.\n",
    "The new duration supplied is less than the waveform duration.\n",
    "Unable to remove file.\n",
    "Granularity violation of TRIANGULAR shape\nDuration not an even multiple of granularity.\n",
    "Invalid flip angle - Flip angle smaller than 0.\n",
    "RF calibration file not found.\n",
    "No entry for RF coil in RF calibration file.\n",
    "Unknown calibraion case - case not implemented.\n",
    "RF power level - coarse - exceeds maximum value.\n",
    "RF power level - fine - exceeds maximum value.\n",
    "RF amplifier unblank duration larger \nthen butterfly crusher 1 duration.\n",
    "RF amplifier blank duration larger \nthen butterfly crusher 1 duration.\n",
    "No negative Polarity allowed if polarity\nflag is set to FALSE.\n",
    "More then one phase encode offset parameter supplied.\n",
    "Refocus gradient structure contains a populated \nparameter / structure element that is not "
    "used.\n",
    "Dephase gradient structure contains a populated \nparameter / structure element that is not "
    "used.\n",
    "Phase encode gradient structure contains a populated \nparameter /structure element that is "
    "not used.\n",
    "Generic gradient structure contains a populated \nparameter /structure element that is not "
    "used.\n",
    "Invalid RF flip angle. Flip smaller or equal zero.\n",
    "All gradient waveforms are undefined.\n",
    "Gradient durations not equal.\n",
    "Gradient duty cycle exceeded.\n",
    "Parameter VENC invalid. \n",
    "Butterfly crusher duration too short.\n",
    "No solution found for flowcomp gradients.\n",
    "Flowcomp gradient Separation error.\n",
};
// The table has 75 entries, but index 0 is a nullptr placeholder and is not counted, so 74 codes
// remain, matching Err::FlowcompSeparation.
constexpr int kMessageCount = static_cast<int>(sizeof kMessages / sizeof kMessages[0]) - 1;
static_assert(kMessageCount == 74);

constexpr const char* kPanic = "P A N I C - Unknown error occured.\n";

}  // namespace

const char* errorMessage(std::int32_t code)
{
    // Code 0, negative codes and anything from 75 upwards (Err::End, for example) get the panic
    // text, so the nullptr at index 0 is never returned.
    if (code < 1 || code > kMessageCount) return kPanic;
    return kMessages[code];
}

void displayError(std::int32_t code, const char* file, const char* function, long line)
{
    // Computed again silently: the element that computed it reported it (base/writeback.h).
    if (computingSilently()) return;
    // The flag is set before orvabort is checked, so an error is recorded even when no block is
    // printed, and a call with code 0 clears it back to 0.
    orverror = code != 0 ? 1 : 0;
    // Code 0 only clears the flag, and orvabort 0 records the error without printing anything.
    if (code == 0 || orvabort == 0) return;

    // buildName adds the running build's prefix to the plain function name given by __func__.
    const std::string name = buildName(function);
    outputText("\n");
    outputText("!!!!!!!!!!!!!!!!! E R R O R !!!!!!!!!!!!!!!!!!!!!\n");
    outputText(errorMessage(code));
    outputText("\n");
    outputf("ERROR No.: %i\n", code);
    outputf("File:      %s\n", file ? file : "");
    outputf("Function:  %s\n", name.c_str());
    outputf("Line:      %li\n", line);
    outputText("!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!\n");
    outputText("\n");

    // Only orvabort 2 ends the run, and only after the whole block has been printed; any other
    // nonzero value just prints the block.
    if (orvabort == 2) host::abort_message("ERROR: See Text Output for more information\n");
}

void orv_error_check(int state)
{
    if (state == 0) return;
    // With orvabort 0 no report block was ever printed, so this message tells the user how to get
    // one.
    if (orvabort == 0)
        host::abort_message("ERROR(s) in ORV, set orvabort = 1 for more information");
    host::abort_message("ERROR(s) in ORV, see list or Text Output");
}

const char* seqfil()
{
    // Escaped once for each value the host holds, so that every message quoting it (the refusal
    // prefix among them) shows no byte of it raw, and a pointer handed out stays valid while the
    // value does not change.
    static std::string from, shown;
    // The escaped form is rebuilt only when the host's value differs from the last one seen, so a
    // pointer returned earlier stops being valid once the value changes.
    if (from != host::seqfil) {
        from = host::seqfil;
        shown = host::printable(from);
    }
    return shown.c_str();
}

namespace {
// A refusal's text: "ERROR <seqfil>: " ("ERROR: " without a seqfil), the reason, a newline.
std::string refusalText(const char* format, va_list ap)
{
    const std::string text = vsformat(format, ap);
    // An empty sequence name gives "ERROR: reason\n" instead of "ERROR name: reason\n".
    if (*seqfil() == '\0') return sformat("ERROR: %s\n", text.c_str());
    return sformat("ERROR %s: %s\n", seqfil(), text.c_str());
}
}  // namespace

void refuse(const char* format, ...)
{
    va_list ap;
    va_start(ap, format);
    // refusalText uses up the va_list before va_end is called, and the finished text is then
    // passed as a "%s" argument, never as a format.
    const std::string text = refusalText(format, ap);
    va_end(ap);
    host::abort_message("%s", text.c_str());
}

void warnRefusal(const char* format, ...)
{
    va_list ap;
    va_start(ap, format);
    const std::string text = refusalText(format, ap);
    va_end(ap);
    host::warn_message("%s", text.c_str());
}

void requireAtMost(const char* name, double value, double bound, const char* unit)
{
    // The comparison is negated so that NaN counts as a failure: NaN <= bound is false, so a NaN
    // value is refused like any value above the bound.
    if (!(value <= bound))
        refuse("%s %s%s is above %g%s, the most this system plays", name, asGiven(value).c_str(),
               unit, bound, unit);
}

void orv_abort_message(const char* format, ...)
{
    // The text is formatted once, here; the host receives it as plain text, never as a format,
    // so a '%' in the values reaches the message unchanged. A text longer than the usual
    // 2048-character buffer is passed whole rather than cut.
    va_list ap;
    va_start(ap, format);
    const std::string text = vsformat(format, ap);
    va_end(ap);
    // A nonzero orvabort turns the abort into a warning and sets orverror to 2. During silent
    // recomputation even the warning is dropped. With orvabort 0 the message ends the run whether
    // or not the computation is silent.
    if (orvabort != 0) {
        if (computingSilently()) return;
        host::warn_message("%s", text.c_str());
        orverror = 2;
        return;
    }
    host::abort_message("%s", text.c_str());
}

void endProcessOutOfMemory()
{
    // A nonzero status, so an out-of-memory end is never reported as success.
    constexpr int kNoMemoryStatus = 3;
    throw host::ProcessExit(kNoMemoryStatus, "Insufficient memory");
}

void nomem()
{
    // Unlike endProcessOutOfMemory, this goes through the host's abort message rather than
    // throwing ProcessExit.
    host::abort_message("Insufficient memory");
}

}  // namespace orv
