// Rudo: the host's external shape generator, as this stand-in has it. It makes one kind of
// shape, a WURST adiabatic inversion (a linear frequency sweep under a WURST amplitude envelope),
// from a template in the user's wave library, and writes it as an RF shape file in the user's
// shape library with the keyword header the library reads and the record the host hands back.
//
//   Rudo NAME.RF -w "TEMPLATE LENGTH" -s STEP -p POWER -l REFLENGTH [-header i] [-0]
//
// LENGTH in s, STEP and REFLENGTH in µs, POWER in dB: a 90° hard pulse of REFLENGTH reaches its
// flip at POWER. The user directory comes from the environment variable ORV_USERDIR.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "generator/design.h"

namespace {

constexpr int kExitFailed = 1;  // bad template, bad values, a file that cannot be written
constexpr int kExitUsage = 2;   // bad command line

struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

const char* const kUsage =
    "usage: Rudo NAME.RF -w \"TEMPLATE LENGTH\" -s STEP -p POWER -l REFLENGTH [-header i] [-0]";

// The value after an option.
const std::string& optionValue(const std::vector<std::string>& args, std::size_t& i)
{
    if (i + 1 >= args.size()) throw UsageError("option " + args[i] + " needs a value");
    return args[++i];
}

double optionNumber(const std::vector<std::string>& args, std::size_t& i, const char* what)
{
    const std::string& option = args[i];
    const std::string& text = optionValue(args, i);
    double value = 0;
    if (!rudo::parseNumber(text, value))
        throw UsageError(option + " (" + what + "): '" + text + "' is not a finite number");
    return value;
}

// "-w": the template's name and the pulse length (s), in one argument.
void templateOption(const std::vector<std::string>& args, std::size_t& i, rudo::Request& r)
{
    const std::string& text = optionValue(args, i);
    char name[256] = {}, length[256] = {}, extra[2] = {};
    const int fields = text.size() < sizeof name
                           ? std::sscanf(text.c_str(), "%255s%255s%1s", name, length, extra)
                           : 0;
    if (fields != 2) throw UsageError("-w needs \"TEMPLATE LENGTH\", got '" + text + "'");
    r.templateName = name;
    if (!rudo::parseNumber(length, r.length))
        throw UsageError(std::string("-w: the pulse length '") + length +
                         "' is not a finite number");
    r.haveTemplate = true;
}

rudo::Request parseArguments(const std::vector<std::string>& args)
{
    rudo::Request r;
    bool haveStep = false, havePower = false, haveReference = false;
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
            throw UsageError("unknown option " + a);
        } else if (r.output.empty()) {
            r.output = a;
        } else {
            throw UsageError("more than one output name ('" + r.output + "', '" + a + "')");
        }
    }
    if (r.output.empty()) throw UsageError("no output name (NAME.RF)");
    if (!r.haveTemplate) throw UsageError("no template (-w)");
    if (!haveStep) throw UsageError("no step (-s)");
    if (!havePower) throw UsageError("no reference power (-p)");
    if (!haveReference) throw UsageError("no reference length (-l)");
    return r;
}

}  // namespace

int main(int argc, char** argv)
{
    try {
        const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
        const rudo::Request request = parseArguments(args);
        const char* userdir = std::getenv("ORV_USERDIR");
        if (!userdir || !*userdir)
            throw std::runtime_error("ORV_USERDIR (the user directory) is not set");
        rudo::generate(request, userdir);
        return 0;
    } catch (const UsageError& e) {
        std::fprintf(stderr, "Rudo: %s\n%s\n", e.what(), kUsage);
        return kExitUsage;
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "Rudo: Insufficient memory\n");
        return kExitFailed;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "Rudo: %s\n", e.what());
        return kExitFailed;
    }
}
