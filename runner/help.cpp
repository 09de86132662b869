// orv-run --help: the options, the default directories with where they come from, the outputs
// and the exit statuses.
#include <cstdio>
#include <string>

#include "host/standin.h"
#include "runner/internal.h"

namespace host::runner::detail {

// The full text of --help: what each option does, where the default directories come from, what
// a run writes and the exit statuses.
void printHelp(std::FILE* out)
{
    // Reads ORV_SHARE_DIR and ORV_TOOLDIR first, then fills whichever is still empty from the
    // first layout beside the program whose share folder holds user/ and system/. Either may stay
    // empty. The values printed below are therefore what this process would use now, not only the
    // compiled-in defaults.
    const Directories d = defaultDirectories();
    // Either "none found" for an empty directory, or the path with its source on a second line.
    // That second line is indented 22 spaces, so it lines up under the value column that the two
    // labels below open. For example, a share taken from the variable prints the path, then "(the
    // environment variable ORV_SHARE_DIR)" beneath it.
    auto shown = [](const std::string& dir, const std::string& from) {
        return dir.empty() ? std::string("none found")
                           : dir + "\n                      (" + from + ")";
    };
    // The limits the text states.
    static_assert(host::maxParameterFileBytes == 16777216);
    // The help text writes the grace periods as milliseconds / 1000 with %ld. A value that is not
    // a whole second would be printed cut down, so 2500 would read "2 s". The build fails instead.
    // The first assert does the same for the literal "16 MiB (16777216 bytes)" in the PARAMS
    // entry.
    static_assert(host::kToolEndingGraceMs % 1000 == 0 && kStreamEndingGraceMs % 1000 == 0);
    // The usage line (options.cpp) comes first. No return value is checked here, so a failed write
    // is not detected inside this function.
    std::fputs(usage, out);
    // The layout macros are joined into this literal at compile time, so they must be string
    // literals. They show the share and tool paths relative to the program's directory, exactly as
    // the layouts table in directories.cpp searches them. The text ends in "Here:" so that the two
    // resolved lines follow directly.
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
        "                      its shape files and tables there, one run at a time: a run\n"
        "                      holds the lock DIR/.orv-lock (kept afterwards) until it ends\n"
        "                      (a regular file of one link: a hard link there is refused)\n"
        "  --systemdir DIR     the system directory (system shapes, pulsecal): an existing "
        "directory\n"
        "  --out DIR           one file per stream in DIR (created when missing; not inside the\n"
        "                      bundled directory) instead of standard output\n"
        "  -h, --help          this text\n"
        "  --version           the program's version (orv-run VERSION)\n"
        "  --                  ends the options: the word after it is PARAMS, even one that\n"
        "                      begins with '-'\n"
        "  PARAMS              a parameter set: a text file, one parameter a line,\n"
        "                      name value [value ...] (texts in double quotes, # comments);\n"
        "                      a regular file (no FIFO or device) of at most 16 MiB\n"
        "                      (16777216 bytes) that sets at least one parameter\n"
        "\n"
        "Default directories:\n"
        "  Without --userdir or --systemdir a run uses a fresh run directory orv-run-XXXXXX under\n"
        "  $TMPDIR (else /tmp), with user/ and system/ filled from the bundled directory; its "
        "path\n"
        "  is named on standard error and it is kept after the run. The fill copies regular files\n"
        "  and folders only (a link, FIFO or device there is refused by its path); a fill that\n"
        "  fails names the file and the reason and removes the run directory.\n"
        "  The bundled directory and the tool directory (where the shape generator Rudo is run\n"
        "  from) are found from this program's own directory: " ORV_INSTALL_SHARE
        " and\n"
        "  " ORV_INSTALL_TOOLS " when it is installed, " ORV_BUILD_SHARE " and " ORV_BUILD_TOOLS
        " in the build tree.\n"
        "  The environment variables ORV_SHARE_DIR and ORV_TOOLDIR override them. Here:\n",
        out);
    // The label is padded to 22 columns ("  bundled directory   "), the same width as the indent
    // that shown gives a value's second line.
    std::fprintf(out, "  bundled directory   %s\n", shown(d.share, d.shareFrom).c_str());
    // "  tool directory      " is also 22 columns. The tool directory is empty whenever the share
    // directory was not found beside the program and ORV_TOOLDIR is unset, so it then shows "none
    // found".
    std::fprintf(out, "  tool directory      %s\n", shown(d.tools, d.toolsFrom).c_str());
    // The arguments follow the conversions in order. First exitFailure for the vanished pipe
    // reader under Outputs, then the tool and stream grace periods in whole seconds for the two
    // %ld. Last come the five statuses in table order: ok, aborted, usage, no memory, failure.
    // exitFailure appears twice because the broken-pipe case and the runner's own failure share
    // one status. Adding a %d to the text means adding an argument at the matching position.
    std::fprintf(
        out,
        "\n"
        "Outputs:\n"
        "  Without --out every stream goes to standard output in the order of the calls: the\n"
        "  statements (acquisition), display records or timing records, the command lines "
        "(putCmd)\n"
        "  and the messages. With --out DIR: statements.txt, display.txt or timing.txt, and\n"
        "  commands.txt and messages.txt. The streams are written at the end of every array\n"
        "  element, before the shape generator starts and when the run ends, however it ends\n"
        "  (by a signal too). The files are always created new, never through a link: a DIR\n"
        "  that already holds one of them (or a link of that name) is refused as a bad command\n"
        "  line. Record dumps and error reports always go to standard output, in order with the\n"
        "  streams there; the runner's own messages (the run directory, aborts, failures) to\n"
        "  standard error. Shape files and tables go to the user directory. A directory whose\n"
        "  path holds a control byte (below 0x20, or 0x7f) is refused: paths are written into\n"
        "  files.\n"
        "  A failed run's closing line on standard error points to its warnings: \"(warnings in\n"
        "  DIR/messages.txt)\" with --out, else \"(N warnings on standard output)\".\n"
        "  At the end of a run, a failed one too, one warning on standard error (and in\n"
        "  messages.txt with --out) names the parameters of the set that no part of the program\n"
        "  reads, ten at most (\"orv-run: the set's 'tee' is read by no part of the program\n"
        "  (misspelt?)\"): a parameter the set lacks takes its default, so a misspelt name would\n"
        "  pass in silence. A module's own parameters count as read while it is off.\n"
        "  A standard output, input or error that is closed at the start is opened on\n"
        "  /dev/null, so no file takes its place; a run that would write its streams to a closed\n"
        "  standard output (no --out) is refused before anything runs.\n"
        "  A standard output that is a pipe is waited for while it is full and has a reader,\n"
        "  however slowly that reader reads or however long the job is stopped (Ctrl-Z), also\n"
        "  when it is non-blocking (a job runner or a terminal that shares the pipe may leave it\n"
        "  so), as a blocking one is; a pipe whose reader is gone fails the run (status %d).\n"
        "  Standard error is waited for alike: a line of the runner's own is written whole.\n"
        "\n"
        "Signals:\n"
        "  SIGTERM, SIGINT and SIGHUP end a run with 128 + the signal, its temporary files\n"
        "  removed; a running generator is passed the signal and SIGCONT and, after a grace of\n"
        "  %ld s, killed; what the streams hold is written out within %ld s (the rest of a\n"
        "  stream whose reader takes too little in that time, such as a pipe nobody reads, is\n"
        "  lost, and a line on standard error says so). One of them ignored at the start\n"
        "  (nohup, a background job) stays ignored, for the run and for the generator. SIGCHLD\n"
        "  is set to its default before the generator starts. A SIGKILL of the run (or of its\n"
        "  process group) kills the generator and what it started with it: nothing of it runs\n"
        "  on or writes after the run. SIGXFSZ and SIGPIPE are ignored: a file-size limit or a\n"
        "  closed pipe is a failed write.\n"
        "\n"
        "Exit status:\n"
        "  %d  every array element ran\n"
        "  %d  a run ended through abort_message (no later element runs)\n"
        "  %d  bad command line or parameter file (FILE:LINE: reason), or the user directory is\n"
        "     in use by another run (\"user directory 'U' is in use by process PID\")\n"
        "  %d  out of memory (\"Insufficient memory\")\n"
        "  %d  the runner itself failed (an output file or this text could not be written, the\n"
        "     standard output is not open, a fresh run directory could not be filled)\n"
        "  A process the library ends for a failure of its own exits with that status (never 0).\n",
        exitFailure, host::kToolEndingGraceMs / 1000, kStreamEndingGraceMs / 1000, exitOk,
        exitAborted, exitUsage, exitNoMemory, exitFailure);
}

}  // namespace host::runner::detail
