// Who designs a shared global record in an element. Several builders design the same global
// record (sat_grad for the saturation bands, the outer-volume bands and the QUIPSS slab; the
// table is kSharedRecords, modules/globals.h), and a record holds one design: where two of them
// are on in one element, the second design would play under what the first computed from its
// own (offsets, amplitudes, times). So each record carries an owner for the element: whoever
// designs it first in the element, a builder's part or the sequence's own blocks, and the next
// designer of another kind ends the run naming both, as the outer-volume builder refuses the
// saturation bands.
#pragma once

#include <initializer_list>

namespace orv {

// One designer of shared global records: a builder's part under its switch, or the sequence's
// own blocks (no builder).
struct Designer {
    const char* what;        // as the refusal names it: "the QUIPSS slab"
    const char* builder;     // "create_asl"; null: the sequence's own blocks
    const char* switchName;  // the switch that turns the part off; null: on whenever it runs
};

// Held by a builder over its designs. First it claims for this element (the element begun,
// its ix and the build) every shared record the given parts design (a null part is one switched
// off), before the builder's gate, so that a kept element refuses as the first one does; a
// record another designer claimed in this element ends the run, naming both designers, the
// records they share and the switch to turn off. While it lives, the blocks' calls on shared
// records are the builder's own.
class Designing {
public:
    Designing(std::initializer_list<const Designer*> parts);
    ~Designing();
    Designing(const Designing&) = delete;
    Designing& operator=(const Designing&) = delete;
};

// Called by the gradient blocks with the record they are given, before their gate: a shared
// record given to a block while no builder runs is the sequence's own design, claimed as above.
void noteBlockDesign(const void* record);

// No record claimed (part of resetGlobalRecords).
void resetDesigners();

}  // namespace orv
