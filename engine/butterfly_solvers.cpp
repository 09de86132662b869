// The six crusher-section solvers of the butterfly and two closed forms for one section.
//
// A crusher section is an outer ramp (0 <-> A), a plateau at A and an inner ramp (A <-> ss). With
// linear ramps its moment is M = A*outer/2 + A*p + (A + ss)*inner/2 and its duration
// T = outer + p + inner. Each solver settles what its calc flag leaves open.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "base/error.h"
#include "engine/butterfly.h"
#include "engine/primitive.h"
#include "engine/raster.h"
#include "engine/source.h"

namespace orv {

namespace {

// The flag-3 lengthening loop grows both ramps one raster step at a time; beyond this many steps
// the moment is out of reach for any sensible section.
constexpr double kMaxLengthenSteps = 1.0e6;

// One crusher section: its fields in the record and the values its solver reads.
struct Section {
    double& A;  // crusher level
    double& M;  // section moment
    double& T;  // section duration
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
Section sectionOf(ButterflyGradient& r, int32_t crusherNumber)
{
    if (crusherNumber == 1)
        return {r.cr1amp,   r.cr1m0, r.cr1TotalDuration,    r.cr1calcFlag,       r.ramp1,
                r.crusher1, r.ramp2, r.crusher1.resolution, r.crusher1.slewRate, r.ssamp,
                r.maxGrad};
    return {r.cr2amp,   r.cr2m0, r.cr2TotalDuration,    r.cr2calcFlag,       r.ramp4,
            r.crusher2, r.ramp3, r.crusher2.resolution, r.crusher2.slewRate, r.ssamp,
            r.maxGrad};
}

// A solver of one section: it settles the section's fields and returns the code of its failure
// (Err::None on success). The record is read for the values beyond the section (slew rate, raster).
using SectionSolver = Err (*)(const ButterflyGradient& r, Section s);

// Whether a solver builds on the slice-select level: those that do refuse a level of exactly 0
// (Err::SliceAmplitudeMissing) before anything is solved.
enum class SliceLevel { Any, NonZero };

// Runs `solve` on crusher `crusherNumber`'s section and stores a failure in the section's crusher
// segment. Any crusher number but 1 or 2 is Err::InvalidInput, and nothing is stored. The public
// solver reports the code under its own name.
Err solveSection(ButterflyGradient& r, int32_t crusherNumber, SectionSolver solve, SliceLevel level)
{
    if (crusherNumber != 1 && crusherNumber != 2) return Err::InvalidInput;
    const Section s = sectionOf(r, crusherNumber);
    const Err e =
        level == SliceLevel::NonZero && s.ss == 0.0 ? Err::SliceAmplitudeMissing : solve(r, s);
    if (e != Err::None) s.plateau.error = code(e);
    return e;
}

// Flag 0: level and duration given; ramps at the slew limit, the plateau fills the rest.
Err momentFromLevelAndDuration(const ButterflyGradient&, Section s)
{
    auto [A, M, T, flag, outerRamp, plateau, innerRamp, R, S, ss, G] = s;
    if (std::fabs(T) > kTol && !onRaster(T, R)) return Err::Granularity;
    if (T == 0.0) return Err::None;
    if (exceeds(R, T)) return Err::InvalidDuration;
    if (!(S > kTol)) return Err::SlewRate;
    outerRamp.duration = granularity(std::fabs(A) / S, R);
    innerRamp.duration = granularity(std::fabs(A - ss) / S, R);
    double p = T - outerRamp.duration - innerRamp.duration;
    if (std::fabs(p) <= kTol) {
        plateau.duration = 0.0;
    } else if (p < 0.0) {
        plateau.duration = p;
        return Err::SlewRate;
    } else {
        plateau.duration = granularity(p, R);
    }
    return Err::None;
}

// Flag 1: moment and duration given; the level follows from a first estimate and two passes of
// ramps at the slew limit.
Err levelFromMomentAndDuration(const ButterflyGradient& r, Section s)
{
    auto [A, M, T, flag, outerRamp, plateau, innerRamp, R, S, ss, G] = s;
    if (!(S > kTol) || !(r.slewRate > kTol)) return Err::SlewRate;
    const double denominator = T * S - ss;
    if (std::fabs(denominator) <= kTol) return Err::NoSolution;
    const double A0 = (M * S - ss * ss / 2.0) / denominator;
    A = A0;
    // A level below -G is as much out of range as one above +G.
    if (exceeds(std::fabs(A0), G)) return Err::CrusherTooLarge;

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
        if (!std::isfinite(level)) return Err::NoSolution;
        A = level;
    }
    if (exceeds(std::fabs(A), G)) return Err::CrusherTooLarge;
    if (exceedsSlewLimit(std::fabs(A) / outerRamp.duration)) return Err::NoSolution;
    return Err::None;
}

// The moment of a triangle section: outer ramp 0 -> level, inner ramp level -> ss.
double triangleMoment(double level, double ss, double outer, double inner)
{
    return (level - ss) * inner / 2.0 + level * outer / 2.0 + ss * inner;
}

// Flag 3 within the triangle's reach: the shortest section is a triangle without plateau, its
// ramps lengthened a raster step at a time until they carry the moment.
Err shortestTriangle(const ButterflyGradient& r, Section s, double sigma)
{
    auto [A, M, T, flag, outerRamp, plateau, innerRamp, R, S, ss, G] = s;
    // The estimate subtracts ss^2/2; below that the section has no real level.
    const double radicand = std::fabs(M) * S - ss * ss / 2.0;
    if (radicand < 0.0) return Err::NoSolution;
    const double level = std::sqrt(radicand);
    A = level;
    plateau.duration = 0.0;
    const double res = r.resolution;
    double outer = granularity(level / S, R);
    double inner = granularity(std::fabs(sigma * level - ss) / S, res);
    double reached = triangleMoment(level, ss, outer, inner);
    if (reached < M - kTol) {
        // Each step adds res*(level + ss/2); bound the loop before it starts.
        const double gain = res * (level + ss / 2.0);
        if (!(gain > 0.0) || (M - reached) / gain > kMaxLengthenSteps) {
            outerRamp.duration = outer;
            innerRamp.duration = inner;
            T = outer + inner;
            return Err::NoSolution;
        }
        while (reached < M - kTol) {
            inner += res;
            outer += res;
            reached = triangleMoment(level, ss, outer, inner);
        }
    }
    outerRamp.duration = outer;
    innerRamp.duration = inner;
    T = outer + inner;
    const double finalLevel = (2.0 * M - ss * inner) / (inner + outer);
    if (!std::isfinite(finalLevel)) return Err::NoSolution;
    A = finalLevel;
    return Err::None;
}

// Flags 2 and 3: moment and level given, or the shortest section for the moment.
Err durationFromMoment(const ButterflyGradient& r, Section s)
{
    auto [A, M, T, flag, outerRamp, plateau, innerRamp, R, S, ss, G] = s;
    const double sigma = M < -kTol ? -1.0 : 1.0;
    if (flag == 3) {
        if (M == 0.0) {
            plateau.duration = 0.0;
            return Err::None;
        }
        if (!(S > kTol)) return Err::SlewRate;
        const double Mmax =
            std::fabs(((G - ss) * (G - ss) / 2.0) / S + (G - ss) * ss / S + (G * G / 2.0) / S);
        if (!exceeds(std::fabs(M), Mmax)) return shortestTriangle(r, s, sigma);
        A = sigma * G;
    }
    // Flag 2, and flag 3 above the triangle's reach. The plateau divides by the level.
    if (std::fabs(A) <= kTol) return Err::InvalidInput;
    if (!(S > kTol)) return Err::SlewRate;
    const double outer = granularity(std::fabs(A) / S, R);
    const double inner = granularity(std::fabs(A - ss) / S, R);
    const double p =
        granularity(std::fabs((M - A * outer / 2.0 - (A - ss) * inner / 2.0 - ss * inner) / A), R);
    outerRamp.duration = outer;
    innerRamp.duration = inner;
    plateau.duration = p;
    T = granularity(outer + inner + p, R);
    const double level = (2.0 * M - ss * inner) / (2.0 * p + outer + inner);
    if (!std::isfinite(level)) return Err::NoSolution;
    A = level;
    return Err::None;
}

// Flag 4: level, duration and both ramps given; the moment follows.
Err momentFromGivenRamps(const ButterflyGradient&, Section s)
{
    auto [A, M, T, flag, outerRamp, plateau, innerRamp, R, S, ss, G] = s;
    const double outer = outerRamp.duration, inner = innerRamp.duration;
    if (std::fabs(T) > kTol && !onRaster(T, R)) return Err::Granularity;
    if (T == 0.0) return Err::None;
    if (exceeds(R, T)) return Err::InvalidDuration;
    if (exceeds(outer + inner, T)) return Err::InvalidDuration;
    const double p = T - outer - inner;
    plateau.duration = p;
    M = A * inner / 2.0 + p * A + outer * A / 2.0 + ss * inner / 2.0;
    return Err::None;
}

// Flag 5: moment, duration and both ramps given; the level follows.
Err levelFromGivenRamps(const ButterflyGradient&, Section s)
{
    auto [A, M, T, flag, outerRamp, plateau, innerRamp, R, S, ss, G] = s;
    const double outer = outerRamp.duration, inner = innerRamp.duration;
    const double p = T - outer - inner;
    plateau.duration = p;
    if (p < -kTol) return Err::CrusherTooShort;
    const double weight = outer / 2.0 + p + inner / 2.0;
    // Zero ramps and zero duration leave no section to carry the moment.
    if (std::fabs(weight) <= 1e-12) return Err::InvalidDuration;
    A = (M - inner * ss / 2.0) / weight;
    if (exceeds(std::fabs(A), G)) return Err::CrusherTooLarge;
    if (exceedsSlewLimit(std::fabs(A) / outer)) return Err::NoSolution;
    return Err::None;
}

// Flags 6 and 7: moment and both ramps given, with the level (6) or at maxGrad (7).
Err durationFromGivenRamps(const ButterflyGradient&, Section s)
{
    auto [A, M, T, flag, outerRamp, plateau, innerRamp, R, S, ss, G] = s;
    const double outer = outerRamp.duration, inner = innerRamp.duration;
    const bool full = flag == 7;
    if (full) A = G;  // +G whatever the sign of the moment
    // The plateau divides by the level: a zero level (or a zero maxGrad for flag 7) has none.
    if (std::fabs(A) <= kTol) return full ? Err::InvalidMaxGrad : Err::InvalidInput;
    double p = (M - inner * ss / 2.0 - (inner / 2.0 + outer / 2.0) * A) / A;
    plateau.duration = p;
    if (p < -kTol) {
        if (!full) return Err::InvalidResult;
        plateau.duration = 0.0;
        T = outer + inner;
        if (std::fabs(outer + inner) <= 1e-12) return Err::InvalidRampTime;
        A = (2.0 * M - ss * inner) / (outer + inner);
        return Err::None;
    }
    p = granularity(p, R);
    plateau.duration = p;
    const double weight = 2.0 * p + outer + inner;
    if (std::fabs(weight) <= 1e-12) return Err::InvalidRampTime;
    A = (2.0 * M - ss * inner) / weight;
    T = outer + inner + p;
    return Err::None;
}

}  // namespace

// The public solvers: each runs its section solver and reports a failure under its own name.
#define ORV_SECTION_SOLVER(name, solver, level)                                          \
    void name(ButterflyGradient& r, int32_t crusherNumber)                               \
    {                                                                                    \
        if (const Err e = solveSection(r, crusherNumber, solver, level); e != Err::None) \
            ORV_REPORT(e);                                                               \
    }
ORV_SECTION_SOLVER(momentFromDurationAmplitudeButterfly, momentFromLevelAndDuration,
                   SliceLevel::Any)
ORV_SECTION_SOLVER(amplitudeFromMomentDurationButterfly, levelFromMomentAndDuration,
                   SliceLevel::NonZero)
ORV_SECTION_SOLVER(durationFromMomentButterfly, durationFromMoment, SliceLevel::NonZero)
ORV_SECTION_SOLVER(momentFromDurationAmplitudeRampButterfly, momentFromGivenRamps, SliceLevel::Any)
ORV_SECTION_SOLVER(amplitudeFromMomentDurationRampButterfly, levelFromGivenRamps,
                   SliceLevel::NonZero)
ORV_SECTION_SOLVER(durationFromMomentRampButterfly, durationFromGivenRamps, SliceLevel::NonZero)
#undef ORV_SECTION_SOLVER

double adjustCrusherAmplitude(double up, double plateau, double down, double moment, double ssamp)
{
    return (2.0 * moment - ssamp * down) / (up + 2.0 * plateau + down);
}

double crusherIdealMoment(double duration, double amplitude, double slewRate, double ssamp)
{
    const double t1 = std::fabs(amplitude) / slewRate;
    const double t2 = std::fabs(amplitude - ssamp) / slewRate;
    return amplitude * (duration - t1 - t2) + slewRate * t1 * t1 / 2.0 +
           std::min(amplitude, 0.0) * t1 + slewRate * t2 * t2 / 2.0 +
           std::min(amplitude, ssamp) * t2;
}

}  // namespace orv
