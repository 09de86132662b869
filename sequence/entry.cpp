#include "sequence/entry.h"

#include "base/state.h"
#include "sequence/sequence.h"

namespace orv {

namespace {
constinit SequenceBody g_body = nullptr;

void run(Build build)
{
    // The build is selected for this run only; an abort (an exception) restores it on the way out.
    BuildScope scope(build);
    (g_body ? g_body : defaultSequenceBody)();
}
}  // namespace

void defaultSequenceBody()
{
    runSequence();
}

SequenceBody setSequenceBody(SequenceBody body)
{
    SequenceBody previous = g_body ? g_body : defaultSequenceBody;
    g_body = body;
    return previous;
}

SequenceBody sequenceBody()
{
    return g_body ? g_body : defaultSequenceBody;
}

}  // namespace orv

extern "C" void pulsesequence()
{
    orv::run(orv::Build::Acquisition);
}
extern "C" void x_pulsesequence()
{
    orv::run(orv::Build::Display);
}
extern "C" void t_pulsesequence()
{
    orv::run(orv::Build::Timing);
}
