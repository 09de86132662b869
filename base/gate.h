// The gate of the building blocks: whether a gated block computes its records on this array
// element or keeps what an earlier element computed. Its rule is said here, once; the blocks
// (modules/blocks.h, init_rf and shape_rf, calc_sim_gradient), host/README.md and the guide point
// here.
//
// When the blocks compute. On the first array element (ix 0 or 1), on every element while
// orvarray is set, and on a later element unless nothing they compute from may have changed since
// they last computed: the same parameter set, unedited; no arrayed parameter taking another value
// but those the sequence declares its blocks never read (declareUnreadByBlocks; the bundled
// sequence declares te, tr and nt, the library alone none); the same host globals and library
// parameter globals; no run aborted since. Decided once per element (and per ix and orvarray,
// which a program of its own may set between calls), so that one run's blocks all compute or none
// do.
//
// What a block keeps. Otherwise each block call keeps what the same call computed: the calls on a
// record are counted in the order the element makes them, and a kept call leaves the record as
// the same call (the same block, given the same values) left it on the element that computed it,
// whatever the record held before (the fields a program sets between its calls are, like the
// records a block reads, not compared). A record designed more than once an element so holds
// each call's design in turn. (create_satbands is gated as a whole: it returns at once where the
// blocks keep.) Nothing is kept
//  - for a record no gated block has left in its state: a fresh local, a record reset since, or
//    a copy (copying a record copies no memo: the copy is a record of its own and computes;
//    moving one moves its memo along);
//  - for a call given a number that is not finite: it computes, the record's error is what the
//    computation gives, and no finite number equals one that is not.
// A call given other values than the same call on the element that computed it (its own numbers,
// counts and names, not the records it reads: numbers to within a relative 1e-9, the rounding of
// a recomputation, counts and names exactly), or one call more on a record than that element
// made, ends the run naming the block, the record, the element and orvarray; where only
// parameters declared unread changed, the message names them as declared. Set orvarray 1 where a
// block's values change from element to element while the parameters do not (a value of the
// program's own, or one taken from a parameter declared unread). A call that keeps returns at
// once: it writes nothing back, writes no file and reports nothing.
//
// The cost: each call that computes keeps a copy of its record as it left it, and each kept call
// copies it back (into the record's own storage: no allocation once the sizes are reached). A
// sample array is copied only where its bytes differ: one that the record, or the saved state,
// holds already is left as it is, and one that an earlier kept call of the record took out (an
// init's state has none) is put back, after its bytes are compared. A record that an element
// calls more than 256 times, or whose sample arrays hold more than 32768 samples as a call leaves
// it (a long train's waveform), is not kept: it computes at every call, so that a long waveform
// is held once, in the record, and never again in its memo.
#pragma once

#include <any>
#include <array>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

namespace orv {

// Declares the parameters (and the host globals of the same names) that the program's gated
// blocks never read: an element on which only these change keeps the records. Replaces what was
// declared before; a sequence declares at its entry, before its first block.
void declareUnreadByBlocks(std::initializer_list<std::string_view> names);
// What was declared last.
const std::vector<std::string>& declaredUnreadByBlocks();

// Whether this element's gated blocks compute (true) or keep what an earlier element computed
// (false), by the rule above.
bool blocksComputeThisElement();

// Whether a gated block computed the record on this element (a kept record was not): what a
// program says about a block's computation, it says only where the block computed.
struct BlockMemo;
bool computedThisElement(const BlockMemo& memo);

// One block call as the gate compares it: the block's name with its counts and texts exactly,
// its numbers to within the rounding of a recomputation.
struct BlockValues {
    std::string exact;            // the name, the counts and the texts (a null text as empty)
    std::vector<double> numbers;  // in order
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
    // Whether every number it is given is finite.
    bool finite() const { return finite_; }

private:
    const char* block_;
    BlockValues values_;
    bool finite_ = true;
};

// One call of the element that computed a record: its values, and the record as it left it.
struct NotedCall {
    BlockValues values;
    std::any state;
};

// What the gated blocks have left in a record (a field of every gated record; its fields are the
// gate's own). Nothing in a fresh or reset record, and nothing in a copy (above).
struct BlockMemo {
    BlockMemo() = default;
    BlockMemo(const BlockMemo&) noexcept {}
    BlockMemo& operator=(const BlockMemo&) noexcept
    {
        *this = BlockMemo();
        return *this;
    }
    BlockMemo(BlockMemo&&) noexcept = default;
    BlockMemo& operator=(BlockMemo&&) noexcept = default;
    ~BlockMemo() = default;

