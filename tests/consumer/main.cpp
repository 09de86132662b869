// A program of its own against the installed library: the steps of the README's "Install and use
// as a library", in its order. Run as `consumer SYSTEMDIR USERDIR` (the installed
// share/orv/system, and a user directory holding shapelib/); each step prints one line, and the
// sequence of its own prints the stream of each build after its line.
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/params.h"
#include "base/state.h"
#include "base/statements.h"
#include "engine/calc_generic.h"
#include "engine/generic.h"
#include "host/host.h"
#include "host/standin.h"
#include "host/waits.h"
#include "lists/lists.h"
#include "lists/writers.h"
#include "modules/globals.h"
#include "modules/mtc.h"
#include "rf/power.h"
#include "rf/rffile.h"
#include "rf/rfpulse.h"
#include "sequence/frame.h"
#include "sequence/reset.h"

namespace {

// A trapezoid of moment m0 (G/cm*s) in `duration` (s); written to USERDIR/shapelib/NAME.GRD
// when `write` is set.
orv::GenericGradient trapezoid(const char* name, double m0, double duration, bool write)
{
    orv::GenericGradient g;
    orv::initGeneric(g);
    g.name = name;
    g.calcFlag = orv::AMPLITUDE_FROM_MOMENT_DURATION;
    g.m0 = m0;
    g.duration = duration;
    g.writeToDiskFlag = write ? 1 : 0;
    orv::calcGeneric(g);
    return g;
}

double area(const orv::GenericGradient& g)
{
    double sum = 0;
    for (double sample : g.dataPoints) sum += sample * g.resolution;
    return sum;
}

// How long the acquisition build's statements from the log entry `from` on play, as the host
// times them (host/waits.h): a delay its time, a pulse rof1 + width + rof2, a gradient that
// waits its width; the others take none.
double playedTime(std::size_t from)
{
    const std::vector<host::LogEntry>& log = host::callLog();
    double t = 0;
    for (std::size_t k = from; k < log.size(); ++k) {
        const host::LogEntry& e = log[k];
        if (e.stream != host::Stream::Statement) continue;
        if (const host::Statement* timed = host::timedStatement(e.call))
            t += host::duration(*timed, [&e](int i) { return std::stod(e.args.at(i)); });
    }
    return t;
}

// A sequence of its own: what it designs, then the statements it issues.
struct Design {
    orv::RfPulse excitation;
    orv::GenericGradient spoiler;
};

Design design()
{
    Design d;
    orv::create_fatsat();  // the preparation module: its pulse, its crusher, fsatTime
    orv::init_rf(d.excitation, "sinc", 2e-3, 90.0, host::rof1, host::rof2);
    orv::calc_rf(d.excitation, "tpwr1", "tpwr1f");
    d.spoiler = trapezoid("spoil", 1e-4, 1e-3, true);  // its shape file plays it
    return d;
}

// Issues the statements; returns how long the fat saturation's own statements play (in the
// acquisition build: the other builds issue records, which the host times itself).
double play(const Design& d)
{
    orv::status(0);
    const std::size_t from = host::callLog().size();
    orv::fatsat();
    const double fatsat = playedTime(from);
    orv::genPower(d.excitation.powerCoarse, host::OBSch,
                  "60 obspower  1 0 1 excitation.powerCoarse %.10f \n");
    orv::delay(4e-6, "10 delay  1 0 1 4e-6 %.10f \n");
    orv::genRFShapedPulse(d.excitation.rfDuration, d.excitation.pulseName.c_str(), host::zero,
                          host::rof1, host::rof2, 0.0, 0.0, host::OBSch,
                          "77 shapedpulse  1 1 1 1 rof1 %.10f rof2 %.10f  1  ?%s zero %d "
                          "excitation.rfDuration %.10f \n");
    // The amplitude is the peak the shape file plays: the record's amp (its STRENGTH).
    const char* shape = d.spoiler.name.c_str();
    orv::phase_encode3_oblshapedgradient(
        shape, "", "", d.spoiler.duration, d.spoiler.amp, 0.0, 0.0, 0.0, 0.0, 0.0, 0, 0, 0, 0.0,
        0.0, 0.0, 1, 1, 0,
        "31 obl_shapedgradient  12 2 3 x ?%s 1.00 %d  0.00 0 spoiler.duration %.10f "
        "spoiler.amp %.10f psi %.10f \n"
        "31 obl_shapedgradient 12 2 3 y ?%s 1.00 %d  0.00 0 spoiler.duration %.10f 0 %.10f "
        "phi %.10f \n"
        "31 obl_shapedgradient 12 2 3 z ?%s 1.00 %d WAIT %d spoiler.duration %.10f 0 %.10f "
        "theta %.10f \n");
    return fatsat;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fputs("usage: consumer SYSTEMDIR USERDIR\n", stderr);
        return 2;
    }
    // 1. The host. A parameter set (orv-run's format) loads every host global and is what the
    //    getters read; the directories are set apart, and a global may be set directly after.
    //    The frame copies the library's own parameters (rfcoil, glim, ...) from the set.
    host::loadParameterSet(
        host::ParameterSet::parseText("gmax 4\n"
                                      "trise 0.0002\n"
                                      "rollout 0\n"
                                      "rof1 1e-5\n"
                                      "rof2 1e-5\n"
                                      "glim 100\n"
                                      "rcvrs \"y\"\n"
                                      "rfcoil \"volume\"\n"
                                      "tpwr1 50\n"
                                      "tpwr1f 4095\n"
                                      "p1pars 4 0 5\n"
                                      "fsat \"y\"\n"
                                      "fsatpat \"gauss\"\n"
                                      "pfsat 0.002\n"
                                      "flipfsat 90\n"
                                      "fsatfrq -1000\n"
                                      "gcrushfs 1.0\n"
                                      "tcrushfs 0.001\n"
                                      "tpwrfsat 40\n"
                                      "tpwrfsatf 4095\n"));
    host::setDirectories(argv[2], argv[1]);
    host::gmax = 4.0;  // G/cm
    orv::retrieve_parameters();
    orv::orvabort = 1;  // a calculation error prints its report block, and the run goes on

