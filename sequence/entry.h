// The three exported entry points the host calls, one per build, and the sequence body they run.
#pragma once

extern "C" {
// Acquisition build.
void pulsesequence();
// Display build.
void x_pulsesequence();
// Timing build.
void t_pulsesequence();
}

namespace orv {

using SequenceBody = void (*)();
// Replaces the body the entry points run (nullptr restores the default); returns the previous one.
SequenceBody setSequenceBody(SequenceBody body);
SequenceBody sequenceBody();
// The body the entry points run unless another is set.
void defaultSequenceBody();

}  // namespace orv
