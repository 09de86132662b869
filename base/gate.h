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
// the same call (the same block, given the same values) left it on the element that computed
// it. What a call is given is its own numbers, counts and names, what it takes from the records
// it only reads (the moment a lobe balances; a pulse's width, gates, flip and shape, not its
// bandwidth, which a slice's calculation writes into it where it has none, and which a kept
// slice writes so again), and the record as it enters the call. Each block says
// which fields of its record it reads and which it writes (FieldUse, over the record's field
// table), and the rest follows:
//  - a field the block neither reads nor writes (a lobe's peAmp, which no block but a phase
//    encode's computes) is left as the program holds it: a kept call changes only what the block
//    computes;
//  - a field it reads is compared as the record enters: one that holds another value than it
//    held entering the same call on the element that computed it (a duration the program
//    lengthens by element) ends the run naming the field, its two values, the record and
//    orvarray, as other values given to the call do. It ends the run rather than computing: the
//    blocks after it keep, so their records (a rephaser of this lobe's moment) and the values
//    written back would stay what the element that computed them designed, and only a whole
//    element computes consistently;
//  - a calculation is held to every field but its samples and those it leaves untouched (it may
//    read any, by its calc flag);
//  - an init reads nothing of its record (it designs afresh), so that what a record holds from
//    the element before (a later block's design) is never compared; a setting that a block takes
//    from the record where the host gives none and leaves normalised there (a synthesised
//    pulse's lobes, cutoff, mu and beta) may also hold what the same call left in it: given back
//    its own design, the block designs it again;
//  - a sample array is never read (every block that writes one computes it whole).
// A record designed more than once an element so holds each call's design in turn.
// (create_satbands is gated as a whole: it returns at once where the blocks keep.) Nothing is
// kept
//  - for a record no gated block has left in its state: a fresh local, a record reset since, or
//    a copy (copying a record copies no memo: the copy is a record of its own and computes;
//    moving one moves its memo along);
//  - for a call given a number that is not finite, or whose record enters with one in a field
//    the block reads: it computes, the record's error is what the computation gives, and no
//    finite number equals one that is not.
// A call given other values than the same call on the element that computed it (its own numbers,
// counts and names, and the fields it reads: numbers to within a relative 1e-9, the rounding of
// a recomputation, counts and names exactly), or one call more on a record than that element
// made, ends the run naming the block, the record, the element and orvarray; where only
// parameters declared unread changed, the message names them as declared. Set orvarray 1 where a
// block's values change from element to element while the parameters do not (a value of the
// program's own, or one taken from a parameter declared unread). A call that keeps returns at
// once: it writes nothing back, writes no file and reports nothing.
//
// The cost: each call that computes keeps a copy of its record as it entered (where the block
// reads it) and as it left it, and each kept call compares the one and copies the other back
// (into the record's own storage: no allocation once the sizes are reached). A sample array is
// copied only where its bytes differ: one that the record, or the saved state, holds already is
// left as it is, and one that an earlier kept call of the record took out (an init's state has
// none) is put back, after its bytes are compared. A call that leaves more than 32768 samples in
// its record (a long train's waveform) keeps no copy of it: on a later element it is compared as
// any call is, then computed again, so that a long waveform is held once, in the record, and
// never in its memo; computed so, it writes nothing back and reports nothing (SilentComputation,
// base/writeback.h), as a kept call. A record that an element calls more than 256 times is not
// kept: it computes at every call.
#pragma once

#include <algorithm>
#include <any>
#include <array>
#include <cmath>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "base/writeback.h"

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

// One call of the element that computed a record: its values, the record as it entered the call
// (where the block reads any of it) and as it left it (none where it left more samples than the
// gate notes).
struct NotedCall {
    BlockValues values;
    std::any entered;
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
    bool unnoted = false;          // more calls than are noted: the record computes
    std::size_t noted = 0;         // calls noted (the vector keeps the storage of more)
    std::vector<NotedCall> calls;
    std::uint64_t replayedIn = 0;  // the decision whose kept calls `next` counts
    std::size_t next = 0;
    // The sample arrays a kept call took out of the record for its next call, each compared with
    // what that call is to leave before it is put back.
    std::vector<std::vector<double>> spare;
    // How the refusal names the record: its kind and its name as the element's first call left
    // it (the name the program gave it, before a shape file renames it).
    const char* kind = "";
    std::string name;
};

