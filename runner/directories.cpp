// The directories a run uses: the user and system directories the command line names or a fresh
// run directory filled from the bundled one, and where the bundled and tool directories lie.
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/files.h"
#include "runner/internal.h"

namespace host::runner {

namespace fs = std::filesystem;

using namespace detail;

namespace {

// A directory given on the command line must exist; it is used as an absolute path.
std::string existingDirectory(const std::string& dir, const char* what)
{
    std::error_code ec;
    const fs::file_status st = fs::status(dir, ec);
    if (st.type() == fs::file_type::not_found)
        throw UsageError(std::string(what) + " " + shownPath(dir) + " does not exist");
    if (ec)
        throw UsageError(std::string(what) + " " + shownPath(dir) + " cannot be reached (" +
                         ec.message() + ")");
    if (!fs::is_directory(st))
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
    // The run directory's path reaches the files the run writes, as the options' paths do.
    if (holdsControlByte(base.string()))
        throw UsageError("the temporary directory " + shownPath(base.string()) +
                         " holds a control byte (below 0x20 or 0x7f): set TMPDIR to another");
    std::string pattern = (base / "orv-run-XXXXXX").string();
    if (!::mkdtemp(pattern.data()))
        throw std::runtime_error("cannot create a run directory in " + shownPath(base.string()) +
                                 ": " + std::strerror(errno));
    return pattern;
}

// An entry of a bundled folder, by its path below the folder.
struct BundledEntry {
    fs::path relative;
    bool folder;
};

const char* kindName(fs::file_type type)
{
    switch (type) {
    case fs::file_type::symlink: return "a symbolic link";
    case fs::file_type::fifo: return "a FIFO";
    case fs::file_type::block: return "a block device";
    case fs::file_type::character: return "a character device";
    case fs::file_type::socket: return "a socket";
    default: return "neither a regular file nor a folder";
    }
}

UsageError notCopied(const fs::path& path, const std::string& what)
{
    return UsageError("the bundled directory holds " + shownPath(path.string()) + ", " + what +
                      ": a run directory is filled with regular files and folders only");
}

// The entries of the bundled folder `source` (none when it has no such folder), each folder
// before what it holds. A link is never followed (a link to /usr/share would copy it whole, a
// loop never end): an entry that is not a regular file or a folder is refused by its path and
// kind before anything is made from the folder.
std::vector<BundledEntry> bundledEntries(const fs::path& source)
{
    std::vector<BundledEntry> entries;
    std::error_code ec;
    if (!fs::is_directory(source, ec)) return entries;
    const fs::recursive_directory_iterator end;
    fs::recursive_directory_iterator it(source, ec);
    for (; !ec && it != end; it.increment(ec)) {
        const fs::file_type type = it->symlink_status(ec).type();
        if (ec) break;
        if (type != fs::file_type::regular && type != fs::file_type::directory)
            throw notCopied(it->path(), kindName(type));
        entries.push_back(
            {it->path().lexically_relative(source), type == fs::file_type::directory});
    }
    if (ec)
        throw std::runtime_error("cannot read the bundled directory " + shownPath(source.string()) +
                                 ": " + ec.message());
    return entries;
}

void makeFolder(const fs::path& path)
{
    if (::mkdir(path.c_str(), 0777) == 0) return;
    const int error = errno;
    std::error_code ec;
    if (error == EEXIST && fs::is_directory(fs::symlink_status(path, ec))) return;
    throw std::runtime_error("cannot create the folder " + shownPath(path.string()) + ": " +
                             std::strerror(error));
}

// Copies one regular file of the bundled directory: read through the host's opener (never
// through a link, nor from a FIFO or a device put there since the folder was listed) and written
// through the library's writer, which names the reason a write fails.
void copyBundledFile(const fs::path& from, const fs::path& to)
{
    const host::Input in = host::openInput(from.string(), host::InputKind::Shape, false);
    if (in.refusal == host::Refusal::Link) throw notCopied(from, "a symbolic link");
    if (in.refusal == host::Refusal::NotRegular || in.refusal == host::Refusal::Directory)
        throw notCopied(from, "which " + in.why);
    if (!in.file)
        throw std::runtime_error("the bundled file " + shownPath(from.string()) + " " + in.why);
    std::string text;
    for (std::size_t got = 1; got > 0;) {
        const std::size_t at = text.size();
        text.resize(at + 4096);
        got = std::fread(text.data() + at, 1, 4096, in.file.get());
        text.resize(at + got);
    }
    if (std::ferror(in.file.get()))
        throw std::runtime_error("the bundled file " + shownPath(from.string()) +
                                 " cannot be read (" + std::strerror(errno) + ")");
    std::string why;
    if (!orv::writeFileReplacing(to.string(), text, &why))
        throw std::runtime_error("cannot copy " + shownPath(from.string()) + " to " +
                                 shownPath(to.string()) + ": " + why);
}

// An ending signal that came while the fill held it back and that ends the run (one the run was
// started with ignored stays pending while held, and is dropped once let through).
bool endingSignalPending()
{
    sigset_t pending;
    if (::sigpending(&pending) != 0) return false;
    for (const int s : host::kEndingSignals) {
        struct sigaction now {};
        const bool ignored = ::sigaction(s, nullptr, &now) == 0 &&
                             (now.sa_flags & SA_SIGINFO) == 0 && now.sa_handler == SIG_IGN;
        if (sigismember(&pending, s) == 1 && !ignored) return true;
    }
    return false;
}

// Fills <run>/<name> with share/<name>'s listed entries (an empty folder when share has none);
// shapelib/ and tablib/ always exist. An ending signal held back meanwhile stops it after the
// entry at hand.
std::string fillFromShare(const fs::path& run, const char* name,
                          const std::vector<BundledEntry>& entries)
{
    const fs::path target = run / name;
    const fs::path source = fs::path(shareDirectory()) / name;
    makeFolder(target);
    for (const BundledEntry& e : entries) {
        if (e.folder)
            makeFolder(target / e.relative);
        else
            copyBundledFile(source / e.relative, target / e.relative);
        if (endingSignalPending())
            throw std::runtime_error("the fill of the run directory was ended by a signal");
    }
    for (const char* sub : {"shapelib", "tablib"}) makeFolder(target / sub);
    return target.string();
}

}  // namespace

namespace detail {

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
    // The variable is held to what a candidate beside the program must be, before anything is
    // made from it.
    if (const char* env = std::getenv("ORV_SHARE_DIR"); env && *env && !isBundledDirectory(env))
        throw UsageError("the environment variable ORV_SHARE_DIR names " + shownPath(env) +
                         ", which is no bundled directory (it holds no user/ and system/)");
    // Every entry is looked at before the run directory is made.
    const fs::path share(shareDirectory());
    const std::vector<BundledEntry> userEntries =
        user.empty() ? bundledEntries(share / "user") : std::vector<BundledEntry>{};
    const std::vector<BundledEntry> systemEntries =
        system.empty() ? bundledEntries(share / "system") : std::vector<BundledEntry>{};
    // An ending signal waits while the run directory is made and filled, and ends the fill
    // between two entries: the directory is removed before the signal is let through (and its
    // handler ends the run), so none is left half-filled, and a complete one is always named.
    const host::EndingSignalsHeld held;
    const fs::path runDir = freshRunDirectory();
    try {
        if (user.empty()) user = fillFromShare(runDir, "user", userEntries);
        if (system.empty()) system = fillFromShare(runDir, "system", systemEntries);
    } catch (...) {
        // It holds nothing but the copy: a fill that failed leaves nothing behind.
        std::error_code ec;
        fs::remove_all(runDir, ec);
        throw;
    }
    // Kept after the run: the shape files and tables it wrote are there.
    printLine(err, "orv-run: run directory " + runDir.string());
}

}  // namespace detail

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

}  // namespace host::runner
