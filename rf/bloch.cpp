#include "rf/bloch.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace orv {

BlochVector blochTrial(const double* amp, const double* freq, int n, double resolution, double b1)
{
    const int stride = blochStride(n);
    BlochVector m;
    double x = 0.0, y = 0.0, z = 1.0;
    for (int i = 0; i < n; i += stride) {
        const double u = b1 * amp[i];
        const double w = freq[i];
        const double e = std::sqrt(u * u + w * w);
        const double theta = std::atan2(u, w);
        const double phi = stride * resolution * e;
        const double ct = std::cos(theta), st = std::sin(theta);
        const double cp = std::cos(phi), sp = std::sin(phi);
        const double x1 = ct * x - st * z;
        const double z1 = st * x + ct * z;
        const double y2 = cp * y - sp * x1;
        const double x2 = sp * y + cp * x1;
        x = ct * x2 + st * z1;
        z = ct * z1 - st * x2;
        y = y2;
    }
    m.x = x;
    m.y = y;
    m.z = z;
    return m;
}

namespace {

// The steps of a trial, gathered once per search: amplitude and offset of every stride-th
// sample, and their squares times (tau/2)^2.
struct StepTable {
    std::vector<double> a, w, qa2, qw2;
    double halfTau = 0.0;      // half the step duration
    double quarterTau2 = 0.0;  // its square
    double a2max = 0.0, w2max = 0.0;

    StepTable(const double* amp, const double* freq, int n, double resolution)
    {
        const int stride = blochStride(n);
        const double tau = stride * resolution;
        halfTau = 0.5 * tau;
        quarterTau2 = halfTau * halfTau;
        for (int i = 0; i < n; i += stride) {
            a.push_back(amp[i]);
            w.push_back(freq[i]);
            qa2.push_back(quarterTau2 * (amp[i] * amp[i]));
            qw2.push_back(quarterTau2 * (freq[i] * freq[i]));
            a2max = std::max(a2max, amp[i] * amp[i]);
            w2max = std::max(w2max, freq[i] * freq[i]);
        }
    }
    int steps() const { return static_cast<int>(a.size()); }
    // The rational form below holds for a half rotation angle psi with psi^2 <= kPsi2Max.
    bool seriesHolds(double b1max) const
    {
        const double bound = quarterTau2 * (b1max * b1max * a2max + w2max);
        return std::isfinite(bound) && bound <= kPsi2Max;
    }
    static constexpr double kPsi2Max = 0.25;
};

// Final z of kBlochLanes trials at once. Each step is the rotation of blochTrial (by -phi about
// n = field/|field|) written as a quaternion, i.e. the Cayley-Klein pair alpha = cos(psi) +
// i nz sin(psi), beta = i nx sin(psi) with psi = phi/2. Divided by cos(psi) it becomes
// alpha = 1 + i gz, beta = i gx with g = (tau/2) (tan(psi)/psi) field: no square root, sine or
// arctangent, and the common scale drops out of z = (|alpha|^2 - |beta|^2) / (|alpha|^2 +
// |beta|^2) at the end. tan(psi)/psi is the [3/3] Pade form in p = psi^2 (from the continued
// fraction of tan), within 3e-16 for p <= 0.25; the scale grows by at most sec^2(0.5) per step,
// so 1000 steps stay far from overflow. The lane loops are plain loops over fixed-size arrays
// that the compiler vectorises; the clones let it use the wider vector units where the processor
// has them (about twice the steps per second of the baseline clone). Any last-bit difference
// between clones is caught by the rerun rule of blochSearchFast like any other.
#if defined(__x86_64__) && defined(__gnu_linux__)
__attribute__((target_clones("avx512f", "avx2", "default")))
#endif
void quaternionLanes(const StepTable& t, const double* b1, double* z)
{
    constexpr int L = kBlochLanes;
    double ar[L], ai[L], br[L], bi[L], b1sq[L];
    for (int l = 0; l < L; ++l) {
        ar[l] = 1.0;
        ai[l] = 0.0;
        br[l] = 0.0;
        bi[l] = 0.0;
        b1sq[l] = b1[l] * b1[l];
    }
    // Numerator with tau/2 folded in: (tau/2) (135135 - 17325 p + 378 p^2 - p^3).
    const double h = t.halfTau;
    const double n0 = h * 135135.0, n1 = h * 17325.0, n2 = h * 378.0, n3 = h;
    const double* a = t.a.data();
    const double* w = t.w.data();
    const double* qa2 = t.qa2.data();
    const double* qw2 = t.qw2.data();
    const int m = t.steps();
    for (int j = 0; j < m; ++j) {
        const double aj = a[j], wj = w[j], qa2j = qa2[j], qw2j = qw2[j];
        for (int l = 0; l < L; ++l) {
            const double p = qa2j * b1sq[l] + qw2j;
            const double num = n0 - p * (n1 - p * (n2 - p * n3));
            const double den = 135135.0 - p * (62370.0 - p * (3150.0 - p * 28.0));
            const double k = num / den;
            const double gx = k * (b1[l] * aj), gz = k * wj;
            const double nar = ar[l] - gz * ai[l] - gx * bi[l];
            const double nai = ai[l] + gz * ar[l] + gx * br[l];
            const double nbr = br[l] + gz * bi[l] - gx * ai[l];
            const double nbi = bi[l] - gz * br[l] + gx * ar[l];
            ar[l] = nar;
            ai[l] = nai;
            br[l] = nbr;
            bi[l] = nbi;
        }
    }
    for (int l = 0; l < L; ++l) {
        const double na = ar[l] * ar[l] + ai[l] * ai[l];
        const double nb = br[l] * br[l] + bi[l] * bi[l];
        z[l] = (na - nb) / (na + nb);
    }
}

// Reach of the batched result around the plain one: rounding differs per step by a few units in
// the last place, which over 1000 steps stays many orders of magnitude below this.
constexpr double kCheckReach = 1e-9;

}  // namespace

