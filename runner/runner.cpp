#include "runner/runner.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <new>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <utility>

#include "base/output.h"
#include "host/standin.h"
#include "sequence/entry.h"

namespace host::runner {

namespace fs = std::filesystem;

namespace {

const char* const usage =
    "usage: orv-run [--build acquisition|display|timing] [--userdir DIR] [--systemdir DIR]\n"
    "               [--out DIR] PARAMS\n";

// The full text of --help: what each option does, where the default directories come from, what
// a run writes and the exit statuses.
void printHelp(std::FILE* out)
{
    const Directories d = defaultDirectories();
    auto shown = [](const std::string& dir, const std::string& from) {
        return dir.empty() ? std::string("none found")
                           : dir + "\n                      (" + from + ")";
    };
    // The limit the text states.
    static_assert(host::maxParameterFileBytes == 16777216);
    std::fputs(usage, out);
    std::fputs(
        "\n"
        "Loads the parameter set PARAMS and calls the sequence's entry point once per array "
        "element\n"
        "(ix = 1 .. the number of elements), all in one process, as the scanner's sequence\n"
        "runtime would.\n"
        "\n"
        "Options (each also as --option=VALUE):\n"
        "  --build BUILD       the entry point: acquisition (pulsesequence, host statements; the\n"
        "                      default), display (x_pulsesequence, display records) or timing\n"
        "                      (t_pulsesequence, timing records)\n"
        "  --userdir DIR       the user directory (shapelib/, tablib/, wavelib/, calibrations): "
        "an\n"
        "                      existing directory, not inside the bundled directory; the run "
        "writes\n"
        "                      its shape files and tables there\n"
        "  --systemdir DIR     the system directory (system shapes, pulsecal): an existing "
        "directory\n"
        "  --out DIR           one file per stream in DIR (created when missing; not inside the\n"
        "                      bundled directory) instead of standard output\n"
        "  -h, --help          this text\n"
        "  PARAMS              a parameter set: a text file, one parameter a line,\n"
        "                      name value [value ...] (texts in double quotes, # comments);\n"
        "                      a regular file (no FIFO or device) of at most 16 MiB\n"
        "                      (16777216 bytes) that sets at least one parameter\n"
        "\n"
        "Default directories:\n"
        "  Without --userdir or --systemdir a run uses a fresh run directory orv-run-XXXXXX under\n"
        "  $TMPDIR (else /tmp), with user/ and system/ filled from the bundled directory; its "
        "path\n"
        "  is named on standard error and it is kept after the run.\n"
        "  The bundled directory and the tool directory (where the shape generator Rudo is run\n"
        "  from) are found from this program's own directory: " ORV_INSTALL_SHARE
        " and\n"
        "  " ORV_INSTALL_TOOLS " when it is installed, " ORV_BUILD_SHARE " and " ORV_BUILD_TOOLS
        " in the build tree.\n"
        "  The environment variables ORV_SHARE_DIR and ORV_TOOLDIR override them. Here:\n",
        out);
    std::fprintf(out, "  bundled directory   %s\n", shown(d.share, d.shareFrom).c_str());
    std::fprintf(out, "  tool directory      %s\n", shown(d.tools, d.toolsFrom).c_str());
    std::fprintf(
        out,
        "\n"
        "Outputs:\n"
        "  Without --out every stream goes to standard output in the order of the calls: the\n"
        "  statements (acquisition), display records or timing records, the command lines "
        "(putCmd)\n"
        "  and the messages. With --out DIR: statements.txt, display.txt or timing.txt, and\n"
        "  commands.txt and messages.txt, each written as the run goes. They are always created\n"
        "  new, never through a link: a DIR that already holds one of them (or a link of that\n"
        "  name) is refused as a bad command line. Record dumps and error reports always go to\n"
        "  standard output; the runner's own messages (the run directory, aborts, failures) to\n"
        "  standard error. Shape files and tables go to the user directory.\n"
        "\n"
        "Exit status:\n"
        "  %d  every array element ran\n"
        "  %d  a run ended through abort_message (no later element runs)\n"
        "  %d  bad command line or parameter file (FILE:LINE: reason)\n"
        "  %d  out of memory (\"Insufficient memory\")\n"
        "  %d  the runner itself failed (an output file or this text could not be written)\n"
        "  A process the library ends for a failure of its own exits with that status (never 0).\n",
        exitOk, exitAborted, exitUsage, exitNoMemory, exitFailure);
}

struct Options {
    std::string build = "acquisition";
    std::string userdir, systemdir, out, params;
};

struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Command-line words in messages: escaped, an option cut to a readable length, a path whole.
std::string shown(const std::string& word)
{
    return "'" + host::printable(word, host::kTokenShown) + "'";
}
std::string shownPath(const std::string& path)
{
    return "'" + host::printable(path, 4096) + "'";
}

Options parseOptions(const std::vector<std::string>& args, bool& help)
{
    Options o;
    bool haveParams = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "-h" || a == "--help") {
            help = true;
            return o;
        }
        std::string* target = nullptr;
        std::string name = a, value;
        bool inlineValue = false;
        if (a.rfind("--", 0) == 0) {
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
            *target = value;
        } else if (!a.empty() && a[0] == '-' && a != "-") {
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

// A directory given on the command line must exist; it is used as an absolute path.
std::string existingDirectory(const std::string& dir, const char* what)
{
    std::error_code ec;
    if (!fs::is_directory(dir, ec))
        throw UsageError(std::string(what) + " " + shownPath(dir) + " is not a directory");
    return fs::absolute(dir).lexically_normal().string();
}

// The running program's directory; empty when /proc/self/exe cannot be read.
fs::path programDirectory()
{
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::path() : exe.parent_path();
}

// Where share/ and the tool directory lie relative to the program, in each tree it runs from
// (the build's own layout keeps every program one folder below the build directory).
struct Layout {
    const char* tree;
    const char* share;
    const char* tools;
};
constexpr Layout layouts[] = {
    {"install tree", ORV_INSTALL_SHARE, ORV_INSTALL_TOOLS},
    {"build tree", ORV_BUILD_SHARE, ORV_BUILD_TOOLS},
};

// The bundled directory holds the user and system directories a default run is filled from.
bool isBundledDirectory(const fs::path& dir)
{
    std::error_code ec;
    return fs::is_directory(dir / "user", ec) && fs::is_directory(dir / "system", ec);
}

std::string shareDirectory()
{
    return defaultDirectories().share;
}

// Every default run is filled from share/: a directory the run writes into (the user directory,
// the output directory) must not lie there, or one run's files would reach every later run and
// the source tree.
void refuseInsideShare(const std::string& dir, const char* what)
{
    auto resolved = [](const fs::path& p, fs::path& out) {
        std::error_code ec;
        const fs::path a = fs::absolute(p, ec);
        if (ec) return false;
        out = fs::weakly_canonical(a, ec);
        return !ec;
    };
    const std::string bundled = shareDirectory();
    fs::path share, target;
    if (bundled.empty() || !resolved(bundled, share) || !resolved(dir, target)) return;
    const fs::path rel = target.lexically_relative(share);
    if (!rel.empty() && *rel.begin() != "..")
        throw UsageError(std::string(what) + " " + shownPath(dir) +
                         " lies inside the bundled directory " + shownPath(share.string()) +
                         ", which the runs are filled from");
}

// A fresh run directory under the system's temporary directory; the source tree stays untouched.
fs::path freshRunDirectory()
{
    std::error_code ec;
    fs::path base = fs::temp_directory_path(ec);
    if (ec) base = "/tmp";
    std::string pattern = (base / "orv-run-XXXXXX").string();
    if (!::mkdtemp(pattern.data()))
        throw std::runtime_error("cannot create a run directory in " + shownPath(base.string()));
    return pattern;
}

// Copies share/<name> into the run directory (an empty directory when share has none).
std::string fillFromShare(const fs::path& run, const char* name)
{
    const fs::path target = run / name;
    const fs::path source = fs::path(shareDirectory()) / name;
    fs::create_directories(target);
    std::error_code ec;
    if (fs::is_directory(source, ec))
        fs::copy(source, target,
                 fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    for (const char* sub : {"shapelib", "tablib"}) fs::create_directories(target / sub);
    return target.string();
}

// The stream files of a build in --out: the statements (or records), the commands, the messages.
std::array<const char*, 3> streamFiles(const std::string& build)
{
    const char* first = build == "display"  ? "display.txt"
                        : build == "timing" ? "timing.txt"
                                            : "statements.txt";
    return {first, "commands.txt", "messages.txt"};
}

// The stream files are created new (never through a link, never truncating a file that is not
// the run's): an output directory that already holds one of them, or a link of that name, is
// refused before anything runs.
void refuseExistingStreamFiles(const std::string& outDir, const std::string& build)
{
    for (const char* name : streamFiles(build)) {
        std::error_code ec;
        const fs::file_status st = fs::symlink_status(fs::path(outDir) / name, ec);
        if (fs::exists(st) || fs::is_symlink(st))
            throw UsageError("output directory " + shownPath(outDir) + " already holds '" + name +
                             "' (a run creates its stream files new: remove it or choose "
                             "another directory)");
    }
}

// The directories the command line names: the user and system directories must exist (they are
// used as absolute paths); an output directory may be missing but must not be a file nor hold
// stream files already; neither directory a run writes into may lie inside share/.
void checkDirectories(const Options& o, std::string& user, std::string& system)
{
    if (!o.userdir.empty()) {
        user = existingDirectory(o.userdir, "user directory");
        refuseInsideShare(user, "user directory");
    }
    if (!o.systemdir.empty()) system = existingDirectory(o.systemdir, "system directory");
    if (!o.out.empty()) {
        std::error_code ec;
        if (fs::exists(o.out, ec) && !fs::is_directory(o.out, ec))
            throw UsageError("output directory " + shownPath(o.out) + " is not a directory");
        refuseInsideShare(o.out, "output directory");
        refuseExistingStreamFiles(o.out, o.build);
    }
}

// A user or system directory the command line does not name is one of a fresh run directory,
// filled from share/.
void fillMissingDirectories(std::string& user, std::string& system, std::FILE* err)
{
    if (!user.empty() && !system.empty()) return;
    if (shareDirectory().empty())
        throw std::runtime_error(
            "no bundled directory to fill a run directory from: none beside the "
            "program; set ORV_SHARE_DIR or give --userdir and --systemdir");
    const fs::path runDir = freshRunDirectory();
    if (user.empty()) user = fillFromShare(runDir, "user");
    if (system.empty()) system = fillFromShare(runDir, "system");
    // Kept after the run: the shape files and tables it wrote are there.
    std::fprintf(err, "orv-run: run directory %s\n", runDir.string().c_str());
}

struct File {
    std::FILE* f = nullptr;
    bool owned = false;
    ~File()
    {
        if (owned && f) std::fclose(f);
    }
};

// Creates a stream file that must not exist yet: O_EXCL refuses an existing file or link and
// O_NOFOLLOW a link (so nothing is written through a link planted there). nullptr on failure.
std::FILE* createStreamFile(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) return nullptr;
    std::FILE* f = ::fdopen(fd, "w");
    if (!f) ::close(fd);
    return f;
}

// Writes each log entry as it is logged, to one stream or one file per stream.
class Writer {
public:
    Writer(std::FILE* out, const std::string& outDir, const std::string& build)
    {
        if (outDir.empty()) {
            for (auto& s : streams_) s.f = out;
            return;
        }
        std::error_code ec;
        fs::create_directories(outDir, ec);
        if (!fs::is_directory(outDir))
            throw std::runtime_error("cannot create the output directory " + shownPath(outDir));
        const auto names = streamFiles(build);
        for (std::size_t k = 0; k < names.size(); ++k) {
            const std::string path = (fs::path(outDir) / names[k]).string();
            streams_[k].f = createStreamFile(path);
            if (!streams_[k].f) {
                // The files made so far are the run's own and empty: none is left half-made.
                removeCreated(outDir, names, k);
                throw std::runtime_error("cannot create " + shownPath(path) + " for writing");
            }
            streams_[k].owned = true;
        }
    }

    void write(const host::LogEntry& e)
    {
        std::FILE* f = streams_[static_cast<int>(e.stream)].f;
        bool ok = std::fwrite(e.text.data(), 1, e.text.size(), f) == e.text.size();
        if (e.text.empty() || e.text.back() != '\n') ok = ok && std::fputc('\n', f) != EOF;
        ok = ok && std::fflush(f) == 0;
        if (!ok) throw std::runtime_error("an output stream could not be written");
    }

    void close()
    {
        for (auto& s : streams_)
            if (s.owned && s.f) {
                const int r = std::fclose(s.f);
                s.f = nullptr;
                if (r != 0) throw std::runtime_error("an output file could not be closed");
            }
    }

private:
    void removeCreated(const std::string& outDir, const std::array<const char*, 3>& names,
                       std::size_t count)
    {
        for (std::size_t k = 0; k < count; ++k) {
            std::fclose(streams_[k].f);
            streams_[k].f = nullptr;
            std::error_code ec;
            fs::remove(fs::path(outDir) / names[k], ec);
        }
    }

    File streams_[3];
};

// Removes the log sink and gives the library's output back however the run ends.
struct SinkGuard {
    orv::OutputSink previousOutput;
    ~SinkGuard()
    {
        host::setLogSink({});
        orv::setOutputSink(std::move(previousOutput));
    }
};

void printLine(std::FILE* err, const std::string& text)
{
    std::fputs(text.c_str(), err);
    if (text.empty() || text.back() != '\n') std::fputc('\n', err);
    std::fflush(err);
}

// The options of the command line; a status when the runner is done with it already (--help, a
// bad command line).
std::optional<int> readCommandLine(const std::vector<std::string>& args, std::FILE* out,
                                   std::FILE* err, Options& o)
{
    try {
        bool help = false;
        o = parseOptions(args, help);
        if (!help) return std::nullopt;
    } catch (const UsageError& e) {
        std::fprintf(err, "orv-run: %s\n%s", e.what(), usage);
        return exitUsage;
    }
    printHelp(out);
    // A help text that could not be written (a full disk, a closed pipe) fails like any other
    // output of the runner.
    if (std::fflush(out) != 0 || std::ferror(out)) {
        std::fputs("orv-run: the help text could not be written\n", err);
        return exitFailure;
    }
    return exitOk;
}

// Runs the entry point once per array element, each from fresh globals; an abort ends the
// experiment (no later element runs). `element` names the element running, for the messages.
int runElements(void (*entry)(), std::FILE* err, int& element)
{
    const int elements = host::arrayElements();
    for (element = 1; element <= elements; ++element) {
        host::beginElement(element);
        try {
            entry();
        } catch (const host::RunAborted& a) {
            printLine(err, a.what());
            std::fprintf(err, "orv-run: the run of array element %d of %d was aborted\n", element,
                         elements);
            return exitAborted;
        }
    }
    return exitOk;
}

}  // namespace

Directories defaultDirectories()
{
    Directories d;
    const char* share = std::getenv("ORV_SHARE_DIR");
    const char* tools = std::getenv("ORV_TOOLDIR");
    if (share && *share) {
        d.share = share;
        d.shareFrom = "the environment variable ORV_SHARE_DIR";
    }
    if (tools && *tools) {
        d.tools = tools;
        d.toolsFrom = "the environment variable ORV_TOOLDIR";
    }
    const fs::path program = programDirectory();
    if (program.empty()) return d;
    for (const Layout& l : layouts) {
        const fs::path candidate = (program / l.share).lexically_normal();
        if (!isBundledDirectory(candidate)) continue;
        const std::string from = std::string("beside the program, in the ") + l.tree;
        if (d.share.empty()) {
            d.share = candidate.string();
            d.shareFrom = from;
        }
        if (d.tools.empty()) {
            d.tools = (program / l.tools).lexically_normal().string();
            d.toolsFrom = from;
        }
        break;
    }
    return d;
}

int run(const std::vector<std::string>& args, std::FILE* out, std::FILE* err)
{
    Options o;
    if (const std::optional<int> done = readCommandLine(args, out, err, o)) return *done;

    host::resetHost();
    int element = 0;
    try {
        host::ParameterSet set;
        std::string user, system;
        try {
            set = host::ParameterSet::parseFile(o.params);
            checkDirectories(o, user, system);
        } catch (const host::ParameterError& e) {
            std::fprintf(err, "orv-run: %s\n", e.what());
            return exitUsage;
        } catch (const UsageError& e) {
            std::fprintf(err, "orv-run: %s\n", e.what());
            return exitUsage;
        }
        fillMissingDirectories(user, system, err);
        host::setDirectories(user, system);
        host::setToolDirectory(defaultDirectories().tools);

        Writer writer(out, o.out, o.build);
        SinkGuard guard;
        host::setLogSink([&writer](const host::LogEntry& e) { writer.write(e); });
        // Record dumps and error reports go to the runner's standard output, in order with the
        // streams written there.
        guard.previousOutput = orv::setOutputSink([out](std::string_view text) {
            if (std::fwrite(text.data(), 1, text.size(), out) != text.size() ||
                std::fflush(out) != 0)
                throw std::runtime_error("standard output could not be written");
        });

        void (*entry)() = o.build == "display"  ? x_pulsesequence
                          : o.build == "timing" ? t_pulsesequence
                                                : pulsesequence;
        host::loadParameterSet(std::move(set));
        const int status = runElements(entry, err, element);
        host::setLogSink({});
        writer.close();
        return status;
    } catch (const host::ProcessExit& e) {
        printLine(err, e.what());
        // The process ends because something failed: never with a status the shell reads as 0.
        const int status = e.status & 0xff;
        return status != 0 ? status : exitAborted;
    } catch (const std::bad_alloc&) {
        std::fputs("Insufficient memory\n", err);
        return exitNoMemory;
    } catch (const fs::filesystem_error& e) {
        // Its text names the paths as they are.
        std::fprintf(err, "orv-run: %s\n", host::printable(e.what(), 4096).c_str());
        return exitFailure;
    } catch (const std::exception& e) {
        if (element > 0)
            std::fprintf(err, "orv-run: array element %d: %s\n", element, e.what());
        else
            std::fprintf(err, "orv-run: %s\n", e.what());
        return exitFailure;
    }
}

}  // namespace host::runner
