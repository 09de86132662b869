// What the module fixtures share: a run with its own host parameters, temporary directories,
// files and captured library output, made by the fixture's `setUpRun` at the start and again
// after every restart; and the host's messages and write-backs read from the call log.
#pragma once

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "host/standin.h"
#include "support/support.h"

namespace orv::test {

// The texts of the host messages of one kind ("warn_message", "abort_message"), in order.
inline std::vector<std::string> messages(const std::string& call)
{
    std::vector<std::string> out;
    for (const auto& e : host::callLog())
        if (e.call == call) out.push_back(e.args.empty() ? "" : e.args[0]);
    return out;
}

// The values written back to host parameter `name` ("  name = %.10f" lines), in order.
inline std::vector<double> writtenBack(const std::string& name)
{
    std::vector<double> values;
    const std::string key = "  " + name + " = ";
    for (const std::string& line : hostCalls("putCmd"))
        if (line.rfind(key, 0) == 0) values.push_back(std::atof(line.c_str() + key.size()));
    return values;
}

class ModuleRunTest : public OrvTest {
protected:
    void SetUp() override
    {
        OrvTest::SetUp();
        setUpRun();
    }
    void TearDown() override
    {
        capture_.reset();
        dirs_.reset();
        OrvTest::TearDown();
    }

    // Everything back to the process-start state, then this fixture's system again: for tables
    // whose every row must start afresh.
    void restart()
    {
        capture_.reset();
        dirs_.reset();
        resetAll();
        setUpRun();
    }

    // Makes what the fixture's tests start from (parameters, dirs_ and files, then capture_).
    virtual void setUpRun() = 0;

    std::unique_ptr<TempDirs> dirs_;
    std::unique_ptr<CapturedOutput> capture_;
};

}  // namespace orv::test