// How a block uses the fields of the record it computes, as bits of the record's field table:
// every field is read and written but those named. A record's table is gateFields(f, records...),
// declared with its blocks, which calls f(bit, name, field of each record...) for every field in
// order; a field is a double, an int32, a text, an array of doubles or a sample array
// (std::vector<double>), and the fields of a segment or header share their group's bit.
struct FieldUse {
    std::uint64_t unread = 0;     // not read: not compared as the record enters the call
    std::uint64_t untouched = 0;  // neither read nor written: left as the program holds it
    std::uint64_t ownDesign = 0;  // read where the host gives no value, and left normalised
};
inline constexpr std::uint64_t kEveryField = ~std::uint64_t{0};
// A record of the kind, const or not (the field tables visit several records at once).
template <class R, class Record>
concept RecordOf = std::same_as<std::remove_const_t<R>, Record>;
constexpr std::uint64_t fieldBit(int field)
{
    return std::uint64_t{1} << field;
}
// The bits of the fields named (a record's field enumerators).
template <class... F>
constexpr std::uint64_t fieldBits(F... fields)
{
    return (fieldBit(static_cast<int>(fields)) | ... | std::uint64_t{0});
}

// A block's use of the fields as the call left them on the element that computed it, where the
// use depends on what the call found (a synthesis's settings, given by the host or taken from
// the record): the use itself unless the record's kind says more (keptUse(use, record) of its
// own, declared with its field table).
template <class Record>
FieldUse keptUse(const FieldUse& use, const Record&)
{
    return use;
}

// A field as a refusal names it: "duration", "plateau.duration", "header.rfFraction".
struct FieldName {
    const char* group;  // null for a field of the record itself
    const char* field;
};

