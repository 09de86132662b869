// Library state shared by the three builds, and the build selection.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace orv {

enum class Build { Acquisition, Display, Timing };

Build currentBuild();
// The size of a text buffer in the running build, terminating zero included: the host declares
// its texts 256 characters long in the acquisition build and 512 in the display and timing
// builds, and the library's buffers follow it.
std::size_t textCapacity();
// "" for the acquisition build, "x_" for display, "t_" for timing.
const char* buildPrefix();
// A function's name as compiled in the running build ("calcGeneric" -> "x_calcGeneric").
std::string buildName(const char* plainName);

// Selects a build for the lifetime of the guard (the entry points hold one for their run).
class BuildScope {
public:
    explicit BuildScope(Build b);
    ~BuildScope();
    BuildScope(const BuildScope&) = delete;
    BuildScope& operator=(const BuildScope&) = delete;

private:
    Build previous_;
};

// Library switches and error state (zero at process start).
extern int orverror;
extern int orvabort;
extern int orvdisplay;
extern int orvarray;
extern int orvpower;
extern int orvEventDebug;
extern double trampfixed;

// ---- the gate of the building blocks ----
// The gated blocks compute on the first array element (ix 0 or 1), on every element while
// orvarray is set, and on a later element unless nothing they compute from may have changed since
// they last computed: the same parameter set, unedited; no arrayed parameter taking another value
// but those the sequence declares its blocks never read (declareUnreadByBlocks; the bundled
// sequence declares te, tr and nt, the library alone none); the same host globals and library
// parameter globals; no run aborted since. Otherwise they keep their records as they were
// computed, with two exceptions: a record that no gated block has left in its state (a fresh
// local, a record reset since) is computed all the same, and a block given other values than its
// record was computed from (its own numbers and names, not the records it reads) ends the run,
// naming the block, the record and the element. Set orvarray 1 where a block's values change from
// element to element while the parameters do not (a value of the program's own, or one taken
// from a parameter it declared unread).

// Declares the parameters (and the host globals of the same names) that the program's gated
// blocks never read: an element on which only these change keeps the records. Replaces what was
// declared before; a sequence declares at its entry, before its first block.
void declareUnreadByBlocks(std::initializer_list<std::string_view> names);

// Whether this element's gated blocks compute (true) or keep the records an earlier element
// computed (false), by the rule above. Decided once per element (and per ix and orvarray, which a
// program of its own may set between calls), so that one run's blocks all compute or none do.
bool blocksComputeThisElement();

// One block call as the gate compares it: the block's name with its counts and texts exactly,
// its numbers to within the rounding of a recomputation (a relative 1e-9: a value worked out
// from records that a later block of the element rounded again is the same value).
struct BlockValues {
    std::string exact;            // the name, the counts and the texts (a null text as empty)
    std::vector<double> numbers;  // in order
};

// What the gated blocks have left in a record: in which computation, on which element (ix), and
// the block calls that computed it. Zero (nothing left) in a fresh or reset record.
struct BlockMemo {
    std::uint64_t computedIn = 0;
    int element = 0;
    std::vector<BlockValues> given;
};

// One block call: its name, then each value it is given.
class BlockCall {
public:
    explicit BlockCall(const char* block);
    BlockCall& operator<<(double value);
    BlockCall& operator<<(std::int32_t value);
    BlockCall& operator<<(const char* text);
    const char* block() const { return block_; }
    const BlockValues& values() const { return values_; }

private:
    const char* block_;
    BlockValues values_;
};

// The gate of one block on the records it computes (one, or calc_sim_gradient's three), each with
// its name for the message: true when the block computes them (noted in their memos), false when
// it keeps them. Kept only where the gate keeps and every record holds what the gate keeps; ends
// the run where `call` then gives other values than a record was computed from.
struct GatedRecord {
    BlockMemo* memo;
    const std::string* name;
};
bool blockComputes(std::initializer_list<GatedRecord> records, const BlockCall& call);
inline bool blockComputes(BlockMemo& memo, const BlockCall& call, const std::string& record)
{
    return blockComputes({GatedRecord{&memo, &record}}, call);
}

// Whether the gated blocks computed the record on this element (what is added to a record once
// per computation, as the diffusion lobe's ramp, follows it).
bool computedThisElement(const BlockMemo& memo);

// Puts the switches, the error state and the build back to their process-start values (part of
// orv::resetLibrary, sequence/reset.h).
void resetLibraryState();

}  // namespace orv
