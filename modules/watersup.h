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

// The module's parameters and design, as one value (zero at process start).
struct WaterSuppressionState {
    // Host parameters of the module (get_wsparameters).
    std::string wss;                    // the scheme: exactly "vapor", "wet", "dry" or "1chess"
    double gcrushws = 0, tcrushws = 0;  // crusher amplitude (G/cm) and duration (s) asked for
    double ws_delay = 0;                // delay after each pulse of WET, DRY and single CHESS, s
    double wsflipf = 0;                 // flip multiplier of the pulse
    double wsflipf_last = 0;            // factor on the fine power of the last pulse
    std::string wsrf;   // 'y': the pulses are played; else each is a delay of its width
    double restol = 0;  // kept for the sequence
    // The design, by pulse (the first nwsp entries count).
    std::int32_t nwsp = 0;
    double wsfpwr[kMaxWsPulses] = {};       // fine power
    double wsdel[kMaxWsPulses] = {};        // delay after the pulse and its crusher, s
    double wsgspoilamp[kMaxWsPulses] = {};  // crusher amplitude, G/cm
    double kx[kMaxWsPulses] = {}, ky[kMaxWsPulses] = {}, kz[kMaxWsPulses] = {};  // crusher axes
    double vapor_ovs[kMaxWsPulses] = {};  // nonzero: an outer-volume module follows the delay
    double global_ovs = 0;  // 1 when no outer-volume module was fitted into VAPOR, else 0
    double wsduration = 0;  // VAPOR: one pulse with its gates and crusher, s
    double wsTime = 0;      // duration of the module: what watersuppress() plays, s
    bool operator==(const WaterSuppressionState&) const = default;
};
extern WaterSuppressionState waterSuppressionState;
// The members under the names the sequences use.
inline constinit std::string& wss = waterSuppressionState.wss;
inline constinit double& gcrushws = waterSuppressionState.gcrushws;
inline constinit double& tcrushws = waterSuppressionState.tcrushws;
inline constinit double& ws_delay = waterSuppressionState.ws_delay;
inline constinit double& wsflipf = waterSuppressionState.wsflipf;
inline constinit double& wsflipf_last = waterSuppressionState.wsflipf_last;
inline constinit std::string& wsrf = waterSuppressionState.wsrf;
inline constinit double& restol = waterSuppressionState.restol;
inline constinit std::int32_t& nwsp = waterSuppressionState.nwsp;
inline constinit double (&wsfpwr)[kMaxWsPulses] = waterSuppressionState.wsfpwr;
inline constinit double (&wsdel)[kMaxWsPulses] = waterSuppressionState.wsdel;
inline constinit double (&wsgspoilamp)[kMaxWsPulses] = waterSuppressionState.wsgspoilamp;
inline constinit double (&kx)[kMaxWsPulses] = waterSuppressionState.kx;
inline constinit double (&ky)[kMaxWsPulses] = waterSuppressionState.ky;
inline constinit double (&kz)[kMaxWsPulses] = waterSuppressionState.kz;
inline constinit double (&vapor_ovs)[kMaxWsPulses] = waterSuppressionState.vapor_ovs;
inline constinit double& global_ovs = waterSuppressionState.global_ovs;
inline constinit double& wsduration = waterSuppressionState.wsduration;
inline constinit double& wsTime = waterSuppressionState.wsTime;

// Reads "wss", "gcrushws", "tcrushws", "ws_delay", "wsflipf", "wsflipf_last", "wsrf", "restol".
void get_wsparameters();
// Designs the module for the scheme in wss (the ws switch is the caller's). No gate of its own;
// ws_rf and wscrush_grad are built here through the blocks, which apply theirs. For VAPOR with
// outer-volume suppression, create_ovsbands must have run first (ovsTime). wsTime is the time
// watersuppress() plays, counted from it. Ends the run for an unknown scheme, a negative delay or
// a fine power off the 0..4095 scale.
void create_watersuppress();
// Plays the train: a 4 us pad, then per pulse its powers, the pulse at the offset "ws_delta" (or
// a delay of its width when wsrf is off), the crusher, the delay and any fitted outer volume.
void watersuppress();

// Back to the process-start state (tests).
void resetWaterSuppressionState();

}  // namespace orv
