// Shared set-up of the preparation-module tests: a system of gmax 4 G/cm and trise 200 us,
// protons at 4257.64 Hz/G, the system directory's "gauss" and "sinc" shapes and its "pulsecal"
// (coil "volume"), a band shape "band10" of time-bandwidth product 10, and the module parameters
// of water suppression, outer volume, MT and fat saturation. Block messages are warnings
// (orvabort 1), so a module's whole course can be watched; the modules' own messages end the run.
//
// The issued statements are read back from the host log of any build as a list of kinds and
// durations, and a time line replays them: delays, pulses with their gates and gradients that
// wait take their time; a gradient that does not wait plays under the statements after it.
#pragma once

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "base/params.h"
#include "base/state.h"
#include "base/text.h"
#include "host/standin.h"
#include "modules/globals.h"
#include "run_fixture.h"
#include "support/host_support.h"
#include "support/support.h"

namespace orv::test {

inline constexpr double kPrepGamma = 4257.64;
inline constexpr double kPrepGmax = 4.0;

inline const char* const kPrepParameters = R"(
gmax 4
trise 0.0002
nucgamma 4257.64
rollout 0
rof1 1e-5
rof2 2e-5
d1 0.5
sfrq 300
psi 0
phi 0
theta 0
coilLimits 40 40 40 300
wss "vapor"
gcrushws 1.0
tcrushws 0.002
ws_delay 0.01
wsflipf 1
wsflipf_last 1
wsrf "y"
restol 0
ws_delta 25
wstpwr 30
wstpwrf 3000
ovs "n"
ovsthk 10
ovsgap 0.2
csd_ppm 0
ovsflipf 1
tpwrdx 1
tpwrdy 0.5
tpwrdz 0
insat "n"
satpat "band10"
psat 0.002
satpwr 30
satpwrf 3000
pos1 1.0
pos2 -0.5
pos3 0.25
vpsi 10
vphi 20
vtheta 30
mt "y"
mtpat "gauss"
pmt 0.01
tpwrmt 30
tpwrmtf 3000
gcrushmt 1.5
tcrushmt 0.003
tpwrfsat 30
tpwrfsatf 3000
gcrushfs 2.0
tcrushfs 0.002
)";

// One issued statement as every build shows it: its kind, its own duration (a delay's time, a
// pulse's width, a gradient's width; 0 for the others), whether a gradient waits, and a pulse's
// gate times rof1 + rof2 (from the acquisition statement or the timing record).
struct Issued {
    std::string kind;
    double time = 0;
    int wait = -1;
    double gates = 0;
    bool operator==(const Issued& o) const
    {
        return kind == o.kind && time == o.time && wait == o.wait;
    }
};

namespace detail {

inline double number(const std::vector<std::string>& args, std::size_t i)
{
    return i < args.size() ? std::strtod(args[i].c_str(), nullptr) : 0.0;
}

inline Issued acquisitionStatement(const host::LogEntry& e)
{
    const auto& a = e.args;
    if (e.call == "delay") return {"delay", number(a, 0)};
    if (e.call == "genPower") return {"power"};
    if (e.call == "genPowerF") return {"powerF"};
    if (e.call == "gen_shapedpulseoffset")
        return {"pulse", number(a, 1), -1, number(a, 3) + number(a, 4)};
    if (e.call == "gen_shapedpulselist")
        return {"listpulse", number(a, 1), -1, number(a, 3) + number(a, 4)};
    if (e.call == "phase_encode3_oblshapedgradient")
        return {"gradient", number(a, 3), static_cast<int>(number(a, 17))};
    if (e.call == "gen_offsetglist") return {"offsets"};
    if (e.call == "gen_shapelist_init") return {"shapelist"};
    return {e.call};
}

inline Issued displayRecord(const host::LogEntry& e)
{
    const int code = std::atoi(e.text.c_str());
    switch (code) {
    case 10: return {"delay", e.duration};
    case 60: return {"power"};
    case 61: return {"powerF"};
    case 136: return {"pulse", e.duration};
    case 31: return {"gradient", e.duration, e.text.find(" NOWAIT ") == std::string::npos ? 1 : 0};
    case 12: return {"offsets"};
    default: return {"record " + std::to_string(code)};
    }
}

inline Issued timingRecord(const host::LogEntry& e)
{
    const auto& a = e.args;
    switch (static_cast<int>(number(a, 0))) {
    case 10: return {"delay", number(a, 8)};
    case 60: return {"power"};
    case 61: return {"powerF"};
    case 48: return {"pulse", number(a, 8), -1, number(a, 9) + number(a, 10)};
    case 31: return {"gradient", number(a, 8), static_cast<int>(number(a, 5))};
    case 12: return {"offsets"};
    default: return {"timer " + a[0]};
    }
}

}  // namespace detail

