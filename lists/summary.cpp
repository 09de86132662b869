// Kernel summaries: building, comparing and keeping the newer one.
#include "lists/summary.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <utility>

#include "base/error.h"
#include "engine/raster.h"
#include "host/host.h"
#include "lists/accessors.h"
#include "lists/source.h"

namespace orv {

namespace {

// Owns a summary while it is being built, so that a node getter that ends the run leaves
// nothing behind.
struct SummaryGuard {
    KernelSummary* first = nullptr;
    // Frees whatever chain is still held. After release it holds null, so a summary handed to the
    // caller is left alone.
    ~SummaryGuard() { initKernelSummary(&first); }
    KernelSummary* release() { return std::exchange(first, nullptr); }
};

std::int32_t countEntries(const KernelSummary* s)
{
    std::int32_t n = 0;
    for (; s; s = s->next) ++n;
    return n;
}

bool entriesDiffer(const KernelSummary& a, const KernelSummary& b)
{
    // Comparison is strict, so a difference of exactly kTol in any of the four fields still counts
    // as agreement.
    return std::fabs(a.startTime - b.startTime) > kTol || std::fabs(a.endTime - b.endTime) > kTol ||
           std::fabs(a.amp - b.amp) > kTol || std::fabs(a.m0 - b.m0) > kTol;
}

}  // namespace

KernelSummary* allocateKernelSummaryNode()
{
    // The entry is value-initialised, so next is null and every number is 0. Nothrow new yields
    // null on failure instead of throwing, and the check below turns that into a report and the
    // end of the process.
    auto* entry = new (std::nothrow) KernelSummary{};
    if (!entry) {
        ORV_REPORT(Err::OutOfMemory);
        endProcessOutOfMemory();
    }
    return entry;
}

void freeKernelSummaryNode(KernelSummary** entry)
{
    if (!entry || !*entry) return;
    delete *entry;
    *entry = nullptr;
}

void initKernelSummary(KernelSummary** summary)
{
    if (!summary) return;
    for (KernelSummary* e = *summary; e;) {
        // next is read before freeing because freeKernelSummaryNode deletes the entry and sets e
        // to null.
        KernelSummary* newer = e->next;
        freeKernelSummaryNode(&e);
        e = newer;
    }
    *summary = nullptr;
}

KernelSummary* newKernelSummary(const GradientListNode* head)
{
    SummaryGuard built;
    // Newest node first, each entry put in front: the summary runs from the oldest node.
    for (const GradientListNode* n = head; n; n = n->next) {
        if (n->logicalAxis == MARKER_AXIS) continue;
        KernelSummary* entry = allocateKernelSummaryNode();
        // Each entry is linked into the guard before its getters run, so an entry whose node is
        // refused is freed with the rest.
        entry->next = built.first;
        built.first = entry;
        // getStartTimeOfNode refuses a null record before getAmplitude reads n->grad two lines
        // below.
        entry->startTime = getStartTimeOfNode(n);
        entry->endTime = getEndTimeOfNode(n);
        // Only invert == 1 flips the sign; any other value keeps it.
        entry->amp = getAmplitude(n->grad) * (n->invert == 1 ? -1.0 : 1.0);
        entry->m0 = getMomentOfNode(n);
    }
    return built.release();
}

std::int32_t kernelSummariesDiffer(const KernelSummary* a, const KernelSummary* b)
{
    // Lengths are compared first, then entries pairwise in order, so the same entries in another
    // order differ. Two empty summaries agree.
    if (countEntries(a) != countEntries(b)) return 1;
    for (; a && b; a = a->next, b = b->next)
        if (entriesDiffer(*a, *b)) return 1;
    return 0;
}

std::int32_t evaluateSummary(const GradientListNode* head, KernelSummary** stored)
{
    KernelSummary* fresh = newKernelSummary(head);
    // stored must point at a variable. A null stored summary never counts as agreeing, so an empty
    // list with nothing stored still returns 1.
    if (*stored && !kernelSummariesDiffer(fresh, *stored)) {
        initKernelSummary(&fresh);
        return 0;
    }
    initKernelSummary(stored);
    *stored = fresh;
    return 1;
}

double startTimeOfSummary(const KernelSummary* summary)
{
    if (!summary) return 0.0;
    // The minimum is taken over every entry rather than read from the first.
    double start = summary->startTime;
    for (const KernelSummary* e = summary->next; e; e = e->next)
        start = std::min(start, e->startTime);
    return start;
}

double endTimeOfSummary(const KernelSummary* summary)
{
    if (!summary) return 0.0;
    double end = summary->endTime;
    for (const KernelSummary* e = summary->next; e; e = e->next) end = std::max(end, e->endTime);
    return end;
}

}  // namespace orv
