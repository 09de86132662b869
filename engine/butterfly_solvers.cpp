// The six crusher-section solvers of the butterfly and two closed forms for one section.
//
// A crusher section is an outer ramp (0 <-> A), a plateau at A and an inner ramp (A <-> ss). With
// linear ramps its moment is M = A*outer/2 + A*p + (A + ss)*inner/2 and its duration
// T = outer + p + inner. Each solver settles what its calc flag leaves open.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "engine/butterfly.h"
#include "engine/raster.h"
#include "host/host.h"
#include "base/error.h"

namespace orv {

namespace {

constexpr const char* kFile = "orvCommon";
// The flag-3 lengthening loop grows both ramps one raster step at a time; beyond this many steps
// the moment is out of reach for any sensible section.
constexpr double kMaxLengthenSteps = 1.0e6;

// One crusher section: its fields in the record and the values its solver reads.
struct Section {
    double& A;                   // crusher level
    double& M;                   // section moment
    double& T;                   // section duration
    const int32_t flag;
    PrimitiveGradient& outer;    // ramp between 0 and the crusher level
    PrimitiveGradient& plateau;  // the crusher segment: S, R and the section's error
    PrimitiveGradient& inner;    // ramp between the crusher level and the slice-select level
    const double R;              // the section's raster
    const double S;              // the section's slew rate
    const double ss;             // slice-select level
    const double G;              // maxGrad
};

// The section of crusher 1 or 2 (the caller has checked the number).
Section sectionOf(ButterflyGradient& r, int32_t crusherNumber) {
    if (crusherNumber == 1)
        return {r.cr1amp, r.cr1m0, r.cr1TotalDuration, r.cr1calcFlag, r.ramp1, r.crusher1, r.ramp2,
                r.crusher1.resolution, r.crusher1.slewRate, r.ssamp, r.maxGrad};
    return {r.cr2amp, r.cr2m0, r.cr2TotalDuration, r.cr2calcFlag, r.ramp4, r.crusher2, r.ramp3,
            r.crusher2.resolution, r.crusher2.slewRate, r.ssamp, r.maxGrad};
}

// Any crusher number but 1 or 2 is reported as error 4 under the solver's name; nothing is stored.
bool knownCrusher(int32_t crusherNumber, const char* solver, long line) {
    if (crusherNumber == 1 || crusherNumber == 2) return true;
    displayError(4, kFile, solver, line);
    return false;
}

double systemSlew() { return host::gmax / host::trise; }

}  // namespace

// The solver's section, bound to the names the formulas use; an unknown crusher number returns.
#define OPEN_SECTION(r, crusherNumber)                                        \
    if (!knownCrusher((crusherNumber), __func__, __LINE__)) return;           \
    auto [A, M, T, flag, outerRamp, plateau, innerRamp, R, S, ss, G] = sectionOf((r), (crusherNumber))

// Every failure below is stored in the section's crusher segment and reported from the solver.
#define SECTION_FAIL(code)                        \
    do {                                          \
        ORV_ERROR(plateau, (code), kFile);        \
        return;                                   \
    } while (0)

// Flag 0: level and duration given; ramps at the slew limit, the plateau fills the rest.
void momentFromDurationAmplitudeButterfly(ButterflyGradient& r, int32_t crusherNumber) {
    OPEN_SECTION(r, crusherNumber);
    if (std::fabs(T) > kTol && !onRaster(T, R)) SECTION_FAIL(12);
    if (T == 0.0) return;
    if (exceeds(R, T)) SECTION_FAIL(6);
    if (!(S > kTol)) SECTION_FAIL(13);
    outerRamp.duration = granularity(std::fabs(A) / S, R);
    innerRamp.duration = granularity(std::fabs(A - ss) / S, R);
    double p = T - outerRamp.duration - innerRamp.duration;
    if (std::fabs(p) <= kTol) {
        plateau.duration = 0.0;
    } else if (p < 0.0) {
        plateau.duration = p;
        SECTION_FAIL(13);
    } else {
        plateau.duration = granularity(p, R);
    }
}

// Flag 1: moment and duration given; the level follows from a first estimate and two passes of
// ramps at the slew limit.
void amplitudeFromMomentDurationButterfly(ButterflyGradient& r, int32_t crusherNumber) {
    OPEN_SECTION(r, crusherNumber);
    if (ss == 0.0) SECTION_FAIL(29);
    if (!(S > kTol) || !(r.slewRate > kTol)) SECTION_FAIL(13);
    const double denominator = T * S - ss;
    if (std::fabs(denominator) <= kTol) SECTION_FAIL(34);
    const double A0 = (M * S - ss * ss / 2.0) / denominator;
    A = A0;
    // A level below -G is as much out of range as one above +G.
    if (exceeds(std::fabs(A0), G)) SECTION_FAIL(48);

    double level = A0;
    for (int pass = 0; pass < 2; ++pass) {
        const double outerSlew = pass == 0 ? r.slewRate : S;
        const double outer = granularity(std::fabs(level) / outerSlew, R);
        const double inner = granularity(std::fabs(ss - level) / S, R);
        const double p = granularity(T - outer - inner, R);
        outerRamp.duration = outer;
        innerRamp.duration = inner;
        plateau.duration = p;
        T = p + outer + inner;
        const double weight = 2.0 * p + outer + inner;
        level = (2.0 * M - ss * inner) / weight;
        if (!std::isfinite(level)) SECTION_FAIL(34);
        A = level;
    }
    if (exceeds(std::fabs(A), G)) SECTION_FAIL(48);
    if (exceeds(std::fabs(A) / outerRamp.duration, systemSlew())) SECTION_FAIL(34);
}

// Flags 2 and 3: moment and level given, or the shortest section for the moment.
void durationFromMomentButterfly(ButterflyGradient& r, int32_t crusherNumber) {
    OPEN_SECTION(r, crusherNumber);
    const double sigma = M < -kTol ? -1.0 : 1.0;
    if (ss == 0.0) SECTION_FAIL(29);
    if (flag == 3) {
        if (M == 0.0) {
            plateau.duration = 0.0;
            return;
        }
        if (!(S > kTol)) SECTION_FAIL(13);
        const double Mmax = std::fabs(((G - ss) * (G - ss) / 2.0) / S + (G - ss) * ss / S + (G * G / 2.0) / S);
        if (exceeds(std::fabs(M), Mmax)) {
            A = sigma * G;
        } else {
            // A triangle without plateau. The estimate subtracts ss^2/2; below that the section
            // has no real level.
            const double radicand = std::fabs(M) * S - ss * ss / 2.0;
            if (radicand < 0.0) SECTION_FAIL(34);
            const double level = std::sqrt(radicand);
            A = level;
            plateau.duration = 0.0;
            const double res = r.resolution;
            double outer = granularity(level / S, R);
            double inner = granularity(std::fabs(sigma * level - ss) / S, res);
            auto moment = [&] { return (level - ss) * inner / 2.0 + level * outer / 2.0 + ss * inner; };
            double reached = moment();
            if (reached < M - kTol) {
                // Each step adds res*(level + ss/2); bound the loop before it starts.
                const double gain = res * (level + ss / 2.0);
                if (!(gain > 0.0) || (M - reached) / gain > kMaxLengthenSteps) {
                    outerRamp.duration = outer;
                    innerRamp.duration = inner;
                    T = outer + inner;
                    SECTION_FAIL(34);
                }
                while (reached < M - kTol) {
                    inner += res;
                    outer += res;
                    reached = moment();
                }
            }
            outerRamp.duration = outer;
            innerRamp.duration = inner;
            T = outer + inner;
            const double finalLevel = (2.0 * M - ss * inner) / (inner + outer);
            if (!std::isfinite(finalLevel)) SECTION_FAIL(34);
            A = finalLevel;
            return;
        }
    }
    // Flag 2, and flag 3 above the triangle's reach. The plateau divides by the level.
    if (std::fabs(A) <= kTol) SECTION_FAIL(4);
    if (!(S > kTol)) SECTION_FAIL(13);
    const double outer = granularity(std::fabs(A) / S, R);
    const double inner = granularity(std::fabs(A - ss) / S, R);
    const double p = granularity(std::fabs((M - A * outer / 2.0 - (A - ss) * inner / 2.0 - ss * inner) / A), R);
    outerRamp.duration = outer;
    innerRamp.duration = inner;
    plateau.duration = p;
    T = granularity(outer + inner + p, R);
    const double level = (2.0 * M - ss * inner) / (2.0 * p + outer + inner);
    if (!std::isfinite(level)) SECTION_FAIL(34);
    A = level;
}

// Flag 4: level, duration and both ramps given; the moment follows.
void momentFromDurationAmplitudeRampButterfly(ButterflyGradient& r, int32_t crusherNumber) {
    OPEN_SECTION(r, crusherNumber);
    const double outer = outerRamp.duration;
    const double inner = innerRamp.duration;
    if (std::fabs(T) > kTol && !onRaster(T, R)) SECTION_FAIL(12);
    if (T == 0.0) return;
    if (exceeds(R, T)) SECTION_FAIL(6);
    if (exceeds(outer + inner, T)) SECTION_FAIL(6);
    const double p = T - outer - inner;
    plateau.duration = p;
    M = A * inner / 2.0 + p * A + outer * A / 2.0 + ss * inner / 2.0;
}

// Flag 5: moment, duration and both ramps given; the level follows.
void amplitudeFromMomentDurationRampButterfly(ButterflyGradient& r, int32_t crusherNumber) {
    OPEN_SECTION(r, crusherNumber);
    const double outer = outerRamp.duration;
    const double inner = innerRamp.duration;
    if (ss == 0.0) SECTION_FAIL(29);
    const double p = T - outer - inner;
    plateau.duration = p;
    if (p < -kTol) SECTION_FAIL(72);
    const double weight = outer / 2.0 + p + inner / 2.0;
    // Zero ramps and zero duration leave no section to carry the moment.
    if (std::fabs(weight) <= 1e-12) SECTION_FAIL(6);
    A = (M - inner * ss / 2.0) / weight;
    if (exceeds(std::fabs(A), G)) SECTION_FAIL(48);
    if (exceeds(std::fabs(A) / outer, systemSlew())) SECTION_FAIL(34);
}

// Flags 6 and 7: moment and both ramps given, with the level (6) or at maxGrad (7).
void durationFromMomentRampButterfly(ButterflyGradient& r, int32_t crusherNumber) {
    OPEN_SECTION(r, crusherNumber);
    const double outer = outerRamp.duration;
    const double inner = innerRamp.duration;
    if (ss == 0.0) SECTION_FAIL(29);
    const bool full = flag == 7;
    if (full) A = G;  // +G whatever the sign of the moment
    // The plateau divides by the level: a zero level (or a zero maxGrad for flag 7) has none.
    if (std::fabs(A) <= kTol) SECTION_FAIL(full ? 37 : 4);
    double p = (M - inner * ss / 2.0 - (inner / 2.0 + outer / 2.0) * A) / A;
    plateau.duration = p;
    if (p < -kTol) {
        if (!full) SECTION_FAIL(7);
        plateau.duration = 0.0;
        T = outer + inner;
        if (std::fabs(outer + inner) <= 1e-12) SECTION_FAIL(45);
        A = (2.0 * M - ss * inner) / (outer + inner);
        return;
    }
    p = granularity(p, R);
    plateau.duration = p;
    const double weight = 2.0 * p + outer + inner;
    if (std::fabs(weight) <= 1e-12) SECTION_FAIL(45);
    A = (2.0 * M - ss * inner) / weight;
    T = outer + inner + p;
}

#undef SECTION_FAIL
#undef OPEN_SECTION

double adjustCrusherAmplitude(double up, double plateau, double down, double moment, double ssamp) {
    return (2.0 * moment - ssamp * down) / (up + 2.0 * plateau + down);
}

double crusherIdealMoment(double duration, double amplitude, double slewRate, double ssamp) {
    const double t1 = std::fabs(amplitude) / slewRate;
    const double t2 = std::fabs(amplitude - ssamp) / slewRate;
    return amplitude * (duration - t1 - t2) + slewRate * t1 * t1 / 2.0 + std::min(amplitude, 0.0) * t1 +
           slewRate * t2 * t2 / 2.0 + std::min(amplitude, ssamp) * t2;
}

}  // namespace orv
