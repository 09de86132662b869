// RF tagging: a spatial pattern of stripes (or a grid) laid into the magnetisation before
// imaging by a train of short hard sub-pulses (tag_rf, shape tagpat, width pw) whose amplitudes
// follow a sampled sinc, with the gradient lobe tag_grad after every sub-pulse, played along x
// (tagdir bit 0), y (bit 1) or both, then one crusher tagcrush_grad on x and y. The stripes are
// dtag apart (cm) and about wtag wide; one train lasts about ptag (s).
#pragma once

#include <cstdint>

namespace orv {

inline constexpr int kMaxTagPulses = 1024;
// The train the builder designs, as one value (zero at process start).
struct TaggingState {
    std::int32_t ntag = 0;                   // sub-pulses in one train
    std::int32_t rfamp[kMaxTagPulses] = {};  // signed fine power of each sub-pulse
    bool operator==(const TaggingState&) const = default;
};
extern TaggingState taggingState;
// The members under the names the sequences use.
inline constinit std::int32_t& ntag = taggingState.ntag;
inline constinit std::int32_t (&rfamp)[kMaxTagPulses] = taggingState.rfamp;

// The builder, on every call (no gate): the train, the powers of a hard pulse of the whole flip
// fliptag split over the sub-pulses, the tag gradient and the crusher (both computed afresh on
// every array element), tagtime (the time tag_sinc() plays, counted from it), the write-back and
// the duty-cycle sums. With "tag" off it only sets tagtime to 0. Ends the run on a design the
// train cannot play.
void create_tag();
// Plays the trains and the crusher as the builder left them; nothing when "tag" is off.
void tag_sinc();

// Back to the process-start state (tests).
void resetTaggingState();

}  // namespace orv
