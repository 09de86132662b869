// The gradient statements of a played stream (stream_clock.h) as the magnet plays them: each
// named shape file on its logical axis (x readout, y phase, z slice) at the statement's amplitude
// (its static value + step x the value of its multiplier variable), the file's samples
// normalised to its STRENGTH, rotated onto the physical axes X, Y, Z by the rotation in effect
// when the statement plays: the last set_rotation_matrix(psi, phi, theta) before it (a statement
// or a module's direct call; the host's psi, phi and theta before any), which stands for
// eulerMatrix(theta, psi, phi), the duty cycle's rotation.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "host/host.h"
#include "modules/dutycycle.h"
#include "sequence/stream_clock.h"
#include "support/grd_fixture.h"

namespace orv::test {

struct RotatedGradient {
    const host::LogEntry* entry = nullptr;
    double start = 0, end = 0;          // s on the clock: a gradient plays its width from its start
    std::array<std::string, 3> shapes;  // the shape names on x, y, z ("" none)
    int axesPlayed = 0;                 // logical axes with a shape and an amplitude not 0
    double logical = 0;                 // the largest logical amplitude (G/cm)
    std::array<double, 3> peak{};       // the largest magnitude on X, Y, Z (G/cm)
    std::array<double, 3> steepest{};   // the largest step between samples (G/cm), from 0
    std::array<double, 3> dacStep{};    // one DAC step of each axis's shapes, rotated (G/cm)
    double resolution = 0;              // s a sample
};

// `variable(handle, start)`: the value of a multiplier variable when a statement plays.
inline std::vector<RotatedGradient> rotatedGradients(
    const StreamClock& clock, const std::filesystem::path& shapelib,
    const std::function<double(int, double)>& variable)
{
    std::map<std::string, Grd> files;
    double m[9];
    eulerMatrix(host::theta, host::psi, host::phi, m);
    std::vector<RotatedGradient> out;
    for (const StreamClock::Event& e : clock.events()) {
        const host::LogEntry* s = e.entry;
        if (s->call == "set_rotation_matrix") {
            eulerMatrix(StreamClock::num(s, 2), StreamClock::num(s, 0), StreamClock::num(s, 1), m);
            continue;
        }
        if (s->call != "phase_encode3_oblshapedgradient") continue;
        RotatedGradient g;
        g.entry = s;
        g.start = e.start;
        g.end = e.start + StreamClock::num(s, 3);
        const Grd* shape[3] = {};
        double amp[3] = {};
        std::size_t n = 0;
        for (std::size_t c = 0; c < 3; ++c) {
            const std::string& quoted = s->args.at(c);
            g.shapes[c] = quoted.substr(1, quoted.size() - 2);
            const int multiplier = std::stoi(s->args.at(10 + c));
            amp[c] = StreamClock::num(s, 4 + c) +
                     (multiplier == 0 ? 0.0
                                      : StreamClock::num(s, 7 + c) * variable(multiplier, e.start));
            if (g.shapes[c].empty() || amp[c] == 0) continue;
            auto it = files.find(g.shapes[c]);
            if (it == files.end())
                it = files.emplace(g.shapes[c], decodeGrd(shapelib / (g.shapes[c] + ".GRD"))).first;
            shape[c] = &it->second;
            ++g.axesPlayed;
            g.logical = std::max(g.logical, std::fabs(amp[c]));
            g.resolution = shape[c]->resolution;
            n = std::max(n, shape[c]->samples.size());
            for (std::size_t r = 0; r < 3; ++r)
                g.dacStep[r] += std::fabs(m[3 * r + c] * amp[c]) / 32767;
        }
        double previous[3] = {};
        for (std::size_t i = 0; i < n; ++i) {
            double l[3] = {};
            for (std::size_t c = 0; c < 3; ++c)
                if (shape[c] && i < shape[c]->samples.size())
                    l[c] = amp[c] * shape[c]->samples[i] / shape[c]->strength;
            for (std::size_t r = 0; r < 3; ++r) {
                const double p = m[3 * r] * l[0] + m[3 * r + 1] * l[1] + m[3 * r + 2] * l[2];
                g.peak[r] = std::max(g.peak[r], std::fabs(p));
                g.steepest[r] = std::max(g.steepest[r], std::fabs(p - previous[r]));
                previous[r] = p;
            }
        }
        out.push_back(g);
    }
    return out;
}

// Every rotated gradient within gmax and the system's slew rate gmax/trise (trise the set's, the
// system's rise time) on every physical axis, up to one DAC step of its rotated shapes a sample;
// and no gradient starts before the one before it has ended, so that each statement's axes are
// all that plays while it plays.
inline void expectWithinEveryPhysicalAxis(const std::vector<RotatedGradient>& gradients,
                                          double gmax, double trise)
{
    static const char kAxes[3] = {'X', 'Y', 'Z'};
    double ended = -1;
    for (const RotatedGradient& g : gradients) {
        SCOPED_TRACE(g.entry->text);
        EXPECT_GE(g.start, ended - 1e-9) << "a gradient plays over the one before it";
        ended = std::max(ended, g.end);
        for (std::size_t r = 0; r < 3; ++r) {
            EXPECT_LE(g.peak[r], gmax + g.dacStep[r]) << "physical axis " << kAxes[r];
            EXPECT_LE(g.steepest[r], gmax / trise * g.resolution + g.dacStep[r])
                << "the slope on physical axis " << kAxes[r];
        }
    }
}

}  // namespace orv::test
