// orv-run's command line, run in a scratch directory: any words either run or end with a status
// of the --help table and a readable message; nothing is written through the link planted in
// the output directory "o", and the runner never blocks on the FIFO "fifo".
//
// Input: the words, separated by NUL bytes. Words that could reach outside the scratch
// directory (holding '/' or "..") are not tried.
//
// fuzz-dict: runner
// fuzz-seeds: fuzz/seeds/runner
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/statements.h"
#include "host/standin.h"
#include "runner/runner.h"
#include "sequence/entry.h"
#include "support.h"

using orv::fuzz::finding;
namespace fs = std::filesystem;

namespace {

// The sequence body of every run: a statement, a command line, a message; a run of a set with
// "stop" ends through abort_message.
void body()
{
    orv::delay(host::tr, "10 delay  1 0 1 tr %.10f \n");
    host::putCmd("tr= %f\n", host::tr);
    host::text_message("element %d", host::ix);
    if (host::getvalnwarn("stop") != 0) host::abort_message("stop in element %d", host::ix);
}

const char* const kVictim = "kept as it was\n";

// The scratch working directory, made afresh for every input: parameter sets good and bad,
// user and system directories, an output directory holding a planted link, a FIFO.
void makeWork(const fs::path& work)
{
    std::error_code ec;
    fs::remove_all(work, ec);
    for (const char* dir : {"u/shapelib", "u/tablib", "s/shapelib", "s/tablib", "o", "tmp",
                            "share/user/shapelib", "share/system/shapelib", "share/params"})
        fs::create_directories(work / dir);
    orv::fuzz::writeFile(work / "p.par", "tr 1 2\nte 0.5\narray \"tr\"\n");
    orv::fuzz::writeFile(work / "stop.par", "tr 1 2 3\nstop 1\narray \"tr\"\n");
    orv::fuzz::writeFile(work / "bad.par", "tr 1\nte 0.05x\n");
    orv::fuzz::writeFile(work / "empty.par", "# nothing\n");
    orv::fuzz::writeFile(work / "victim.txt", kVictim);
    fs::create_symlink("../victim.txt", work / "o" / "messages.txt");
    if (::mkfifo((work / "fifo").c_str(), 0600) != 0) finding("cannot make the FIFO");
}

std::vector<std::string> words(std::string_view input, bool& usable)
{
    std::vector<std::string> out(1);
    for (const char c : input) {
        if (c == '\0')
            out.emplace_back();
        else
            out.back() += c;
    }
    usable = out.size() <= 16;
    for (const std::string& w : out)
        if (w.find('/') != std::string::npos || w.find("..") != std::string::npos) usable = false;
    return out;
}

std::string slurp(std::FILE* f)
{
    std::string s;
    std::rewind(f);
    char buf[4096];
    std::size_t n = 0;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
    return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    bool usable = false;
    const std::vector<std::string> args = words(orv::fuzz::text(data, size), usable);
    if (!usable) return -1;  // not kept in the corpus
    orv::fuzz::freshRun();
    static const fs::path work = orv::fuzz::scratch().work;
    makeWork(work);
    // libFuzzer reads its corpus by relative paths: the working directory is given back.
    const fs::path before = fs::current_path();
    if (::chdir(work.c_str()) != 0) finding("cannot enter %s", work.c_str());
    ::setenv("ORV_SHARE_DIR", (work / "share").c_str(), 1);
    ::setenv("TMPDIR", (work / "tmp").c_str(), 1);
    orv::setSequenceBody(body);
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    if (!out || !err) finding("no temporary files");
    const int status = host::runner::run(args, out, err);
    const std::string message = slurp(err);
    std::fclose(out);
    std::fclose(err);
    orv::setSequenceBody(nullptr);
    if (::chdir(before.c_str()) != 0) finding("cannot go back to %s", before.c_str());
    if (status < 0 || status > 4) finding("exit status %d", status);
    orv::fuzz::checkMessage(message, 16384);
    std::error_code ec;
    if (fs::read_symlink(work / "o" / "messages.txt", ec) != "../victim.txt" ||
        orv::fuzz::readFile(work / "victim.txt") != kVictim)
        finding("the planted link or its target changed");
    return 0;
}
