// Rudo's command line and the run of the whole program, without its process.
#include <cstdio>
#include <exception>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "generator/design.h"
#include "host/host.h"

namespace rudo {

// run appends this text on a second line after every usage error.
const char* const kUsage =
    "usage: Rudo NAME.RF -w \"TEMPLATE LENGTH\" -s STEP -p POWER -l REFLENGTH [-header i] [-0]";

namespace {

// An argument as a message quotes it.
std::string shown(const std::string& text)
{
    return host::printable(text);
}

// The value after an option.
const std::string& optionValue(const std::vector<std::string>& args, std::size_t& i)
{
    // i points at the option and the value is the next word; i is moved onto the value so the
    // caller's loop resumes after it, e.g. {"-s","5"} with i=0 leaves i=1.
    if (i + 1 >= args.size()) throw UsageError("option " + shown(args[i]) + " needs a value");
    return args[++i];
}

double optionNumber(const std::vector<std::string>& args, std::size_t& i, const char* what)
{
    const std::string& option = args[i];
    const std::string& text = optionValue(args, i);
    double value = 0;
    // The message names the option word and what it means, and quotes the rejected value.
    if (!parseNumber(text, value))
        throw UsageError(option + " (" + what + "): '" + shown(text) + "' is not a finite number");
    return value;
}

// "-w": the template's name and the pulse length (s), in one argument.
void templateOption(const std::vector<std::string>& args, std::size_t& i, Request& r)
{
    const std::string& text = optionValue(args, i);
    char name[256] = {}, length[256] = {}, extra[2] = {};
    // A text of 256 bytes or more, or one holding a NUL, is not scanned and counts as zero fields,
    // so no %255s can overrun its buffer. The third conversion catches trailing words: "T 1e-3 x"
    // gives 3 fields and "T" gives 1, and both are refused.
    const int fields = text.size() < sizeof name && text.find('\0') == std::string::npos
                           ? std::sscanf(text.c_str(), "%255s%255s%1s", name, length, extra)
                           : 0;
    if (fields != 2) throw UsageError("-w needs \"TEMPLATE LENGTH\", got '" + shown(text) + "'");
    r.templateName = name;
    if (!parseNumber(length, r.length))
        throw UsageError("-w: the pulse length '" + shown(length) + "' is not a finite number");
    r.haveTemplate = true;
}

}  // namespace

Request parseArguments(const std::vector<std::string>& args)
{
    Request r;
    bool haveStep = false, havePower = false, haveReference = false;
    // Options may come in any order; a repeated option overwrites the earlier value.
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "-w") {
            templateOption(args, i, r);
        } else if (a == "-s") {
            r.step = optionNumber(args, i, "step, us");
            haveStep = true;
        } else if (a == "-p") {
            r.power = optionNumber(args, i, "reference power, dB");
            havePower = true;
        } else if (a == "-l") {
            r.referenceLength = optionNumber(args, i, "reference length, us");
            haveReference = true;
        } else if (a == "-header") {
            if (optionValue(args, i) != "i")
                throw UsageError("-header: only 'i' (the imaging keyword header) is made");
        } else if (a == "-0") {
            // Phases start from 0 at the pulse start: the only form this generator writes.
        } else if (!a.empty() && a[0] == '-') {
            // An empty word is not taken as an option: it becomes the output but leaves it empty,
            // so a later word can still take that place.
            throw UsageError("unknown option " + shown(a));
        } else if (r.output.empty()) {
            r.output = a;
        } else {
            throw UsageError("more than one output name ('" + shown(r.output) + "', '" + shown(a) +
                             "')");
        }
    }
    // These are checked only after the whole loop, so an error found inside the loop is reported
    // first; missing values are reported in this order.
    if (r.output.empty()) throw UsageError("no output name (NAME.RF)");
    if (!r.haveTemplate) throw UsageError("no template (-w)");
    if (!haveStep) throw UsageError("no step (-s)");
    if (!havePower) throw UsageError("no reference power (-p)");
    if (!haveReference) throw UsageError("no reference length (-l)");
    return r;
}

int run(const std::vector<std::string>& args, const char* userdir, std::string& message,
        Generated* generated)
{
    message.clear();
    try {
        const Request request = parseArguments(args);
        // Checked after parsing, so a usage error takes precedence over a missing directory.
        if (!userdir || !*userdir)
            throw std::runtime_error("ORV_USERDIR (the user directory) is not set");
        const Generated written = generate(request, userdir);
        // generated may be null, and it is filled only when generation succeeds.
        if (generated) *generated = written;
        return 0;
    } catch (const UsageError& e) {
        message = std::string("Rudo: ") + e.what() + "\n" + kUsage;
        return kExitUsage;
    } catch (const std::bad_alloc&) {
        // Caught before std::exception, from which std::bad_alloc derives; otherwise its what()
        // text would be shown instead.
        message = "Rudo: Insufficient memory";
        return kExitFailed;
    } catch (const std::exception& e) {
        // Covers the runtime_error for a missing directory and any std::exception from generate;
        // exceptions of other types propagate to the caller.
        message = std::string("Rudo: ") + e.what();
        return kExitFailed;
    }
}

}  // namespace rudo
