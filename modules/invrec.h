// Inversion recovery: every imaging slice is prepared by a slice-selective inversion pulse a
// chosen time TI (the host's ti) before its excitation. The inversion is a shaped pulse (ir_rf,
// the host's pipat and pi) under its own slice select ssi_grad (thkirfact times the imaging
// slice thk), optionally followed by the crusher ircrush_grad. In a multi-slice scan the
// inversions of a block of slices may be interleaved: several inversions, each on its own slice,
// play back to back before the block's first excitation, and then one follows per slice, so
// that every slice keeps the same TI. Real-time variables (host vtest .. virslice_ctr) carry the
// block state from slice to slice.
//
// Every function does nothing (calc_irTime returns 0, tune_irTime its b) unless the host's "ir"
// begins with 'y'.
#pragma once

#include <cstdint>

namespace orv {

// What the module works out, as one value (zero at process start).
struct InversionRecoveryState {
    double irgradTime = 0;           // inversion slice select plus crusher, s
    double timin = 0;                // shortest TI, s
    double irmincycle = 0;           // cycle of one interleaved inversion, s (an output only)
    std::int32_t nsirblock = 0;      // slices per inversion block
    std::int32_t nirinterleave = 0;  // inversions interleaved at the start of a block
    // The delays (s): after an inversion that is not the last of its run, after the last one, in
    // place of an inversion once the block's are all played, and before an inversion played
    // alone.
    double ti1_delay = 0, ti2_delay = 0, ti3_delay = 0, ti4_delay = 0;
    double irTime = 0;  // what the module adds to one TR, s
    bool operator==(const InversionRecoveryState&) const = default;
};
extern InversionRecoveryState inversionRecoveryState;
// The members under the names the sequences use.
inline constinit double& irgradTime = inversionRecoveryState.irgradTime;
inline constinit double& timin = inversionRecoveryState.timin;
inline constinit double& irmincycle = inversionRecoveryState.irmincycle;
inline constinit std::int32_t& nsirblock = inversionRecoveryState.nsirblock;
inline constinit std::int32_t& nirinterleave = inversionRecoveryState.nirinterleave;
inline constinit double& ti1_delay = inversionRecoveryState.ti1_delay;
inline constinit double& ti2_delay = inversionRecoveryState.ti2_delay;
inline constinit double& ti3_delay = inversionRecoveryState.ti3_delay;
inline constinit double& ti4_delay = inversionRecoveryState.ti4_delay;
inline constinit double& irTime = inversionRecoveryState.irTime;

// The pulse (powers written back to "tpwri", "tpwrif"), the slice select (its plateau written
// back to "gssir" on every call), the crusher when tcrushir > 0, and irgradTime.
void create_inversion_recovery();
// a: from the end of the module to the centre of the slice's excitation; b: one TR without the
// module (all slices). TI, the interleaving, the delays and irTime. Ends the run when TI is
// shorter than its minimum, for a slice count outside 1 to 256 or a block size below 1.
void calc_minirTime(double a, double b);
// calc_minirTime, the TR check (skipped when minimumTr is 'y' or the caller's tuned flag is set),
// one retuning, and the real-time initialisation statements. Returns the module's time per TR.
double calc_irTime(double a, double b, char minimumTr, double tr, std::int32_t* tuned);
// a as above, b one TR with the module, c the TR: spreads spare TR time over more interleaved
// inversions (once: it sets *tuned). Returns the new TR with the module. Ends the run when a
// retuned delay falls below 0.
double tune_irTime(double a, double b, double c, std::int32_t* tuned);
// The initialisation statements of the real-time variables.
void init_vinvrec();
// The module's statements, issued once inside the sequence's slice loop.
void inversion_recovery();

// Back to the process-start state (tests).
void resetInversionRecoveryState();

}  // namespace orv