namespace gate {
// The decision for `call` on the records whose memos are given: true when the block computes
// them, false when it keeps them (each memo then gives, through keptCall, what the element that
// computed it noted). Ends the run where the call gives other values than the same call did.
bool decide(std::span<BlockMemo* const> memos, const BlockCall& call);
// The call that was just kept, as the element that computed it noted it.
NotedCall& keptCall(BlockMemo& memo);
// The state of the record's next noted call after the one just kept (null: none).
std::any* nextState(BlockMemo& memo);
// Notes `call` on a record it computed, named `kind` and `name`, whose sample arrays hold
// `samples` as the call left it: where the call's values go (null: the record has too many
// calls to note, and computes on every call), and whether its state is to hold the record (not
// where it holds more samples than are noted).
struct Noting {
    NotedCall* call;
    bool holdsState;
};
Noting note(BlockMemo& memo, const BlockCall& call, const char* kind, const std::string& name,
            std::size_t samples);
// Whether two sample arrays hold the same bytes: -0 is not 0, and a NaN equals only its own bits.
bool sameBytes(const std::vector<double>& a, const std::vector<double>& b);
// Equal to within a recomputation's rounding, a relative 1e-9; a number that is not finite
// equals none.
bool sameNumber(double a, double b);

// A field that entered a kept call with another value than it entered the same call with on the
// element that computed it: its name and both values as the refusal quotes them.
struct OtherField {
    std::string field, now, then;
};
// Ends the run naming the field, the block, the record, the element and orvarray.
[[noreturn]] void refuseOtherField(const BlockMemo& memo, const BlockCall& call,
                                   const OtherField& other);

template <class T>
inline constexpr bool isSamples = std::is_same_v<T, std::vector<double>>;

inline std::string fieldText(FieldName name)
{
    return name.group ? std::string(name.group) + "." + name.field : std::string(name.field);
}
std::string shownValue(double v);
std::string shownValue(std::int32_t v);
std::string shownValue(const std::string& v);

inline bool finiteField(double v)
{
    return std::isfinite(v);
}
inline bool finiteField(std::int32_t)
{
    return true;
}
inline bool finiteField(const std::string&)
{
    return true;
}
template <std::size_t K>
bool finiteField(const double (&v)[K])
{
    for (double x : v)
        if (!std::isfinite(x)) return false;
    return true;
}
inline bool sameField(double a, double b)
{
    return sameNumber(a, b);
}
inline bool sameField(std::int32_t a, std::int32_t b)
{
    return a == b;
}
inline bool sameField(const std::string& a, const std::string& b)
{
    return a == b;
}
template <std::size_t K>
bool sameField(const double (&a)[K], const double (&b)[K])
{
    for (std::size_t i = 0; i < K; ++i)
        if (!sameNumber(a[i], b[i])) return false;
    return true;
}
template <class T>
OtherField otherField(FieldName name, const T& now, const T& then)
{
    return {fieldText(name), shownValue(now), shownValue(then)};
}
template <std::size_t K>
OtherField otherField(FieldName name, const double (&now)[K], const double (&then)[K])
{
    std::size_t i = 0;
    while (i + 1 < K && sameNumber(now[i], then[i])) ++i;
    return {fieldText(name) + "[" + std::to_string(i) + "]", shownValue(now[i]),
            shownValue(then[i])};
}
template <class T>
void copyField(T& to, const T& from)
{
    to = from;
}
template <std::size_t K>
void copyField(double (&to)[K], const double (&from)[K])
{
    std::copy(from, from + K, to);
}

// How a record entered a kept call, against how it entered the same call on the element that
// computed it (`entered`) and, for the block's own design, how that call left it (`left`, null
// where not held).
struct EntryCheck {
    bool finite = true;  // every field read is a finite number
    bool same = true;
    OtherField other;  // the first field read that differs
};
template <class Record>
EntryCheck checkEntry(const Record& now, const Record& entered, const Record* left,
                      const FieldUse& use)
{
    EntryCheck c;
    gateFields(
        [&](std::uint64_t bit, FieldName name, const auto& n, const auto& e, const auto& l) {
            using T = std::remove_cvref_t<decltype(n)>;
            if constexpr (!isSamples<T>) {
                if ((use.unread & bit) != 0 || !c.finite) return;
                if (!finiteField(n)) {
                    c.finite = false;
                    return;
                }
                if (!c.same || sameField(n, e)) return;
                if ((use.ownDesign & bit) != 0 && left && sameField(n, l)) return;
                c.same = false;
                c.other = otherField(name, n, e);
            }
        },
        now, entered, left ? *left : entered);
    return c;
}

// The samples the record's arrays hold.
template <class Record>
std::size_t sampleCount(const Record& r)
{
    std::size_t n = 0;
    gateFields(
        [&n](std::uint64_t, FieldName, const auto& v) {
            if constexpr (isSamples<std::remove_cvref_t<decltype(v)>>) n += v.size();
        },
        r);
    return n;
}

// `to = from` for the fields a block may read (its sample arrays left as they are): how the
// record entered a computing call.
template <class Record>
void noteEntered(Record& to, const Record& from)
{
    gateFields(
        [](std::uint64_t, FieldName, auto& t, const auto& f) {
            if constexpr (!isSamples<std::remove_cvref_t<decltype(t)>>) copyField(t, f);
        },
        to, from);
}

// `to = from`, each sample array copied only where its bytes differ (into the state's storage):
// how the record left a computing call.
template <class Record>
void noteLeft(Record& to, const Record& from)
{
    gateFields(
        [](std::uint64_t, FieldName, auto& t, const auto& f) {
            if constexpr (isSamples<std::remove_cvref_t<decltype(t)>>) {
                if (!sameBytes(t, f)) t = f;
            } else {
                copyField(t, f);
            }
        },
        to, from);
}

// A kept call's record left as its state, but for the fields the block leaves untouched: each
// sample array copied only where neither the record nor `spare` holds its bytes already. The
// spare takes the record's array where it gives its own, and keeps one only for the record's
// next noted call (`next`, null for none) that is to leave the same bytes: an init's kept state
// holds no samples, and the calculation after it those the init took out of the record.
template <class Record>
void restoreKept(Record& to, const Record& state, const Record* next,
                 std::vector<std::vector<double>>& spare, const FieldUse& use)
{
    std::size_t k = 0;
    gateFields(
        [&](std::uint64_t bit, FieldName, auto& t, const auto& s, const auto& later) {
            const bool leaves = (use.untouched & bit) == 0;
            if constexpr (isSamples<std::remove_cvref_t<decltype(t)>>) {
                if (spare.size() <= k) spare.resize(k + 1);
                std::vector<double>& held = spare[k++];
                if (leaves && !sameBytes(t, s)) {
                    if (sameBytes(held, s))
                        held.swap(t);
                    else
                        t = s;  // into the record's own storage
                }
                if (!held.empty() && !(next && sameBytes(held, later)))
                    std::vector<double>().swap(held);  // not kept beside the record
            } else if (leaves) {
                copyField(t, s);
            }
        },
        to, state, next ? *next : state);
}
}  // namespace gate

