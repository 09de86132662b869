// Water suppression: a train of frequency-selective pulses on the water resonance, each followed
// by a crusher and a delay, before the excitation. Four schemes ("wss"): VAPOR (seven pulses with
// fixed relative flips, spacings and crusher axes; outer-volume suppression may be fitted into
// three of its delays), WET (four pulses with graded flips and crushers), DRY (three) and single
// CHESS ("1chess", one).
#pragma once

#include <cstdint>
#include <string>

namespace orv {

inline constexpr int kMaxWsPulses = 7;

// Host parameters of the module (get_wsparameters).
extern std::string wss;            // the scheme: exactly "vapor", "wet", "dry" or "1chess"
extern double gcrushws, tcrushws;  // crusher amplitude (G/cm) and duration (s) asked for
extern double ws_delay;            // delay after each pulse of WET, DRY and single CHESS, s
extern double wsflipf;             // flip multiplier of the pulse
extern double wsflipf_last;        // factor on the fine power of the last pulse
extern std::string wsrf;           // 'y': the pulses are played; else each is a delay of its width
extern double restol;              // kept for the sequence

// The design, by pulse (the first nwsp entries count).
extern std::int32_t nwsp;
extern double wsfpwr[kMaxWsPulses];       // fine power
extern double wsdel[kMaxWsPulses];        // delay after the pulse and its crusher, s
extern double wsgspoilamp[kMaxWsPulses];  // crusher amplitude, G/cm
extern double kx[kMaxWsPulses], ky[kMaxWsPulses], kz[kMaxWsPulses];  // crusher axis factors
extern double vapor_ovs[kMaxWsPulses];  // nonzero: an outer-volume module follows the delay
extern double global_ovs;  // 1 when no outer-volume module was fitted into VAPOR, else 0
extern double wsduration;  // VAPOR: one pulse with its gates and crusher, s
extern double wsTime;      // duration of the module, s

// Reads "wss", "gcrushws", "tcrushws", "ws_delay", "wsflipf", "wsflipf_last", "wsrf", "restol".
void get_wsparameters();
// Designs the module for the scheme in wss (the ws switch is the caller's). No gate of its own;
// ws_rf and wscrush_grad are built here through the blocks, which apply theirs. For VAPOR with
// outer-volume suppression, create_ovsbands must have run first (ovsTime). Ends the run for an
// unknown scheme, a negative delay or a fine power off the 0..4095 scale.
void create_watersuppress();
// Plays the train: a 4 us pad, then per pulse its powers, the pulse at the offset "ws_delta" (or
// a delay of its width when wsrf is off), the crusher, the delay and any fitted outer volume.
void watersuppress();

// Back to the process-start state (tests).
void resetWaterSuppressionState();

}  // namespace orv