// The statements of the host log since the last clearLog, read in the way of the running build.
inline std::vector<Issued> issuedStatements()
{
    std::vector<Issued> out;
    for (const host::LogEntry& e : host::callLog()) {
        if (e.stream != host::Stream::Statement) continue;
        if (e.call == "set_rotation_matrix") {
            out.push_back({"rotate"});
        } else if (e.call == "zev_shapelist") {
            out.push_back({"shapelist"});
        } else if (e.call == "zev_shapedpulselist") {
            out.push_back({"listpulse", detail::number(e.args, 4), -1,
                           detail::number(e.args, 6) + detail::number(e.args, 7)});
        } else if (e.call == "ZEVprint") {
            out.push_back(detail::displayRecord(e));
        } else if (e.call == "ZEVtimer") {
            out.push_back(detail::timingRecord(e));
        } else {
            out.push_back(detail::acquisitionStatement(e));
        }
    }
    return out;
}

// Replays the statements: returns the time the whole takes; `pulseStarts` receives the time at
// which each pulse ("pulse") begins (its first gate). A gradient that does not wait plays under
// the statements after it; the next gradient starts after it ends.
inline double replay(const std::vector<Issued>& issued, std::vector<double>* pulseStarts = nullptr)
{
    double t = 0, gradientEnd = 0;
    for (const Issued& s : issued) {
        if (s.kind == "gradient") {
            t = std::max(t, gradientEnd);
            if (s.wait == 1)
                t += s.time;
            else
                gradientEnd = t + s.time;
        } else if (s.kind == "pulse" || s.kind == "listpulse") {
            if (pulseStarts && s.kind == "pulse") pulseStarts->push_back(t);
            t += s.time + s.gates;
        } else {
            t += s.time;
        }
    }
    return std::max(t, gradientEnd);
}

// The kinds of the statements, joined with blanks.
inline std::string kinds(const std::vector<Issued>& issued)
{
    std::string s;
    for (const Issued& i : issued) s += (s.empty() ? "" : " ") + i.kind;
    return s;
}

// The rendered statement stream of the log (statements, display and timing records, list calls
// and the modules' direct host calls), one entry a line.
inline std::string statementText()
{
    return host::streamText(host::Stream::Statement);
}

class PrepTest : public ModuleRunTest {
protected:
    // The library output (traces, dumps, report blocks) since the run's set-up.
    CapturedOutput& output() { return *capture_; }

    // Changes a host parameter and starts the element afresh, so the globals follow.
    static void setParam(const std::string& name, double value, int element = 1)
    {
        host::setParameter(name, value);
        host::beginElement(element);
    }
    static void setText(const std::string& name, const std::string& value, int element = 1)
    {
        host::setTextParameter(name, value);
        host::beginElement(element);
    }

    const std::filesystem::path& userDir() const { return dirs_->user(); }
    const std::filesystem::path& systemDir() const { return dirs_->system(); }

private:
    // An RF shape of time-bandwidth product 10 with two sample lines (the host plays any width
    // on a 5 us raster as asked).
    void writeBandShape()
    {
        writeFile(userDir() / "shapelib" / "band10.RF",
                  "# VERSION       1.0\n# TYPE          selective\n# MODULATION    amplitude\n"
                  "# EXCITEWIDTH   10.000000\n# INVERTWIDTH   6.000000\n# INTEGRAL      0.2000\n"
                  "# RF_FRACTION   0.500000\n    0.0   1023.0   1.0\n    0.0   1023.0   1.0\n");
    }
    void setUpRun() override
    {
        loadHostParameters(kPrepParameters);
        dirs_ = std::make_unique<TempDirs>();
        const std::filesystem::path share = ORV_SHARE_DIR "/system";
        std::filesystem::copy_file(share / "pulsecal", systemDir() / "pulsecal");
        for (const char* shape : {"gauss.RF", "sinc.RF"})
            std::filesystem::copy_file(share / "shapelib" / shape,
                                       systemDir() / "shapelib" / shape);
        writeBandShape();
        glim = 0.5;
        glimpe = 1.0;
        orvabort = 1;
        rfcoil = "volume";
        wspat = "gauss";
        pws = 0.02;
        flipws = 90;
        fsat = "y";
        fsatpat = "gauss";
        pfsat = 0.004;
        flipfsat = 90;
        fsatfrq = -1000;
        gcrushfs = 2.0;
        tcrushfs = 0.002;
        flipmt = 300;
        mtfrq = 2000;
        gcrushmt = 1.5;
        tcrushmt = 0.003;
        checkduty = "n";
        sat = "n";
        flipsat = 90;
        gcrushsat = 1.0;
        tcrushsat = 0.001;
        capture_ = std::make_unique<CapturedOutput>();
    }
};

}  // namespace orv::test