    // A run ends through host::abort_message with host::RunAborted: catch it.
    try {
        // 2. A gradient from two of moment, amplitude and duration (here the amplitude).
        const orv::GenericGradient g = trapezoid("moment", 1e-4, 1e-3, false);
        std::printf("trapezoid: %d samples, %.4f G/cm, moment %.6e G/cm*s\n", g.numPoints, g.amp,
                    area(g));

        // 3. An RF pulse from a shape file: the system directory's sinc.RF, and its power from
        //    the system's calibration of the coil "volume" (written back as tpwr1, tpwr1f).
        orv::RfPulse fromFile;
        orv::init_rf(fromFile, "sinc", 2e-3, 90.0, host::rof1, host::rof2);
        orv::calc_rf(fromFile, "tpwr1", "tpwr1f");
        std::printf("init_rf: %s, %.0f us, excitation bandwidth product %.2f, power %.0f dB %.0f\n",
                    fromFile.pulseName.c_str(), fromFile.rfDuration * 1e6,
                    fromFile.header.exciteWidth, fromFile.powerCoarse, fromFile.powerFine);

        // 4. An RF pulse synthesised: ORVsinc with the settings "p1pars" (resolution 4 us,
        //    bandwidth 0, 5 lobes), written to USERDIR/shapelib/ORVsinc_p1.RF.
        orv::RfPulse synthesised;
        orv::shape_rf(synthesised, "p1", "ORVsinc", 2e-3, 90.0, host::rof1, host::rof2);
        std::printf("shape_rf: %s.RF, %d samples, error %d\n", synthesised.shapeFile.c_str(),
                    synthesised.numPoints, synthesised.error);

        // 5. Two gradients in an event list, the second 0.5 ms after the first on the same axis,
        //    and their sum written as one shape file.
        orv::GenericGradient first = trapezoid("first", 1e-4, 1e-3, false);
        orv::GenericGradient second = trapezoid("second", 5e-5, 1e-3, false);
        orv::GradientListNode* list = nullptr;
        orv::start_grad_list(&list);
        orv::add_gradient(&first, "first", orv::READ_AXIS, orv::START_TIME, "", 0.0, 0);
        orv::add_gradient(&second, "second", orv::READ_AXIS, orv::START_TIME, "", 0.5e-3, 0);
        std::string sum = "sum";
        double peak = 0;
        const double length = orv::writeGradList(list, &sum, nullptr, nullptr, nullptr, nullptr,
                                                 nullptr, 0.0, orv::getDurationOfList(list), &peak,
                                                 nullptr, nullptr, nullptr, nullptr, nullptr);
        std::printf("writeGradList: %s.GRD, %.1f ms, peak %.4f G/cm\n", sum.c_str(), length * 1e3,
                    peak);
        orv::initGradList(&list);  // frees the nodes

        // 6. A sequence of its own in the three builds: each build from a fresh library and a
        //    fresh log (the set stays), its design and its statements under one BuildScope, and
        //    its stream read back; the fat saturation is created, then played, and plays the
        //    time it reports.
        const orv::Build builds[] = {orv::Build::Acquisition, orv::Build::Display,
                                     orv::Build::Timing};
        const char* buildNames[] = {"acquisition", "display", "timing"};
        for (int b = 0; b < 3; ++b) {
            orv::resetLibrary();
            host::beginElement(1);
            host::clearLog();
            const orv::BuildScope scope(builds[b]);
            orv::retrieve_parameters();
            orv::orvabort = 1;
            const Design d = design();
            const double played = play(d);
            // One entry per statement: a host call, a display record (a gradient's has three
            // lines) or a timing record.
            const std::vector<std::string> stream = host::statements();
            std::printf("%s: %zu statements\n", buildNames[b], stream.size());
            for (const std::string& entry : stream) {
                std::string shown = "  " + entry;
                if (shown.back() != '\n') shown += '\n';
                std::fputs(shown.c_str(), stdout);
            }
            if (builds[b] == orv::Build::Acquisition)
                std::printf("fatsat: %.3f ms played, fsatTime %s\n", played * 1e3,
                            played > 0 && std::fabs(orv::fsatTime - played) < 1e-9
                                ? "is the time it plays"
                                : "is not the time it plays");
        }

        // 7. A failure: the record's error and its message; the host's warning naming the
        //    reason reaches standard error (no sink is set, so messages are echoed there).
        host::userdir = "/nouser";
        const orv::GenericGradient failed = trapezoid("crush", 1e-4, 1e-3, true);
        std::printf("failed: error %d, %s", failed.error, orv::errorMessage(failed.error));
        return 0;
    } catch (const host::RunAborted& a) {
        std::fprintf(stderr, "the run was aborted: %s\n", a.what());
        return 1;
    }
}