// The gate of one block call on the records it computes (one, or calc_sim_gradient's three),
// held by the block for its whole work:
//     const BlockGate<GenericGradient> computing(std::move(call), {&g}, {use});
//     if (!computing) return;
// True when the block computes the records, and then at the block's end each is noted as it
// entered and left the call; false when the gate keeps them, each then left as the same call
// left it but for the fields `use` says the block leaves untouched. A call that keeps but left
// more samples than are noted computes again, silently (above). (Only a gate held in a variable
// tells: one tested as a temporary would note the records before the block changed them, and
// does not compile.) A record's kind and name for the refusal are found by gateKind(record) and
// gateName(record), its fields by gateFields, declared with the record's blocks. A block calls
// no other gated block on the records it computes.
template <class Record, std::size_t N = 1>
class BlockGate {
public:
    BlockGate(BlockCall call, std::array<Record*, N> records, std::array<FieldUse, N> uses)
        : call_(std::move(call)),
          records_(records),
          uses_(uses),
          unwinding_(std::uncaught_exceptions())
    {
        std::array<BlockMemo*, N> memos{};
        for (std::size_t i = 0; i < N; ++i) memos[i] = &records_[i]->blocks;
        computes_ = gate::decide(memos, call_) || !keep();
        if (!computes_ || silent_) return;
        for (std::size_t i = 0; i < N; ++i) {
            if (uses_[i].unread == kEveryField) continue;
            entered_[i].emplace();
            gate::noteEntered(*entered_[i], *records_[i]);
        }
    }
    // Noted only where the block ran to its end: a run ended half-way has the next element
    // compute (no run aborted since).
    ~BlockGate() noexcept(false)
    {
        if (!computes_ || silent_ || std::uncaught_exceptions() > unwinding_) return;
        for (std::size_t i = 0; i < N; ++i) {
            Record& r = *records_[i];
            const gate::Noting noting =
                gate::note(r.blocks, call_, gateKind(r), gateName(r), gate::sampleCount(r));
            NotedCall* noted = noting.call;
            if (!noted) continue;
            if (!entered_[i])
                noted->entered.reset();
            else if (Record* entered = std::any_cast<Record>(&noted->entered))
                gate::noteEntered(*entered, *entered_[i]);  // into an earlier element's storage
            else
                noted->entered = std::move(*entered_[i]);
            if (!noting.holdsState)
                noted->state.reset();
            else if (Record* state = std::any_cast<Record>(&noted->state))
                gate::noteLeft(*state, r);  // into an earlier element's storage
            else
                noted->state = r;
        }
    }
    BlockGate(const BlockGate&) = delete;
    BlockGate& operator=(const BlockGate&) = delete;

    explicit operator bool() const& { return computes_; }
    explicit operator bool() const&& = delete;

private:
    // The records kept, each left as the same call left it; false where the call computes after
    // all: a field it reads is not finite, or a record's state was not held (silently then).
    // Ends the run where a field it reads entered with another value.
    bool keep()
    {
        std::array<gate::EntryCheck, N> checks{};
        bool held = true;
        for (std::size_t i = 0; i < N; ++i) {
            const NotedCall& noted = gate::keptCall(records_[i]->blocks);
            const Record* left = std::any_cast<Record>(&noted.state);
            if (left) uses_[i] = keptUse(uses_[i], *left);
            if (const Record* entered = std::any_cast<Record>(&noted.entered))
                checks[i] = gate::checkEntry(*records_[i], *entered, left, uses_[i]);
            held = held && left;
        }
        for (const gate::EntryCheck& c : checks)
            if (!c.finite) return false;
        for (std::size_t i = 0; i < N; ++i)
            if (!checks[i].same)
                gate::refuseOtherField(records_[i]->blocks, call_, checks[i].other);
        if (!held) {
            silent_.emplace();
            return false;
        }
        for (std::size_t i = 0; i < N; ++i) {
            Record& r = *records_[i];
            BlockMemo memo = std::move(r.blocks);
            gate::restoreKept(r, std::any_cast<const Record&>(gate::keptCall(memo).state),
                              std::any_cast<Record>(gate::nextState(memo)), memo.spare, uses_[i]);
            r.blocks = std::move(memo);
        }
        return true;
    }

    BlockCall call_;
    std::array<Record*, N> records_;
    std::array<FieldUse, N> uses_;
    int unwinding_;
    bool computes_ = true;
    std::optional<SilentComputation> silent_;
    std::array<std::optional<Record>, N> entered_;
};

// Puts the gate back to its process-start state (part of orv::resetLibrary, sequence/reset.h).
void resetGate();

}  // namespace orv
