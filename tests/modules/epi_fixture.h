// Shared set-up of the echo-planar tests: a system of gmax 4 G/cm and trise 200 us (slew limit
// 20000 (G/cm)/s), protons at 4257.64 Hz/G, a temporary user directory, and an echo-planar
// protocol (64 x 64 over 25.6 cm, 250 kHz) that each test changes where it needs to. An element
// runs the frame's part (the library values), the blocks that construct the four records and
// the navigator, then init_epi and calc_epi, as the sequence does.
#pragma once

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "base/params.h"
#include "base/state.h"
#include "base/text.h"
#include "host/standin.h"
#include "modules/blocks.h"
#include "modules/epi.h"
#include "modules/globals.h"
#include "run_fixture.h"
#include "support/host_support.h"
#include "support/support.h"

namespace orv::test {

inline constexpr double kEpiGamma = 4257.64;
inline constexpr double kEpiRes = 4e-6;

// The host parameters and library values of one protocol.
struct EpiProtocol {
    double np = 64, sw = 250000, lro = 25.6, lpe = 25.6, nv = 64;
    double tblip = 80e-6, ddrsr = 0, skip = 0;
    double aqtmExtra = 0;  // "aqtm" - at
    std::string seqfil = "epi";
    std::string kyOrder = "l", rampsamp = "n";
    double fractKy = 32, nseg = 1, ssepi = 0, groa = 0, grora = 1;
    double glim = 0.5, glimpe = 1.0;
    int elements = 1;  // identical elements (an arrayed dummy parameter)
};

class EpiTest : public ModuleRunTest {
protected:
    // The captured output only: each test installs its protocol and user directory.
    void setUpRun() override { capture_ = std::make_unique<CapturedOutput>(); }

    // Installs the protocol's parameter set (element 1) and a fresh user directory.
    void install(const EpiProtocol& p)
    {
        protocol_ = p;
        const double at = p.sw > 0 ? p.np / (2 * p.sw) : 0.0;
        std::string set = sformat(
            "gmax 4\ntrise 0.0002\nnucgamma 4257.64\nrollout 0\nnp %.17g\nsw %.17g\n"
            "at %.17g\nlro %.17g\nlpe %.17g\nnv %.17g\ntblip %.17g\nddrsr %.17g\nskip %.17g\n"
            "aqtm %.17g\n",
            p.np, p.sw, at, p.lro, p.lpe, p.nv, p.tblip, p.ddrsr, p.skip, at + p.aqtmExtra);
        set += "seqfil \"" + p.seqfil + "\"\n";
        if (p.elements > 1) {
            set += "array \"nt\"\nnt";
            for (int i = 0; i < p.elements; ++i) set += " 1";
            set += "\n";
        }
        loadHostParameters(set);
        dirs_ = std::make_unique<TempDirs>();
    }

    // The frame's library values, read afresh at the start of every element.
    void frame() const
    {
        const EpiProtocol& p = protocol_;
        ky_order = p.kyOrder;
        rampsamp = p.rampsamp;
        fract_ky = p.fractKy;
        nseg = p.nseg;
        ssepi = p.ssepi;
        groa = p.groa;
        grora = p.grora;
        glim = p.glim;
        glimpe = p.glimpe;
    }

    // The sequence's blocks: the readout train and navigator, their prephaser, the blips and
    // theirs (gated on later elements unless orvarray is set).
    void construct() const
    {
        const EpiProtocol& p = protocol_;
        init_readout(epiro_grad, "epiro", p.lro, p.np, p.sw);
        init_readout(nav_grad, "nav", p.lro, p.np, p.sw);
        init_readout_refocus(ror_grad, "ror");
        init_phase(epipe_grad, "epipe", p.lpe, p.nv);
        init_phase(per_grad, "per", p.lpe, p.nv);
    }

    void build() const
    {
        init_epi(epi_grad);
        calc_epi(epi_grad, epiro_grad, epipe_grad, ror_grad, per_grad, nav_grad, 1);
    }

    // One array element as the sequence runs it.
    void runElement(int ix) const
    {
        if (ix > 1) host::beginElement(ix);
        frame();
        construct();
        build();
    }

    // The protocol installed and its first element run.
    void run(const EpiProtocol& p)
    {
        install(p);
        runElement(1);
    }

    std::string output() const { return capture_->text(); }
    std::string takeOutput() { return capture_->take(); }
    std::filesystem::path user() const { return dirs_->user(); }
    std::filesystem::path shapeFile(const std::string& name) const
    {
        return dirs_->user() / "shapelib" / (name + ".GRD");
    }
    std::filesystem::path tableFile(const std::string& name) const
    {
        return dirs_->user() / "tablib" / name;
    }
    const EpiProtocol& protocol() const { return protocol_; }

private:
    EpiProtocol protocol_;
};

// ---- integrals of sampled waveforms (piecewise linear from 0 at t = 0, sample i at (i+1)*res) --

// Area and first moment (time from t = 0) of the segments ending at samples first .. last-1.
struct Integral {
    double area = 0;
    double moment = 0;
    double centroid() const { return moment / area; }
};
inline Integral integrate(const std::vector<double>& s, std::size_t first, std::size_t last,
                          double res = kEpiRes)
{
    Integral r;
    for (std::size_t i = first; i < last && i < s.size(); ++i) {
        const double a = i == 0 ? 0.0 : s[i - 1];
        const double b = s[i];
        const double t0 = i * res, t1 = (i + 1) * res;
        r.area += res * (a + b) / 2.0;
        r.moment += res * (t0 * (2 * a + b) + t1 * (a + 2 * b)) / 6.0;
    }
    return r;
}

// The k-space step between neighbouring ky lines as a moment: 1/(gamma * FOV in cm).
inline double deltaK(double fovCm)
{
    return 1.0 / (kEpiGamma * fovCm);
}

// The numbers of a table line after its label ("t1 = 1 2 " -> {1, 2}).
inline std::vector<long> tableValues(const std::string& line, const std::string& label)
{
    std::vector<long> out;
    if (line.rfind(label, 0) != 0) return out;
    const char* p = line.c_str() + label.size();
    char* end = nullptr;
    for (long v = std::strtol(p, &end, 10); end != p; v = std::strtol(p, &end, 10)) {
        out.push_back(v);
        p = end;
    }
    return out;
}

}  // namespace orv::test
