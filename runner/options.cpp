// The runner's command line: its options, their checks, and --help.
#include <cerrno>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "host/host.h"
#include "runner/internal.h"

namespace host::runner::detail {

const char* const usage =
    "usage: orv-run [--build acquisition|display|timing] [--userdir DIR] [--systemdir DIR]\n"
    "               [--out DIR] [--] PARAMS\n"
    "       orv-run --help | --version\n";

// Command-line words in messages: escaped, an option cut to a readable length, a path whole.
std::string shown(const std::string& word)
{
    return host::quoted(word, host::kTokenShown);
}
std::string shownPath(const std::string& path)
{
    return host::quoted(path, host::kFileNameShown);
}

bool holdsControlByte(const std::string& text)
{
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7f) return true;
    }
    return false;
}

Options parseOptions(const std::vector<std::string>& args, Request& request)
{
    Options o;
    request = Request::Run;
    bool haveParams = false, optionsEnded = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // After "--" a word is the parameter file, whatever it begins with.
        if (!optionsEnded) {
            if (a == "--") {
                optionsEnded = true;
                continue;
            }
            if (a == "-h" || a == "--help" || a == "--version") {
                request = a == "--version" ? Request::Version : Request::Help;
                return o;
            }
        }
        std::string* target = nullptr;
        std::string name = a, value;
        bool inlineValue = false;
        if (!optionsEnded && a.rfind("--", 0) == 0) {
            if (const auto eq = a.find('='); eq != std::string::npos) {
                name = a.substr(0, eq);
                value = a.substr(eq + 1);
                inlineValue = true;
            }
            if (name == "--build")
                target = &o.build;
            else if (name == "--userdir")
                target = &o.userdir;
            else if (name == "--systemdir")
                target = &o.systemdir;
            else if (name == "--out")
                target = &o.out;
            else
                throw UsageError("unknown option " + shown(a));
            if (!inlineValue) {
                if (i + 1 >= args.size())
                    throw UsageError("option " + shown(name) + " needs a value");
                value = args[++i];
            }
            if (value.empty()) throw UsageError("option " + shown(name) + " needs a value");
            // A directory's path reaches the files the run writes (a shape file's first line
            // names its full path): no byte of it may break a line there.
            if (target != &o.build && holdsControlByte(value))
                throw UsageError("option " + shown(name) + " holds a control byte (below 0x20 or " +
                                 "0x7f): " + shownPath(value));
            *target = value;
        } else if (!optionsEnded && !a.empty() && a[0] == '-' && a != "-") {
            throw UsageError("unknown option " + shown(a));
        } else {
            if (haveParams) throw UsageError("only one parameter file may be given");
            o.params = a;
            haveParams = true;
        }
    }
    if (!haveParams) throw UsageError("no parameter file given");
    if (o.build != "acquisition" && o.build != "display" && o.build != "timing")
        throw UsageError("unknown build " + shown(o.build) + " (acquisition, display or timing)");
    return o;
}

// The options of the command line; a status when the runner is done with it already (--help,
// --version, a bad command line).
std::optional<int> readCommandLine(const std::vector<std::string>& args, std::FILE* out,
                                   std::FILE* err, Options& o)
{
    Request request = Request::Run;
    try {
        o = parseOptions(args, request);
        if (request == Request::Run) return std::nullopt;
    } catch (const UsageError& e) {
        std::fprintf(err, "orv-run: %s\n%s", e.what(), usage);
        return exitUsage;
    }
    errno = 0;
    if (request == Request::Version)
        std::fputs("orv-run " ORV_VERSION "\n", out);
    else
        printHelp(out);
    // A text that could not be written (a full disk, a closed pipe) fails like any other output
    // of the runner, naming where it went and the system's reason.
    if (std::fflush(out) != 0 || std::ferror(out)) {
        const std::string what = request == Request::Version ? "the version" : "the help text";
        std::fprintf(err, "orv-run: %s\n", writeFailure(what, "standard output", errno).c_str());
        return exitFailure;
    }
    return exitOk;
}

}  // namespace host::runner::detail
