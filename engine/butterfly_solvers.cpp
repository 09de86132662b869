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
#include "sequence/base/error.h"

namespace orv {

namespace {

constexpr const char* kFile = "orvCommon";
// The flag-3 lengthening loop grows both ramps one raster step at a time; beyond this many steps
// the moment is out of reach for any sensible section.
constexpr double kMaxLengthenSteps = 1.0e6;

// The fields of one crusher section.
struct Section {
    double* A = nullptr;
    double* M = nullptr;
    double* T = nullptr;
    int32_t* flag = nullptr;
    PrimitiveGradient* outer = nullptr;
    PrimitiveGradient* plateau = nullptr;  // the crusher segment: S, R and the section's error
    PrimitiveGradient* inner = nullptr;
};

bool sectionOf(ButterflyGradient& r, int32_t crusherNumber, Section& s) {
    if (crusherNumber == 1) {
        s = {&r.cr1amp, &r.cr1m0, &r.cr1TotalDuration, &r.cr1calcFlag, &r.ramp1, &r.crusher1, &r.ramp2};
        return true;
    }
    if (crusherNumber == 2) {
        s = {&r.cr2amp, &r.cr2m0, &r.cr2TotalDuration, &r.cr2calcFlag, &r.ramp4, &r.crusher2, &r.ramp3};
        return true;
    }
    return false;
}

double systemSlew() { return host::gmax / host::trise; }

}  // namespace

// Every failure below is stored in the section's crusher segment and reported from the solver.
#define SECTION_FAIL(sec, code)                       \
    do {                                              \
        ORV_ERROR(*(sec).plateau, (code), kFile);     \
        return;                                       \
    } while (0)

// Flag 0: level and duration given; ramps at the slew limit, the plateau fills the rest.
void momentFromDurationAmplitudeButterfly(ButterflyGradient& r, int32_t crusherNumber) {
    Section s;
    if (!sectionOf(r, crusherNumber, s)) {
        ORV_REPORT(4, kFile);
        return;
    }
    const double R = s.plateau->resolution;
    const double S = s.plateau->slewRate;
    const double ss = r.ssamp;
    double& T = *s.T;
    if (std::fabs(T) > kTol && !onRaster(T, R)) SECTION_FAIL(s, 12);
    if (T == 0.0) return;
    if (exceeds(R, T)) SECTION_FAIL(s, 6);
    if (!(S > kTol)) SECTION_FAIL(s, 13);
    const double A = *s.A;
    s.outer->duration = granularity(std::fabs(A) / S, R);
    s.inner->duration = granularity(std::fabs(A - ss) / S, R);
    double p = T - s.outer->duration - s.inner->duration;
    if (std::fabs(p) <= kTol) {
        s.plateau->duration = 0.0;
    } else if (p < 0.0) {
        s.plateau->duration = p;
        SECTION_FAIL(s, 13);
    } else {
        s.plateau->duration = granularity(p, R);
    }
}

// Flag 1: moment and duration given; the level follows from a first estimate and two passes of
// ramps at the slew limit.
void amplitudeFromMomentDurationButterfly(ButterflyGradient& r, int32_t crusherNumber) {
    Section s;
    if (!sectionOf(r, crusherNumber, s)) {
        ORV_REPORT(4, kFile);
        return;
    }
    const double R = s.plateau->resolution;
    const double S = s.plateau->slewRate;
    const double ss = r.ssamp;
    const double G = r.maxGrad;
    const double M = *s.M;
    double& T = *s.T;
    double& A = *s.A;
    if (ss == 0.0) SECTION_FAIL(s, 29);
    if (!(S > kTol) || !(r.slewRate > kTol)) SECTION_FAIL(s, 13);
    const double denominator = T * S - ss;
    if (std::fabs(denominator) <= kTol) SECTION_FAIL(s, 34);
    const double A0 = (M * S - ss * ss / 2.0) / denominator;
    A = A0;
    // A level below -G is as much out of range as one above +G.
    if (exceeds(std::fabs(A0), G)) SECTION_FAIL(s, 48);

    double level = A0;
    for (int pass = 0; pass < 2; ++pass) {
        const double outerSlew = pass == 0 ? r.slewRate : S;
        const double outer = granularity(std::fabs(level) / outerSlew, R);
        const double inner = granularity(std::fabs(ss - level) / S, R);
        const double p = granularity(T - outer - inner, R);
        s.outer->duration = outer;
        s.inner->duration = inner;
        s.plateau->duration = p;
        T = p + outer + inner;
        const double weight = 2.0 * p + outer + inner;
        level = (2.0 * M - ss * inner) / weight;
        if (!std::isfinite(level)) SECTION_FAIL(s, 34);
        A = level;
    }
    if (exceeds(std::fabs(A), G)) SECTION_FAIL(s, 48);
    if (exceeds(std::fabs(A) / s.outer->duration, systemSlew())) SECTION_FAIL(s, 34);
}

// Flags 2 and 3: moment and level given, or the shortest section for the moment.
void durationFromMomentButterfly(ButterflyGradient& r, int32_t crusherNumber) {
    Section s;
    if (!sectionOf(r, crusherNumber, s)) {
        ORV_REPORT(4, kFile);
        return;
    }
    const double R = s.plateau->resolution;
    const double S = s.plateau->slewRate;
    const double ss = r.ssamp;
    const double G = r.maxGrad;
    const double M = *s.M;
    double& T = *s.T;
    double& A = *s.A;
    const double sigma = M < -kTol ? -1.0 : 1.0;
    if (ss == 0.0) SECTION_FAIL(s, 29);
    if (*s.flag == 3) {
        if (M == 0.0) {
            s.plateau->duration = 0.0;
            return;
        }
        if (!(S > kTol)) SECTION_FAIL(s, 13);
        const double Mmax = std::fabs(((G - ss) * (G - ss) / 2.0) / S + (G - ss) * ss / S + (G * G / 2.0) / S);
        if (exceeds(std::fabs(M), Mmax)) {
            A = sigma * G;
        } else {
            // A triangle without plateau. The estimate subtracts ss^2/2; below that the section
            // has no real level.
            const double radicand = std::fabs(M) * S - ss * ss / 2.0;
            if (radicand < 0.0) SECTION_FAIL(s, 34);
            const double level = std::sqrt(radicand);
            A = level;
            s.plateau->duration = 0.0;
            const double res = r.resolution;
            double outer = granularity(level / S, R);
            double inner = granularity(std::fabs(sigma * level - ss) / S, res);
            auto moment = [&] { return (level - ss) * inner / 2.0 + level * outer / 2.0 + ss * inner; };
            double reached = moment();
            if (reached < M - kTol) {
                // Each step adds res*(level + ss/2); bound the loop before it starts.
                const double gain = res * (level + ss / 2.0);
                if (!(gain > 0.0) || (M - reached) / gain > kMaxLengthenSteps) {
                    s.outer->duration = outer;
                    s.inner->duration = inner;
                    T = outer + inner;
                    SECTION_FAIL(s, 34);
                }
                while (reached < M - kTol) {
                    inner += res;
                    outer += res;
                    reached = moment();
                }
            }
            s.outer->duration = outer;
            s.inner->duration = inner;
            T = outer + inner;
            const double finalLevel = (2.0 * M - ss * inner) / (inner + outer);
            if (!std::isfinite(finalLevel)) SECTION_FAIL(s, 34);
            A = finalLevel;
            return;
        }
    }
    // Flag 2, and flag 3 above the triangle's reach. The plateau divides by the level.
    if (std::fabs(A) <= kTol) SECTION_FAIL(s, 4);
    if (!(S > kTol)) SECTION_FAIL(s, 13);
    const double outer = granularity(std::fabs(A) / S, R);
    const double inner = granularity(std::fabs(A - ss) / S, R);
    const double p = granularity(std::fabs((M - A * outer / 2.0 - (A - ss) * inner / 2.0 - ss * inner) / A), R);
    s.outer->duration = outer;
    s.inner->duration = inner;
    s.plateau->duration = p;
    T = granularity(outer + inner + p, R);
    const double level = (2.0 * M - ss * inner) / (2.0 * p + outer + inner);
    if (!std::isfinite(level)) SECTION_FAIL(s, 34);
    A = level;
}

// Flag 4: level, duration and both ramps given; the moment follows.
void momentFromDurationAmplitudeRampButterfly(ButterflyGradient& r, int32_t crusherNumber) {
    Section s;
    if (!sectionOf(r, crusherNumber, s)) {
        ORV_REPORT(4, kFile);
        return;
    }
    const double R = s.plateau->resolution;
    const double ss = r.ssamp;
    const double A = *s.A;
    const double T = *s.T;
    const double outer = s.outer->duration;
    const double inner = s.inner->duration;
    if (std::fabs(T) > kTol && !onRaster(T, R)) SECTION_FAIL(s, 12);
    if (T == 0.0) return;
    if (exceeds(R, T)) SECTION_FAIL(s, 6);
    if (exceeds(outer + inner, T)) SECTION_FAIL(s, 6);
    const double p = T - outer - inner;
    s.plateau->duration = p;
    *s.M = A * inner / 2.0 + p * A + outer * A / 2.0 + ss * inner / 2.0;
}

// Flag 5: moment, duration and both ramps given; the level follows.
void amplitudeFromMomentDurationRampButterfly(ButterflyGradient& r, int32_t crusherNumber) {
    Section s;
    if (!sectionOf(r, crusherNumber, s)) {
        ORV_REPORT(4, kFile);
        return;
    }
    const double ss = r.ssamp;
    const double G = r.maxGrad;
    const double outer = s.outer->duration;
    const double inner = s.inner->duration;
    if (ss == 0.0) SECTION_FAIL(s, 29);
    const double p = *s.T - outer - inner;
    s.plateau->duration = p;
    if (p < -kTol) SECTION_FAIL(s, 72);
    const double weight = outer / 2.0 + p + inner / 2.0;
    // Zero ramps and zero duration leave no section to carry the moment.
    if (std::fabs(weight) <= 1e-12) SECTION_FAIL(s, 6);
    const double A = (*s.M - inner * ss / 2.0) / weight;
    *s.A = A;
    if (exceeds(std::fabs(A), G)) SECTION_FAIL(s, 48);
    if (exceeds(std::fabs(A) / outer, systemSlew())) SECTION_FAIL(s, 34);
}

// Flags 6 and 7: moment and both ramps given, with the level (6) or at maxGrad (7).
void durationFromMomentRampButterfly(ButterflyGradient& r, int32_t crusherNumber) {
    Section s;
    if (!sectionOf(r, crusherNumber, s)) {
        ORV_REPORT(4, kFile);
        return;
    }
    const double R = s.plateau->resolution;
    const double ss = r.ssamp;
    const double M = *s.M;
    const double outer = s.outer->duration;
    const double inner = s.inner->duration;
    double& A = *s.A;
    double& T = *s.T;
    if (ss == 0.0) SECTION_FAIL(s, 29);
    const bool full = *s.flag == 7;
    if (full) A = r.maxGrad;  // +G whatever the sign of the moment
    // The plateau divides by the level: a zero level (or a zero maxGrad for flag 7) has none.
    if (std::fabs(A) <= kTol) SECTION_FAIL(s, full ? 37 : 4);
    double p = (M - inner * ss / 2.0 - (inner / 2.0 + outer / 2.0) * A) / A;
    s.plateau->duration = p;
    if (p < -kTol) {
        if (!full) SECTION_FAIL(s, 7);
        s.plateau->duration = 0.0;
        T = outer + inner;
        if (std::fabs(outer + inner) <= 1e-12) SECTION_FAIL(s, 45);
        A = (2.0 * M - ss * inner) / (outer + inner);
        return;
    }
    p = granularity(p, R);
    s.plateau->duration = p;
    const double weight = 2.0 * p + outer + inner;
    if (std::fabs(weight) <= 1e-12) SECTION_FAIL(s, 45);
    A = (2.0 * M - ss * inner) / weight;
    T = outer + inner + p;
}

#undef SECTION_FAIL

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