    std::uint64_t computedIn = 0;  // the decision whose calls are noted (0: none)
    int element = 0;               // its ix
    bool unnoted = false;          // more calls or samples than are noted: the record computes
    std::size_t noted = 0;         // calls noted (the vector keeps the storage of more)
    std::vector<NotedCall> calls;
    std::uint64_t replayedIn = 0;  // the decision whose kept calls `next` counts
    std::size_t next = 0;
    // The sample arrays (gateSamples) a kept call took out of the record for its next call, each
    // compared with what that call is to leave before it is put back.
    std::vector<std::vector<double>> spare;
    // How the refusal names the record: its kind and its name as the element's first call left
    // it (the name the program gave it, before a shape file renames it).
    const char* kind = "";
    std::string name;
};

namespace gate {
// The decision for `call` on the records whose memos are given: true when the block computes
// them, false when it keeps them (each memo then gives, through keptState, the state its record
// is to be left in). Ends the run where the call gives other values than the same call did.
bool decide(std::span<BlockMemo* const> memos, const BlockCall& call);
// The state of the record that the call just kept.
std::any& keptState(BlockMemo& memo);
// Notes `call` on a record it computed, named `kind` and `name`, whose sample arrays hold
// `samples` as the call left it: where the record's state goes (null: the record has too many
// calls or samples to note, and computes on every call).
std::any* note(BlockMemo& memo, const BlockCall& call, const char* kind, const std::string& name,
               std::size_t samples);
// The state of the record's next noted call after the one just kept (null: none).
std::any* nextState(BlockMemo& memo);
// Whether two sample arrays hold the same bytes: -0 is not 0, and a NaN equals only its own bits.
bool sameBytes(const std::vector<double>& a, const std::vector<double>& b);

// `to = from` but for the record's sample arrays (gateSamples(record): pointers to them,
// declared with the record's blocks), each of which `place(k, to's array, from's array)` then
// leaves in `to`. `from` is left as it was: its arrays are only taken aside while the other
// fields are copied, and put back on every way out.
template <class Record, class Place>
void assignApart(Record& to, Record& from, Place place)
{
    const auto mine = gateSamples(to);
    const auto theirs = gateSamples(from);
    constexpr std::size_t n = std::tuple_size_v<decltype(mine)>;
    struct Aside {
        const decltype(mine)& to;
        const decltype(theirs)& from;
        std::array<std::vector<double>, n> held{}, source{};
        std::size_t placed = 0;  // arrays of `to` left as they are to be
        Aside(const decltype(mine)& t, const decltype(theirs)& f) : to(t), from(f)
        {
            for (std::size_t k = 0; k < n; ++k) {
                held[k].swap(*to[k]);
                source[k].swap(*from[k]);
            }
        }
        ~Aside()
        {
            for (std::size_t k = 0; k < n; ++k) from[k]->swap(source[k]);
            for (std::size_t k = placed; k < n; ++k) to[k]->swap(held[k]);
        }
        Aside(const Aside&) = delete;
        Aside& operator=(const Aside&) = delete;
    } aside(mine, theirs);
    to = from;  // every field but the arrays, empty on both sides
    for (; aside.placed < n; ++aside.placed) {
        const std::size_t k = aside.placed;
        place(k, aside.held[k], static_cast<const std::vector<double>&>(aside.source[k]));
        mine[k]->swap(aside.held[k]);
    }
}

// `to = from`, each sample array copied only where its bytes differ (a computing call noted).
template <class Record>
void assignSparing(Record& to, Record& from)
{
    assignApart(to, from,
                [](std::size_t, std::vector<double>& held, const std::vector<double>& wanted) {
                    if (!sameBytes(held, wanted)) held = wanted;  // into the state's storage
                });
}

// A kept call's record left as its state: `to = state`, each sample array copied only where
// neither the record nor `spare` holds its bytes already. The spare takes the record's array
// where it gives its own, and keeps one only for the record's next noted call (`next`, null
// for none) that is to leave the same bytes: an init's kept state holds no samples, and the
// calculation after it those the init took out of the record.
template <class Record>
void restoreSparing(Record& to, Record& state, Record* next,
                    std::vector<std::vector<double>>& spare)
{
    const auto later = next ? gateSamples(*next) : decltype(gateSamples(to)){};
    if (spare.size() < later.size()) spare.resize(later.size());
    assignApart(to, state,
                [&](std::size_t k, std::vector<double>& held, const std::vector<double>& wanted) {
                    std::vector<double>& s = spare[k];
                    if (!sameBytes(held, wanted)) {
                        if (sameBytes(s, wanted))
                            s.swap(held);
                        else
                            held = wanted;  // into the record's own storage
                    }
                    if (!s.empty() && !(later[k] && sameBytes(s, *later[k])))
                        std::vector<double>().swap(s);  // not kept beside the record
                });
}
}  // namespace gate

// The gate of one block call on the records it computes (one, or calc_sim_gradient's three),
// held by the block for its whole work:
//     const BlockGate<GenericGradient> computing(std::move(call), {&g});
//     if (!computing) return;
// True when the block computes the records, and then at the block's end each is noted as the
// call left it; false when the gate keeps them, each then left as the same call left it. (Only a
// gate held in a variable tells: one tested as a temporary would note the records before the
// block changed them, and does not compile.) A record's kind and name for the refusal are found
// by gateKind(record) and gateName(record), declared with the record's blocks. A block calls no
// other gated block on the records it computes.
template <class Record, std::size_t N = 1>
class BlockGate {
public:
    BlockGate(BlockCall call, std::array<Record*, N> records)
        : call_(std::move(call)), records_(records), unwinding_(std::uncaught_exceptions())
    {
        std::array<BlockMemo*, N> memos{};
        for (std::size_t i = 0; i < N; ++i) memos[i] = &records_[i]->blocks;
        computes_ = gate::decide(memos, call_);
        if (computes_) return;
        for (Record* r : records_) {
            BlockMemo memo = std::move(r->blocks);
            gate::restoreSparing(*r, std::any_cast<Record&>(gate::keptState(memo)),
                                 std::any_cast<Record>(gate::nextState(memo)), memo.spare);
            r->blocks = std::move(memo);
        }
    }
    // Noted only where the block ran to its end: a run ended half-way has the next element
    // compute (no run aborted since).
    ~BlockGate() noexcept(false)
    {
        if (!computes_ || std::uncaught_exceptions() > unwinding_) return;
        for (Record* r : records_) {
            std::size_t samples = 0;
            for (const std::vector<double>* a : gateSamples(*r)) samples += a->size();
            std::any* slot = gate::note(r->blocks, call_, gateKind(*r), gateName(*r), samples);
            if (!slot) continue;
            if (Record* state = std::any_cast<Record>(slot))
                gate::assignSparing(*state, *r);  // into an earlier element's storage
            else
                *slot = *r;
        }
    }
    BlockGate(const BlockGate&) = delete;
    BlockGate& operator=(const BlockGate&) = delete;

    explicit operator bool() const& { return computes_; }
    explicit operator bool() const&& = delete;

private:
    BlockCall call_;
    std::array<Record*, N> records_;
    int unwinding_;
    bool computes_ = true;
};

// Puts the gate back to its process-start state (part of orv::resetLibrary, sequence/reset.h).
void resetGate();

}  // namespace orv
