// Runs of the whole sequence in this process: a bundled parameter set (share/params) with the
// changes a test asks for, a fresh user and system directory filled from share/ (the chirp
// template, shapes, calibration), the shape generator from the build tree, and the entry point
// of a build for one array element. The call log is read per element.
#pragma once

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "base/state.h"
#include "host/standin.h"
#include "sequence/entry.h"
#include "sequence/sequence.h"
#include "support/support.h"

namespace orv::test {

// One change to a parameter set: numbers, or texts (one an array element when arrayed).
struct Change {
    std::string name;
    std::variant<std::vector<double>, std::vector<std::string>> value;
    Change(std::string n, double v) : name(std::move(n)), value(std::vector<double>{v}) {}
    Change(std::string n, std::vector<double> v) : name(std::move(n)), value(std::move(v)) {}
    Change(std::string n, const char* v) : name(std::move(n)), value(std::vector<std::string>{v}) {}
    Change(std::string n, std::initializer_list<const char*> v)
        : name(std::move(n)), value(std::vector<std::string>(v.begin(), v.end()))
    {
    }
};

// The number printed after `label` in `text`: at the label's first occurrence that a number
// follows, so that a name in a formula is passed by. NaN where none does, a test failure too
// unless the figure is `optional`.
enum class Figure { Required, Optional };
inline double numberAfter(const std::string& text, const std::string& label,
                          Figure figure = Figure::Required)
{
    for (std::size_t at = text.find(label); at != std::string::npos;
         at = text.find(label, at + 1)) {
        const char* from = text.c_str() + at + label.size();
        char* end = nullptr;
        const double v = std::strtod(from, &end);
        if (end != from) return v;
    }
    if (figure == Figure::Required)
        ADD_FAILURE() << "no number after '" << label << "' in " << text;
    return std::nan("");
}

class SequenceTest : public OrvTest {
protected:
    void SetUp() override
    {
        OrvTest::SetUp();
        dirs_ = std::make_unique<TempDirs>();
        namespace fs = std::filesystem;
        const fs::path share = ORV_SHARE_DIR;
        const auto options = fs::copy_options::recursive | fs::copy_options::overwrite_existing;
        fs::copy(share / "user", dirs_->user(), options);
        fs::copy(share / "system", dirs_->system(), options);
        host::setToolDirectory(std::string(ORV_BINARY_DIR) + "/generator");
    }
    void TearDown() override
    {
        dirs_.reset();
        OrvTest::TearDown();
    }

    // Starts afresh, as a new process would: host and library reset, a new user and system
    // directory filled from share/.
    void restart()
    {
        TearDown();
        SetUp();
    }

    // Installs share/params/<set> with the changes (element 1 begun).
    void install(const std::string& set, const std::vector<Change>& changes = {})
    {
        host::ParameterSet p =
            host::ParameterSet::parseFile(std::string(ORV_SHARE_DIR) + "/params/" + set);
        for (const Change& c : changes) {
            if (const auto* reals = std::get_if<std::vector<double>>(&c.value))
                p.setReal(c.name, *reals);
            else
                p.setText(c.name, std::get<std::vector<std::string>>(c.value));
        }
        host::loadParameterSet(std::move(p));
    }

    static void (*entryOf(Build build))()
    {
        return build == Build::Display  ? x_pulsesequence
               : build == Build::Timing ? t_pulsesequence
                                        : pulsesequence;
    }

    // Runs array element `ix` (fresh host globals) in a build; the log holds only its calls.
    void run(Build build = Build::Acquisition, int ix = 1)
    {
        host::beginElement(ix);
        host::clearLog();
        entryOf(build)();
    }

    // The message a run ended with ("(no abort)" when it did not end).
    std::string abortOf(Build build = Build::Acquisition, int ix = 1)
    {
        return abortMessage([&] { run(build, ix); });
    }

    // The statement stream of the last run: every statement, record, list call and host call.
    static std::vector<const host::LogEntry*> stream()
    {
        std::vector<const host::LogEntry*> out;
        for (const auto& e : host::callLog())
            if (e.stream == host::Stream::Statement) out.push_back(&e);
        return out;
    }
    // The entries of one call, in order.
    static std::vector<const host::LogEntry*> calls(const std::string& name)
    {
        std::vector<const host::LogEntry*> out;
        for (const auto& e : host::callLog())
            if (e.call == name) out.push_back(&e);
        return out;
    }
    static bool issued(const std::string& name) { return !calls(name).empty(); }
    // The sequence's own "name= value" line of the last run (the number after the label).
    static double resultLine(const std::string& label)
    {
        for (const auto& e : host::callLog())
            if (e.call == "putCmd" && e.text.rfind(label, 0) == 0)
                return std::stod(e.text.substr(label.size()));
        ADD_FAILURE() << "no line " << label;
        return 0;
    }

    // The texts of the warnings and the ending message of the last run, in order.
    static std::vector<std::string> messages()
    {
        std::vector<std::string> out;
        for (const auto& e : host::callLog())
            if (e.call == "warn_message" || e.call == "abort_message") out.push_back(e.args.at(0));
        return out;
    }

    const SequenceRun& last() const { return lastSequenceRun(); }
    const TempDirs& dirs() const { return *dirs_; }

private:
    std::unique_ptr<TempDirs> dirs_;
};

}  // namespace orv::test