bool blochNeedsPlainTrial(double z, double target)
{
    if (!std::isfinite(z)) return true;
    if (std::fabs(z - target) <= kCheckReach) return true;
    if (std::fabs(z) <= kCheckReach) return true;  // sign of a printed zero
    const double v = z * 1e6;
    const double frac = v - std::floor(v);
    return std::fabs(frac - 0.5) <= kCheckReach * 1e6;
}

bool blochBatchZ(const double* amp, const double* freq, int n, double resolution, const double* b1,
                 int count, double* z)
{
    if (count <= 0 || count > kBlochLanes) return false;
    const StepTable table(amp, freq, n, resolution);
    double lanes[kBlochLanes], out[kBlochLanes];
    double b1max = 0.0;
    for (int l = 0; l < kBlochLanes; ++l) {
        lanes[l] = b1[l < count ? l : count - 1];
        b1max = std::max(b1max, std::fabs(lanes[l]));
    }
    if (!table.seriesHolds(b1max)) return false;
    quaternionLanes(table, lanes, out);
    for (int l = 0; l < count; ++l) z[l] = out[l];
    return true;
}

BlochSearchResult blochSearchPlain(const double* amp, const double* freq, int n, double resolution,
                                   const BlochSearch& search, const BlochTrialSink& sink)
{
    BlochSearchResult r;
    for (int k = 1; k <= search.maxTrials; ++k) {
        const double b1 = search.b1Step * k;
        if (n <= 0) {
            sink(b1, 1.0);
            ++r.trials;
            continue;
        }
        const double z = blochTrial(amp, freq, n, resolution, b1).z;
        sink(b1, z);
        ++r.trials;
        if (z <= search.targetMz) {
            r.b1 = b1;
            r.reached = true;
            return r;
        }
    }
    r.b1 = search.b1Step * (search.maxTrials + 1.0);
    return r;
}

BlochSearchResult blochSearchFast(const double* amp, const double* freq, int n, double resolution,
                                  const BlochSearch& search, const BlochTrialSink& sink)
{
    if (n <= 0) return blochSearchPlain(amp, freq, n, resolution, search, sink);
    const StepTable table(amp, freq, n, resolution);
    BlochSearchResult r;
    double b1[kBlochLanes], z[kBlochLanes];
    for (int k0 = 1; k0 <= search.maxTrials; k0 += kBlochLanes) {
        const int count = std::min(kBlochLanes, search.maxTrials - k0 + 1);
        for (int l = 0; l < kBlochLanes; ++l) b1[l] = search.b1Step * (k0 + std::min(l, count - 1));
        const bool batched =
            table.seriesHolds(std::max(std::fabs(b1[0]), std::fabs(b1[kBlochLanes - 1])));
        if (batched) quaternionLanes(table, b1, z);
        for (int l = 0; l < count; ++l) {
            double zl = z[l];
            if (!batched || blochNeedsPlainTrial(zl, search.targetMz))
                zl = blochTrial(amp, freq, n, resolution, b1[l]).z;
            sink(b1[l], zl);
            ++r.trials;
            if (zl <= search.targetMz) {
                r.b1 = b1[l];
                r.reached = true;
                return r;
            }
        }
    }
    r.b1 = search.b1Step * (search.maxTrials + 1.0);
    return r;
}

}  // namespace orv
