// Kernel summaries: an event list condensed into one entry per node that carries a waveform (its
// start, end, signed amplitude and zeroth moment), so that a sequence can tell whether a list
// has changed in timing, amplitude or moment since a stored summary was made.
//
// A summary is a pointer to its first entry, that of the oldest summarised node, or null when it
// holds none. The caller owns the variable that holds a stored summary; the entries belong to
// the summary and are freed through initKernelSummary (or replaced by evaluateSummary).
#pragma once

#include <cstdint>

#include "lists/lists.h"

namespace orv {

struct KernelSummary {
    KernelSummary* next;  // the entry of the next newer summarised node; null at the newest
    double startTime;     // s: the node's start
    double endTime;       // s: the node's end
    double amp;           // G/cm: the record's amplitude, negated when the node's invert is 1
    double m0;            // G/cm*s: the node's moment, never negated
};

// A new entry with every time, amplitude and moment 0 (the caller sets next). Out of memory:
// error 33 is reported and the process ends (host::ProcessExit with a non-zero status).
KernelSummary* allocateKernelSummaryNode();
// Frees the entry (when there is one) and sets the pointer to null.
void freeKernelSummaryNode(KernelSummary** entry);
// Frees every entry of the summary and sets the variable to null.
void initKernelSummary(KernelSummary** summary);
// A new summary of the list; markers are left out, so a list of markers gives an empty one.
KernelSummary* newKernelSummary(const GradientListNode* head);
// 1 when the summaries differ (in their counts, or in a start, end, amplitude or moment by more
// than 1e-9), 0 when they agree.
std::int32_t kernelSummariesDiffer(const KernelSummary* a, const KernelSummary* b);
// 1 when the list's summary is new (nothing stored, which an empty summary also counts as) or
// has changed: the variable then holds the new summary. 0 when it agrees with the stored one,
// which stays.
std::int32_t evaluateSummary(const GradientListNode* head, KernelSummary** stored);
// The smallest start and the largest end of the entries (s); 0 for an empty summary.
double startTimeOfSummary(const KernelSummary* summary);
double endTimeOfSummary(const KernelSummary* summary);

}  // namespace orv
