// The stand-in's own interface, for the runner and the tests: parameter sets, array elements,
// the call log, directories and the reset.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "host/host.h"

namespace host {

// Where the host's tools (the shape generator) live; toolDirectory() reads it.
void setToolDirectory(std::string dir);

// One parameter of a set: numbers or texts, one or more values.
struct Parameter {
    std::string name;
    bool isText = false;
    std::vector<double> reals;
    std::vector<std::string> texts;
    int line = 0;  // line in its file (0 when set by a program)
    std::size_t count() const { return isText ? texts.size() : reals.size(); }
};

// A token or name of a parameter file as a reason quotes it: printable(), cut after this many
// characters.
inline constexpr std::size_t kTokenShown = 64;
// A file name or path as a message shows it: printable(), whole (it came from the command line
// or the system, not from the file; a path the system takes is at most 4096 bytes).
inline constexpr std::size_t kFileNameShown = 4096;

// The largest parameter file a run loads (a set is kilobytes, an arrayed one a few megabytes).
inline constexpr std::size_t maxParameterFileBytes = 16 * 1024 * 1024;

// A bad parameter file (or a bad "array"): what() reads "FILE:LINE: REASON" (the file name
// escaped as printable() does).
struct ParameterError : std::runtime_error {
    std::string file;
    int line;
    std::string reason;
    ParameterError(std::string f, int l, std::string why);
};

class ParameterSet {
public:
    // Parses a parameter file: a regular file of at most maxParameterFileBytes that holds at
    // least one parameter. Throws ParameterError naming file, line and reason.
    static ParameterSet parseFile(const std::string& path);
    static ParameterSet parseText(const std::string& text, const std::string& fileName = "<text>");

    const Parameter* find(const std::string& name) const;
    // Adds or replaces a parameter (programs and tests; "array" is re-expanded).
    void setReal(const std::string& name, std::vector<double> values);
    void setText(const std::string& name, std::vector<std::string> values);
    const std::vector<Parameter>& parameters() const { return params_; }

    // The array layout: the number of elements, and for element ix (from 1) the value index
    // of a parameter (0 for a parameter that is not arrayed). Throws ParameterError for a bad
    // "array" text.
    int elements() const { return elements_; }
    std::size_t valueIndex(const std::string& name, int ix) const;
    // Whether "array" names the parameter.
    bool isArrayed(const std::string& name) const { return arrayed_.contains(name); }
    void expandArray();

private:
    void put(Parameter p);
    void add(Parameter p);
    void index(std::uint64_t slot);
    std::vector<Parameter> params_;
    // Open addressing over params_, so that a name is found in constant time and a file loads in
    // time linear in its size. A slot holds the upper half of the name's hash (which also gives
    // its place) and its index + 1 in the lower half; 0 is empty. A probe compares the hash
    // halves first and reads a parameter only when they agree.
    std::vector<std::uint64_t> slots_;
    std::string file_;
    // One group per listed name or parenthesised group: its names, their value count and the
    // stride of its loop (the product of the counts of the groups after it).
    struct Group {
        std::vector<std::string> names;
        std::size_t count = 1;
        std::size_t stride = 1;
    };
    std::vector<Group> groups_;
    std::unordered_map<std::string, std::size_t> arrayed_;  // an arrayed name: its group
    int elements_ = 1;
};

// Installs a parameter set as the host's (replacing any other) and loads element 1.
void loadParameterSet(ParameterSet set);
const ParameterSet& parameterSet();
// Sets a parameter of the installed set (tests); the globals follow at the next beginElement.
void setParameter(const std::string& name, double value);
void setParameter(const std::string& name, std::vector<double> values);
void setTextParameter(const std::string& name, const std::string& value);
// The number of array elements of the installed set: the runs a program makes (ix = 1 to it).
// Not arraydim, which the host multiplies by the receivers and the 's' loops (host/README.md).
int arrayElements();
// Starts array element `element` (from 1): loads every host global afresh from the set with
// that element's values and restarts the run's list numbers.
void beginElement(int element);
// userdir and systemdir of the runs (kept over every element).
void setDirectories(const std::string& user, const std::string& system);

// The ordered log of every host call.
enum class Stream { Statement, Command, Message };
struct LogEntry {
    Stream stream;
    std::string call;               // "delay", "ZEVprint", "putCmd", "warn_message", ...
    std::vector<std::string> args;  // each argument as text (numbers shortest round-trip)
    std::string text;               // the rendered line(s): see host/README.md
    double duration = 0;            // ZEVprint's duration argument
    int element = 0;                // ix when the call was made
};
const std::vector<LogEntry>& callLog();
// Views: the rendered texts of one stream, in order.
std::vector<std::string> statements();
std::vector<std::string> commands();
std::vector<std::string> messages();
// All rendered texts of one stream joined (each ends in a newline).
std::string streamText(Stream stream);
void clearLog();
// Called for every entry as it is logged (write-through); an entry handed to a sink is not kept
// in the log. An empty function removes it.
using LogSink = std::function<void(const LogEntry&)>;
LogSink setLogSink(LogSink sink);
// Where the messages (warn_message, text_message, abort_message) go as they come while no sink is
// set, as a program of its own runs: each rendered line ("warn_message: ...", a newline added when
// it has none) is written there and flushed, and the entry is kept in the log as well. Standard
// error at process start and after resetHost; nullptr writes nothing (the tests, which read the
// log). Returns the previous stream.
std::FILE* setMessageEcho(std::FILE* to);

// Puts the whole stand-in back to its process-start state: no parameter set, zero globals,
// empty log, no sink, messages echoed to standard error, no directories, no tool directory, no
// file kept from an earlier read.
void resetHost();

// The files the opener has opened (openInput, inputHolds, inputHoldsDigest) since the last reset:
// a read that was answered from what the run had read before opens none.
std::uint64_t inputsOpened();

// The names the getters were asked for since the last reset, and the names the loader fills the
// host globals and lists from: together every parameter a run can read.
std::set<std::string> askedParameterNames();
std::vector<std::string> globalParameterNames();
// The names the host reads from a set itself: its globals and lists (globalParameterNames()) and
// the texts it answers from ("array", "tn", "option", "rcvrs", "userdir", "systemdir").
std::vector<std::string> hostParameterNames();
// The parameters of the installed set, in the set's order, that no part of the program reads:
// not asked for by a getter since the last reset, not read by the host (hostParameterNames()) and
// not among `readable`, the names the program reads in some configuration of it (a module that
// is off reads its own parameters in none of this run's). What a misspelt name leaves behind.
std::vector<std::string> unreadParameters(const std::vector<std::string>& readable);

}  // namespace host
