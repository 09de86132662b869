// The shape generator Rudo in-process: its command line and its template. Any input either
// ends with status 1 or 2, a readable message and no file in the shape library, or writes a
// shape whose record the host reads back exactly (getRsh) and that the library reads as a pulse
// (init_rf) played at the record's width, the width the host plays for the asked length.
//
// Input: the arguments after the program's name, separated by NUL bytes, then two NUL bytes and
// the template, which is written as "T" in the wave library. Requests for more than 20000 steps
// are not tried (each would write megabytes; the bound itself is tested in tests/generator/).
//
// fuzz-dict: rudo
// fuzz-seeds: fuzz/seeds/rudo
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/text.h"
#include "generator/design.h"
#include "host/host.h"
#include "rf/rffile.h"
#include "support.h"

using orv::fuzz::finding;
namespace fs = std::filesystem;

namespace {

constexpr double kMostSteps = 20000;

// What the file holds: the header's "%.4f" of the template's pwbw.
double asWritten(double pwbw)
{
    return std::strtod(orv::sformat("%.4f", pwbw).c_str(), nullptr);
}

void checkWritten(const rudo::Generated& g, const rudo::Request& r)
{
    const host::GeneratedShape shape = host::getRsh(g.name.c_str());
    if (shape.status != 0) finding("getRsh(%s): status %d", g.name.c_str(), shape.status);
    if (g.name != shape.name) finding("getRsh: name %s for %s", shape.name, g.name.c_str());
    if (shape.pw != g.width || shape.pwr != g.coarse || shape.pwrf != g.fine ||
        shape.numPoints != g.steps)
        finding(
            "getRsh(%s): pw %.17g pwr %.17g pwrf %.17g steps %d, written %.17g %.17g %.17g "
            "%ld",
            g.name.c_str(), shape.pw, shape.pwr, shape.pwrf, shape.numPoints, g.width, g.coarse,
            g.fine, g.steps);
    const double played = host::gen_shapelistpw(g.name.c_str(), r.length, 1);
    if (played != g.width)
        finding("the host plays %.17g s for %.17g s, the record says %.17g", played, r.length,
                g.width);
    orv::RfPulse rf;
    try {
        orv::init_rf(rf, g.name.c_str(), shape.pw, 180, 0, 0);
    } catch (const host::RunAborted& e) {
        finding("init_rf(%s): %s", g.name.c_str(), e.what());
    }
    const orv::RfHeader& h = rf.header;
    if (rf.error != 0 || rf.rfDuration != g.width || h.type != "inversion" ||
        h.modulation != "adiabatic" || h.invertWidth != asWritten(g.pwbw) ||
        h.exciteWidth != asWritten(g.pwbw) || h.rfFraction != 0.5 || !std::isfinite(h.integral))
        finding("init_rf(%s): error %d, width %.17g, header %s %s %g %g %g", g.name.c_str(),
                rf.error, rf.rfDuration, h.type.c_str(), h.modulation.c_str(), h.invertWidth,
                h.exciteWidth, h.rfFraction);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view input = orv::fuzz::text(data, size);
    const std::size_t split = input.find(std::string_view("\0\0", 2));
    const std::string_view words = input.substr(0, split);
    std::vector<std::string> args;
    for (std::size_t b = 0; b <= words.size();) {
        const std::size_t e = std::min(words.find('\0', b), words.size());
        if (e > b || !words.empty()) args.emplace_back(words.substr(b, e - b));
        b = e + 1;
    }
    rudo::Request request;
    try {
        request = rudo::parseArguments(args);
        if (!(std::round(request.length / (request.step * 1e-6)) <= kMostSteps)) return 0;
    } catch (const rudo::UsageError&) {
        // Run all the same: the message is checked below.
    }
    orv::fuzz::freshRun();
    const orv::fuzz::Scratch& s = orv::fuzz::scratch();
    const fs::path shapes = s.user / "shapelib", wavelib = s.user / "wavelib" / "decoupling";
    std::error_code ec;
    fs::remove_all(shapes, ec);
    fs::create_directories(shapes);
    fs::create_directories(wavelib);
    orv::fuzz::writeFile(wavelib / "T",
                         split == std::string_view::npos ? "" : input.substr(split + 2));

    std::string message;
    rudo::Generated generated;
    const int status = rudo::run(args, s.user.c_str(), message, &generated);
    if (status == 0) {
        if (!message.empty()) finding("success with a message: %s", message.c_str());
        checkWritten(generated, request);
        return 0;
    }
    if (status != rudo::kExitFailed && status != rudo::kExitUsage) finding("status %d", status);
    if (message.rfind("Rudo: ", 0) != 0) finding("message without the program's name");
    orv::fuzz::checkMessage(message);
    if (!fs::is_empty(shapes)) finding("a failed run left a file in the shape library");
    return 0;
}
