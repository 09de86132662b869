// Every statement kind in the three builds: the host call of the acquisition build (from the host
// log, arguments in order), the display record (golden text, byte for byte) and the timing record.
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "base/state.h"
#include "base/statements.h"
#include "host/standin.h"
#include "host/waits.h"
#include "support/support.h"

namespace {

using orv::Build;
using orv::BuildScope;

// Handles of the sequence's own real-time variables (any host handle will do).
constexpr int vnseg = host::v27, vnseg_ctr = host::v28, vms_slices = host::v25, vms_ctr = host::v26,
              vpe = host::v21, vpe_ctr = host::v22, vsegsign = host::v29;

// Gate times given to the pulse statements. They show as 1e-05 and 2e-05 in the acquisition texts,
// and as 0.0000100000 and 0.0000200000 in a display record.
constexpr double rof1 = 1e-5, rof2 = 2e-5;
// Three slice positions. The list statements log them as [-0.5, 0, 0.5]. The offset-list test
// below uses the last one, 0.5, in its expected frequency.
const double positions[3] = {-0.5, 0.0, 0.5};
// One gradient per position. Only the gen_offsetglist rows and the counting-pass test read it.
const double gradients[3] = {0.1, 0.2, 0.3};

// One row per statement: how to issue it with fixed arguments, and what each of the three builds
// must log for it. The rows are the expected results for the acquisition, timing and display
// tests, and the set of statements the coverage tests check against the host's description.
struct Case {
    // The first word, up to the first space, is taken as the statement's name by statementOf. For
    // example, "msloop compressed" gives "msloop", so several rows can issue one statement with
    // different arguments.
    const char* name;  // the statement it issues, then what the row shows
    // A capture-less call with literal arguments. It runs under whatever build the calling test
    // has set with a BuildScope, so the same row serves all three builds.
    std::function<void()> issue;
    // The log texts of the calls the statement makes, one per line (empty: none).
    const char* acquisition;
    // The timing build's expected log text. The empty string, as in the grad_advance row, means
    // the statement logs nothing there, because issue() returns "" when the log is empty.
    const char* timing;
    // The display build: the ZEVprint duration (when it prints a record) or the list call.
    double duration = 0.0;
    // Three meanings, told apart by the display test: null expects exactly one ZEVprint entry
    // whose text goes to the golden file; the sentinel "same as timing", compared with strcmp,
    // expects the timing text; any other string is the exact expected text, and "" means no entry
    // at all.
    const char* displayCall = nullptr;  // nullptr: one ZEVprint record; "": nothing; else the call
};

// The output array for the two offset-list rows. It is a global so that the capture-less lambdas
// in the table can name it; the values written into it are not checked here.
double offsets[3];

// The table is built once, on the first call, as a function-local static. The row order matters to
// the display test, which appends the ZEVprint records in this order before comparing them with
// the golden file.
const std::vector<Case>& cases()
{
    // clang-format off
    static const std::vector<Case> table = {
        {.name = "status", .issue = [] { orv::status(0); },
         .acquisition = "status(0)", .timing = "ZEVtimer(87, 0, 0, 0)"},
        {.name = "set_rotation_matrix", .issue = [] { orv::set_rotation_matrix(10.0, 20.0, 0.1); },
         .acquisition = "set_rotation_matrix(10, 20, 0.1)", .timing = "ZEVtimer(120, 0, 0, 0)"},
        {.name = "delay", .issue = [] { orv::delay(4e-6, "10 delay  1 0 1 4e-6 %.10f \n"); },
         .acquisition = "delay(4e-06)", .timing = "ZEVtimer(10, 0, 0, 1, 0, 0, 0, 0, 4e-06)",
         .duration = 4e-6},
        {.name = "delay of an expression",
         .issue = [] { orv::delay(0.1, "10 delay  1 0 1 te_delay1/2 %.10f \n"); },
         .acquisition = "delay(0.1)", .timing = "ZEVtimer(10, 0, 0, 1, 0, 0, 0, 0, 0.1)",
         .duration = 0.1},
        {.name = "genPower",
         .issue = [] { orv::genPower(47.3, 1, "60 obspower  1 0 1 p1_rf.powerCoarse %.10f \n"); },
         .acquisition = "genPower(47.3, 1)", .timing = "ZEVtimer(60, 0, 0, 0)"},
        {.name = "genPowerF",
         .issue = [] { orv::genPowerF(2048.7, 1, "61 obspwrf  1 0 1 p1_rf.powerFine %.10f \n"); },
         .acquisition = "genPowerF(2048.7, 1)", .timing = "ZEVtimer(61, 0, 0, 0)"},
        {.name = "genPhase", .issue = [] { orv::genPhase(0, 1); },
         .acquisition = "genPhase(0, 1)", .timing = "ZEVtimer(41, 0, 0, 0)"},
        {.name = "rcvroff", .issue = [] { orv::rcvroff(); },
         .acquisition = "rcvroff()", .timing = "ZEVtimer(53, 0, 0, 0)"},
        {.name = "splineon", .issue = [] { orv::splineon(1); },
         .acquisition = "splineon(1)", .timing = "ZEVtimer(84, 0, 0, 0)"},
        {.name = "splineoff", .issue = [] { orv::splineoff(1); },
         .acquisition = "splineoff(1)", .timing = "ZEVtimer(84, 0, 0, 0)"},
        {.name = "xgate", .issue = [] { orv::xgate(3.0); },
         .acquisition = "xgate(3)", .timing = "ZEVtimer(93, 0, 0, 0)", .duration = 3.0},
        {.name = "grad_advance", .issue = [] { orv::grad_advance(2.3e-6); },
         .acquisition = "grad_advance(2.3e-06)", .timing = "", .displayCall = ""},
        {.name = "ifzero",
         .issue = [] { orv::ifzero(host::rtonce, "23 ifzero  0 1 0 rtonce %d \n"); },
         .acquisition = "ifzero(62)", .timing = "ZEVtimer(23, 0, 1, 0, 62, 0, 0, 0)"},
        {.name = "elsenz",
         .issue = [] { orv::elsenz(host::vtest, "13 elsenz  0 1 0 vtest %d \n"); },
         .acquisition = "elsenz(70)", .timing = "ZEVtimer(13, 0, 1, 0, 70, 0, 0, 0)"},
        {.name = "endif", .issue = [] { orv::endif(host::rtonce, "15 endif  0 1 0 rtonce %d \n"); },
         .acquisition = "endif(62)", .timing = "ZEVtimer(15, 0, 1, 0, 62, 0, 0, 0)"},
        {.name = "ifrtEQ",
         .issue = [] {
             orv::ifrtEQ(host::vslice_ctr, host::vslices, host::vtest,
                         "143 ifrtEQ  0 4 0 EQ 44 vslice_ctr %d vslices %d vtest %d \n");
         },
         .acquisition = "ifrtEQ(75, 76, 70)", .timing = "ZEVtimer(143, 0, 1, 0, 75, 0, 0, 0)"},
        {.name = "loop",
         .issue = [] { orv::loop(vnseg, vnseg_ctr, "81 loop  1 2 0 vnseg %d vnseg_ctr %d \n"); },
         .acquisition = "loop(27, 28)", .timing = "ZEVtimer(81, 2, 3, 0, 27, 28, 0, 0)"},
        {.name = "endloop",
         .issue = [] { orv::endloop(vnseg_ctr, "16 endloop  1 1 0 vnseg_ctr %d \n"); },
         .acquisition = "endloop(28)", .timing = "ZEVtimer(16, 0, 1, 0, 28, 0, 0, 0)"},
        {.name = "nowait_loop",
         .issue = [] {
             orv::nowait_loop(16.0, vpe, vpe_ctr, "81 loop  1 2 0 vpe %d vpe_ctr %d \n");
         },
         .acquisition = "nowait_loop(16, 21, 22)", .timing = "ZEVtimer(81, 2, 3, 0, 21, 22, 0, 0)"},
        {.name = "nowait_endloop",
         .issue = [] { orv::nowait_endloop(vpe_ctr, "16 endloop  1 1 0 vpe_ctr %d \n"); },
         .acquisition = "nowait_endloop(22)", .timing = "ZEVtimer(16, 0, 1, 0, 22, 0, 0, 0)"},
        {.name = "msloop compressed",
         .issue = [] {
             orv::msloop('c', 4.0, vms_slices, vms_ctr,
                         "30 msloop  1 3 1  ?%c  %d vms_slices %d vms_ctr %d ns %.10f \n");
         },
         .acquisition = "msloop('c', 4, 25, 26)",
         .timing = "ZEVtimer(30, 99, 2, 1, 25, 26, 0, 0, 4)"},
        {.name = "endmsloop standard",
         .issue = [] {
             orv::endmsloop('s', vms_ctr, "17 endmsloop  1 2 0  ?%c  %d vms_ctr %d \n");
         },
         .acquisition = "endmsloop('s', 26)", .timing = "ZEVtimer(17, 115, 1, 0, 26, 0, 0, 0)"},
        {.name = "F_initval",
         .issue = [] {
             orv::F_initval(16.0, vpe, "74 F_initval  0 1 1 vpe %d epi_grad.etl/2 %.10f \n");
         },
         .acquisition = "F_initval(16, 21)", .timing = "ZEVtimer(74, 0, 1, 1, 21, 0, 0, 0, 16)"},
        {.name = "assign",
         .issue = [] { orv::assign(host::zero, host::vir, "70 assign 52 2 0 zero %d vir %d \n"); },
         .acquisition = "assign(50, 71)", .timing = "ZEVtimer(70, 52, 1, 0, 50, 0, 0, 0)"},
        {.name = "add",
         .issue = [] {
             orv::add(host::virslice_ctr, host::one, host::virslice_ctr,
                      "70 add 51 3 0 virslice_ctr %d one %d virslice_ctr %d \n");
         },
         .acquisition = "add(78, 51, 78)", .timing = "ZEVtimer(70, 51, 3, 0, 78, 51, 78, 0)"},
        {.name = "sub",
         .issue = [] {
             orv::sub(host::one, host::v11, host::v11, "70 sub 69 3 0 one %d v11 %d v11 %d \n");
         },
         .acquisition = "sub(51, 11, 11)", .timing = "ZEVtimer(70, 69, 3, 0, 51, 11, 11, 0)"},
        {.name = "dbl",
         .issue = [] { orv::dbl(host::v11, host::v12, "70 dbl 54 2 0 v11 %d v12 %d \n"); },
         .acquisition = "dbl(11, 12)", .timing = "ZEVtimer(70, 54, 2, 0, 11, 12, 0, 0)"},
        {.name = "incr",
         .issue = [] { orv::incr(host::vslice_ctr, "70 incr 59 1 0 vslice_ctr %d \n"); },
         .acquisition = "incr(75)", .timing = "ZEVtimer(70, 59, 1, 0, 75, 0, 0, 0)"},
        {.name = "mod2",
         .issue = [] { orv::mod2(vnseg_ctr, host::v11, "70 mod2 63 2 0 vnseg_ctr %d v11 %d \n"); },
         .acquisition = "mod2(28, 11)", .timing = "ZEVtimer(70, 63, 2, 0, 28, 11, 0, 0)"},
        {.name = "modn",
         .issue = [] {
             orv::modn(host::vslice_ctr, host::virblock, host::vtest,
                       "70 modn 65 3 0 vslice_ctr %d virblock %d vtest %d \n");
         },
         .acquisition = "modn(75, 77, 70)", .timing = "ZEVtimer(70, 65, 3, 0, 75, 77, 70, 0)"},
        {.name = "getelem",
         .issue = [] {
             orv::getelem(host::t1, host::ct, host::v1, "18 getelem  0 3 0 t1 %d ct %d v1 %d \n");
         },
         .acquisition = "getelem(101, 60, 1)", .timing = "ZEVtimer(18, 0, 3, 0, 101, 60, 1, 0)"},
        {.name = "startacq", .issue = [] { orv::startacq(1.2e-6); },
         .acquisition = "startacq(1.2e-06)", .timing = "ZEVtimer(137, 0, 0, 0)"},
        {.name = "acquire", .issue = [] { orv::acquire(64.0, 1.0 / 300000.0); },
         .acquisition = "acquire(64, 3.3333333333333333e-06)",
         .timing = "ZEVtimer(1, 0, 0, 2, 0, 0, 0, 0, 64, 3.3333333333333333e-06)",
         .duration = 1.0 / 300000.0},
        {.name = "sample", .issue = [] { orv::sample(0.1, "158 sample  1 0 1 aqtm-at %.10f \n"); },
         .acquisition = "sample(0.1)", .timing = "ZEVtimer(158, 0, 0, 1, 0, 0, 0, 0, 0.1)",
         .duration = 0.1},
        {.name = "endacq", .issue = [] { orv::endacq(); },
         .acquisition = "endacq()", .timing = "ZEVtimer(12, 0, 0, 0)"},
        {.name = "genRFShapedPulse",
         .issue = [] {
             orv::genRFShapedPulse(0.0021, "sinc", host::v1, rof1, rof2, 0.0, 0.0, 1,
                                   "77 shapedpulse  1 1 1 1 rof1 %.10f rof2 %.10f  1  ?%s v1 %d "
                                   "p1_rf.rfDuration %.10f \n");
         },
         .acquisition = "genRFShapedPulse(0.0021, \"sinc\", 1, 1e-05, 2e-05, 0, 0, 1)",
         .timing = "ZEVtimer(77, 0, 0, 3, 0, 0, 0, 0, 0.0021, 1e-05, 2e-05)", .duration = 0.0021},
        {.name = "genRFPulse",
         .issue = [] {
             orv::genRFPulse(0.0001, host::one, rof1, rof2, 1,
                             "48 pulse  1 0 1 1 rof1 %.10f rof2 %.10f  1 one %d pw %.10f \n");
         },
         .acquisition = "genRFPulse(1e-04, 51, 1e-05, 2e-05, 1)",
         .timing = "ZEVtimer(48, 0, 0, 3, 0, 0, 0, 0, 1e-04, 1e-05, 2e-05)", .duration = 0.0001},
        {.name = "gen_shapedpulseoffset",
         .issue = [] {
             orv::gen_shapedpulseoffset("gauss", 0.02, host::zero, rof1, rof2, -123.4, 1,
                                        "136 shapedpulseoffset  1 1 1 2 rof1 %.10f rof2 %.10f  %d  "
                                        "?%s zero %d ws_rf.rfDuration %.10f ws_delta %.10f \n");
         },
         .acquisition = "gen_shapedpulseoffset(\"gauss\", 0.02, 50, 1e-05, 2e-05, -123.4, 1)",
         .timing = "ZEVtimer(48, 0, 0, 3, 0, 0, 0, 0, 0.02, 1e-05, 2e-05)", .duration = 0.02},
        {.name = "phase_encode3_oblshapedgradient 31 obl_shapedgradient, no wait",
         .issue = [] {
             orv::phase_encode3_oblshapedgradient(
                 "ss_grad", "ss_grad", "ss_grad", 0.0031, 0.0, 0.0, 1.7, 0.0, 0.0, 0.0, 0, 0, 0,
                 0.0, 0.0, 0.0, 1, 0, 0,
                 "31 obl_shapedgradient  12 2 3 x ?%s 1.00 %d  0.00 0 ss_grad.duration %.10f 0.0 "
                 "%.10f psi %.10f \n"
                 "31 obl_shapedgradient 12 2 3 y ?%s 1.00 %d  0.00 0 ss_grad.duration %.10f 0.0 "
                 "%.10f phi %.10f \n"
                 "31 obl_shapedgradient 12 2 3 z ?%s 1.00 %d NOWAIT %d ss_grad.duration %.10f "
                 "Gzenc %.10f theta %.10f \n");
         },
         .acquisition = "phase_encode3_oblshapedgradient(\"ss_grad\", \"ss_grad\", \"ss_grad\", "
                        "0.0031, 0, 0, 1.7, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0)",
         .timing = "ZEVtimer(31, 0, 2, 1, 1, 0, 0, 0, 0.0031)", .duration = 0.0031},
        {.name = "phase_encode3_oblshapedgradient 31 obl_shaped3gradient, empty y name",
         .issue = [] {
             orv::phase_encode3_oblshapedgradient(
                 "epiro", "", "Gz_acq", 0.0125, 2.2, 0.0, -0.3, 0.0, 0.0, 0.0, 0, 0, 0, 0.0, 0.0,
                 0.0, 1, 1, 0,
                 "31 obl_shaped3gradient  12 2 3 x ?%s 1.00 %d  0.00 0 epiro_grad.duration %.10f "
                 "epiro_grad.roamp %.10f psi %.10f \n"
                 "31 obl_shaped3gradient 12 2 3 y ?%s 1.00 %d  0.00 0 epiro_grad.duration %.10f "
                 "0.0 %.10f phi %.10f \n"
                 "31 obl_shaped3gradient 12 2 3 z ?%s 1.00 %d WAIT %d epiro_grad.duration %.10f "
                 "Gz_acq.amp %.10f theta %.10f \n");
         },
         .acquisition = "phase_encode3_oblshapedgradient(\"epiro\", \"\", \"Gz_acq\", 0.0125, 2.2, "
                        "0, -0.3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 0)",
         .timing = "ZEVtimer(31, 0, 2, 1, 1, 1, 0, 0, 0.0125)", .duration = 0.0125},
        {.name = "phase_encode3_oblshapedgradient 36 pe_shaped3gradient, stepped y",
         .issue = [] {
             orv::phase_encode3_oblshapedgradient(
                 "", "Gy_enc", "Gz_enc", 0.0052, 0.0, 0.0, 0.9, 0.0, -0.11, 0.0, 0, vsegsign, 0,
                 0.0, 0.5, 0.0, 1, 0, 0,
                 "36 pe_shaped3gradient  12 3 4 x  ?%s  1.00 1 0.00 0 0.00 0 Gy_enc.duration %.10f "
                 "0.0 %.10f  0.00 0.0 0.00 0.0 \n"
                 "36 pe_shaped3gradient 12 3 4 y  ?%s  1.00 1 0.00 0 vsegsign %d Gy_enc.duration "
                 "%.10f 0.0 %.10f -Gysign*Gy_enc.amp %.10f  0.00 0.0 \n"
                 "36 pe_shaped3gradient 12 3 4 z  ?%s  1.00 1 NOWAIT %d  0.00 0 Gy_enc.duration "
                 "%.10f Gz_enc.amp %.10f  0.00 0.0 0.00 0.0 \n");
         },
         .acquisition = "phase_encode3_oblshapedgradient(\"\", \"Gy_enc\", \"Gz_enc\", 0.0052, 0, "
                        "0, 0.9, 0, -0.11, 0, 0, 29, 0, 0, 0.5, 0, 1, 0, 0)",
         .timing = "ZEVtimer(36, 0, 2, 1, 1, 0, 0, 0, 0.0052)", .duration = 0.0052},
        {.name = "gen_offsetlist",
         .issue = [] { orv::gen_offsetlist(positions, 0.25, 10.0, offsets, 3.0, 'c', 1); },
         .acquisition = "gen_offsetlist([-0.5, 0, 0.5], 0.25, 10, 3, 'c', 1)",
         .timing = "ZEVtimer(12, 0, 0, 0)"},
        {.name = "gen_offsetglist",
         .issue = [] { orv::gen_offsetglist(positions, gradients, 10.0, offsets, 3.0, 'c', 1); },
         .acquisition = "gen_offsetglist([-0.5, 0, 0.5], [0.1, 0.2, 0.3], 10, 3, 'c', 1)",
         .timing = "ZEVtimer(12, 0, 0, 0)"},
        {.name = "gen_poffset",
         .issue = [] {
             orv::gen_poffset(0.1, 1.3, 1, 0.1,
                              "44 poffset  1 0 3 pro %.10f epiro_grad.roamp %.10f  resto %.10f\n");
         },
         .acquisition = "gen_poffset(0.1, 1.3, 1)", .timing = "ZEVtimer(44, 0, 0, 0)"},
        {.name = "S_position_offset_list",
         .issue = [] {
             orv::S_position_offset_list(positions, 0.1, 3.0, 0.1, 1, 1, vms_ctr,
                                         {"pss", "ss_grad.ssamp", "ns", "resto", "shapelist90",
                                          "vms_ctr"});
         },
         .acquisition = "S_position_offset_list([-0.5, 0, 0.5], 0.1, 3, 0.1, 1, 1, 26)",
         .timing = "zev_poffset_list(\"S_position_offset_list\", 99, 1, [-0.5, 0, 0.5], "
                   "0.10000000149011612, 3, 0.10000000149011612, 1, 26, \"pss\", "
                   "\"ss_grad.ssamp\", \"ns\", \"resto\", \"shapelist90\", \"vms_ctr\")",
         .displayCall = "same as timing"},
        {.name = "gen_shapelist_init",
         .issue = [] {
             orv::gen_shapelist_init("sinc", 0.0021, positions, 3.0, 0.3, 'c', 1, 0.7,
                                     {"p1_rf.pulseName", "ss_grad.rfDuration", "freq90", "ns",
                                      "ss_grad.rfFraction", "seqcon[1]"});
         },
         .acquisition = "gen_shapelist_init(\"sinc\", 0.0021, [-0.5, 0, 0.5], 3, 0.3, 'c', 1)",
         .timing = "zev_shapelist(\"shapelist\", 156, 10, \"sinc\", 0.0021, [-0.5, 0, 0.5], 3, "
                   "0.7, 'c', \"p1_rf.pulseName\", \"ss_grad.rfDuration\", \"freq90\", \"ns\", "
                   "\"ss_grad.rfFraction\", \"seqcon[1]\")",
         .displayCall = "same as timing"},
        {.name = "gen_shapedpulselist",
         .issue = [] {
             orv::gen_shapedpulselist(2, 0.0125, host::v2, rof1, rof2, 'c', vnseg_ctr, 1,
                                      {"shapechirp1", "jHAXOchirp180.pw", "v2", "rof1", "rof2",
                                       "'c'", "vnseg_ctr"});
         },
         .acquisition = "gen_shapedpulselist(2, 0.0125, 2, 1e-05, 2e-05, 'c', 28, 1)",
         .timing = "zev_shapedpulselist(\"shapedpulselist\", 136, 10, 2, 0.0125, 2, 1e-05, 2e-05, "
                   "'c', 28, \"shapechirp1\", \"jHAXOchirp180.pw\", \"v2\", \"rof1\", \"rof2\", "
                   "\"'c'\", \"vnseg_ctr\")",
         .displayCall = "same as timing"},
        {.name = "loadtable", .issue = [] { orv::loadtable("epi64"); },
         .acquisition = "loadtable(\"epi64\")", .timing = "zev_loadtable(\"epi64\")",
         .displayCall = "same as timing"},
        {.name = "S_getarray_record", .issue = [] { orv::S_getarray_record(); },
         .acquisition = "", .timing = "ZEVtimer(12, 0, 0, 0)"},
    };
    // clang-format on
    return table;
}

// The log entries one statement makes, as text lines.
std::string issue(const Case& c, std::vector<host::LogEntry>* entries = nullptr)
{
    // Clears the log first, so the text returned holds only the entries this one statement makes.
    host::clearLog();
    // Issues the statement under the build the caller's BuildScope selected.
    c.issue();
    // Entries are joined with '\n' between them and no trailing newline. A statement that logs
    // nothing yields "", which is how the empty acquisition text of S_getarray_record and the
    // empty timing text of grad_advance match.
    std::string out;
    for (const auto& e : host::callLog()) {
        if (!out.empty()) out += '\n';
        out += e.text;
        // The raw entries are optional. The display test asks for them to check the call name and
        // the unrounded duration, which the joined text does not carry.
        if (entries) entries->push_back(e);
    }
    return out;
}

// The fixture fixes the host's orientation and offsets, so that records printing them are
// reproducible from test to test.
class Statements : public orv::test::OrvTest {
protected:
    void SetUp() override
    {
        // The base set-up runs first, so that the values set below are not reset by it.
        OrvTest::SetUp();
        // The rotate record prints these offsets rounded to single precision. 0.1 shows as
        // 0.1000000015 and 1/3 as 0.3333333433, while -2.5 is exact and shows as -2.5000000000.
        host::offsetx = 0.1;
        host::offsety = -2.5;
        host::offsetz = 1.0 / 3.0;
        // The rotate record checked below prints its angles from the call's own arguments (10, 20,
        // 30), not from these values.
        host::psi = 90.0;
        host::phi = 0.1;
        host::theta = -45.0;
    }
};

// For every row, the acquisition build's log must equal the host call text, with the arguments in
// the host's order and in its number format.
TEST_F(Statements, AcquisitionBuildCallsTheHostStatementWithItsArgumentsInOrder)
{
    // The scope sets the build for the whole loop.
    BuildScope scope(Build::Acquisition);
    for (const Case& c : cases()) EXPECT_EQ(issue(c), c.acquisition) << c.name;
}

// Every row must give exactly its timing text, one ZEVtimer or list-call line, or nothing at all
// for grad_advance.
TEST_F(Statements, TimingBuildReportsOneTimingRecordPerStatement)
{
    BuildScope scope(Build::Timing);
    for (const Case& c : cases()) EXPECT_EQ(issue(c), c.timing) << c.name;
}

// The ZEVprint texts of all rows that print a record are concatenated and compared with one golden
// file. The other rows are checked against their list-call text, or against no entry.
TEST_F(Statements, DisplayBuildPrintsTheRecordsByteForByte)
{
    BuildScope scope(Build::Display);
    std::string records;
    for (const Case& c : cases()) {
        std::vector<host::LogEntry> entries;
        const std::string text = issue(c, &entries);
        // A null displayCall means the statement prints exactly one record through ZEVprint.
        if (!c.displayCall) {
            ASSERT_EQ(entries.size(), 1u) << c.name;
            // The call name shows that the entry is a record and not a host statement or a list
            // call.
            EXPECT_EQ(entries[0].call, "ZEVprint") << c.name;
            // The duration is handed over unrounded.
            EXPECT_EQ(entries[0].duration, c.duration) << c.name;
            // The records are kept in row order, so moving a row changes the golden text.
            records += entries[0].text;
        } else if (std::strcmp(c.displayCall, "same as timing") == 0) {
            // The list statements make the same display-side call in the display and timing
            // builds.
            EXPECT_EQ(text, c.timing) << c.name;
        } else {
            // Only grad_advance has "" here, so its display build must leave the log empty.
            EXPECT_EQ(text, c.displayCall) << c.name;
        }
    }
    // Compared byte for byte, so any change in a template's spacing or number format shows up
    // here.
    orv::test::expectGolden(ORV_GOLDEN_DIR "/display_records.txt", records);
}

// A statement whose display record carries a duration takes time of the played stream, so the
// host's description of the statements (host/waits.h) must name its waits and its length; xgate's
// duration counts gate events, not time.
TEST_F(Statements, EveryStatementWhoseRecordLastsIsDescribed)
{
    // Rows with a zero duration are skipped. That includes S_getarray_record, whose empty
    // acquisition text would otherwise give an empty call name.
    for (const Case& c : cases()) {
        if (c.duration == 0.0) continue;
        const std::string acquisition = c.acquisition;
        // The host call name is the acquisition text up to its '('. For example, "delay(4e-06)"
        // gives "delay".
        const std::string call = acquisition.substr(0, acquisition.find('('));
        if (call == "xgate") continue;
        // The host must have a timed description for every call that lasts, so that its waits and
        // length can be read from its arguments.
        EXPECT_NE(host::timedStatement(call), nullptr) << c.name << ": " << call;
    }
}

// The statement a row issues: the first word of its name.
std::string statementOf(const Case& c)
{
    // The first word of the row's name. A name with no space is returned whole, because find gives
    // npos and substr then keeps everything.
    const std::string name = c.name;
    return name.substr(0, name.find(' '));
}

// The rows above are the only test of a statement's acquisition call, display record and timing
// record: every statement the host describes (host/waits.h) has one, and a row issues a
// statement the host describes, the one its acquisition build calls.
TEST_F(Statements, EveryDescribedStatementHasARowAndEveryRowADescribedStatement)
{
    // Collects the statements the rows issue, so that the reverse direction can be checked after
    // the loop.
    std::set<std::string> issued;
    for (const Case& c : cases()) {
        const std::string statement = statementOf(c);
        issued.insert(statement);
        // A row whose statement the host does not describe fails here and is named by its row.
        EXPECT_NE(host::describedStatement(statement), nullptr)
            << c.name << ": host/waits.h describes no statement " << statement;
        const std::string acquisition = c.acquisition;
        // A row with an empty acquisition text logs no host call in that build, so only its
        // description is checked.
        if (acquisition.empty()) continue;
        // The row's first word must be the very call its acquisition build makes. A row whose name
        // disagrees with what it issues is caught here.
        EXPECT_EQ(acquisition.substr(0, acquisition.find('(')), statement) << c.name;
    }
    // The set holds each name once, so a count of 1 only proves that some row issues the described
    // statement.
    for (const host::Statement& s : host::describedStatements)
        EXPECT_EQ(issued.count(std::string(s.name)), 1u) << "no row of cases() issues " << s.name;
}

// The display record's real values are printed at single precision, while the durations handed
// over with the record and the resto value keep their double values.
TEST_F(Statements, ValueRuleRoundsRealsToSinglePrecisionButNotDurationsOrResto)
{
    BuildScope scope(Build::Display);
    orv::delay(4e-6, "10 delay  1 0 1 4e-6 %.10f \n");
    orv::delay(0.1, "10 delay  1 0 1 te_delay1/2 %.10f \n");
    // Returns the display build's frequency for the record. It is checked against the rounding
    // formula after the log checks.
    const double freq = orv::gen_poffset(
        0.1, 2.0, 1, 0.1, "44 poffset  1 0 3 pro %.10f epiro_grad.roamp %.10f  resto %.10f\n");
    const auto& log = host::callLog();
    // Two delays and one poffset give exactly three entries, one record each.
    ASSERT_EQ(log.size(), 3u);
    // 4e-6 rounded to single precision differs from 4e-6 only beyond the tenth decimal, so the
    // text still reads 0.0000040000.
    EXPECT_EQ(log[0].text, "10 delay  1 0 1 4e-6 0.0000040000 \n");
    EXPECT_EQ(log[0].duration, 4e-6);
    // 0.1 as a float is about 0.100000001490116, which prints as 0.1000000015. The duration handed
    // over with the same record stays exactly 0.1.
    EXPECT_EQ(log[1].text, "10 delay  1 0 1 te_delay1/2 0.1000000015 \n");
    EXPECT_EQ(log[1].duration, 0.1);
    // The position and gradient are rounded; resto keeps its double value.
    EXPECT_EQ(
        log[2].text,
        "44 poffset  1 0 3 pro 0.1000000015 epiro_grad.roamp 2.0000000000  resto 0.1000000000\n");
    // Values beyond single precision's range cannot be rounded into it and stay as they are.
    EXPECT_EQ(orv::singlePrecision(1e300), 1e300);
    // -1e39 lies below the float range (about -3.4e38), so it is returned as given rather than
    // rounded.
    EXPECT_EQ(orv::singlePrecision(-1e39), -1e39);
    // The display build's frequency is the integer the display sink returned for the record.
    EXPECT_EQ(freq, std::nearbyint(host::nuc_gamma() * static_cast<double>(0.1f) * 2.0));
}

// A pulse's gates print rounded to single precision in the ordinary form and unrounded in the
// exact-gates form, with the same template and arguments.
TEST_F(Statements, TaggingSubPulseShowsItsGatesUnrounded)
{
    BuildScope scope(Build::Display);
    // rof1 0.0123456789 prints rounded as 0.0123456791 and rof2 0.1 as 0.1000000015. The width
    // 1e-4 prints as 0.0001000000 in both forms.
    orv::genRFPulse(1e-4, host::one, 0.0123456789, 0.1, 1,
                    "48 pulse  1 0 1 1 rof1 %.10f rof2 %.10f  1 one %d pw %.10f \n");
    orv::genRFPulseExactGates(1e-4, host::one, 0.0123456789, 0.1, 1,
                              "48 pulse  1 0 1 1 rof1 %.10f rof2 %.10f  1 one %d pw %.10f \n");
    const auto& log = host::callLog();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].text,
              "48 pulse  1 0 1 1 rof1 0.0123456791 rof2 0.1000000015  1 one 51 pw "
              "0.0001000000 \n");
    // The exact-gates record shows the gates as given, and host::one prints as its handle, 51.
    EXPECT_EQ(log[1].text,
              "48 pulse  1 0 1 1 rof1 0.0123456789 rof2 0.1000000000  1 one 51 pw "
              "0.0001000000 \n");
    // The width is handed over unrounded as the record's duration.
    EXPECT_EQ(log[1].duration, 1e-4);
}

// The display and timing builds write zeros into the caller's list. Only the acquisition build
// computes frequencies into it.
TEST_F(Statements, OffsetListsAreNotComputedOutsideTheAcquisitionBuild)
{
    // Sets the gyromagnetic ratio that the computed offsets scale by.
    host::setParameter("nucgamma", 4257.7);
    host::beginElement(1);
    for (Build b : {Build::Display, Build::Timing}) {
        // The list starts at 7, so a 0 afterwards shows that the statement wrote it rather than
        // leaving it as it was.
        double list[3] = {7.0, 7.0, 7.0};
        BuildScope scope(b);
        orv::gen_offsetlist(positions, 0.25, 10.0, list, 3.0, 'c', 1);
        for (double v : list) EXPECT_EQ(v, 0.0);
    }
    BuildScope scope(Build::Acquisition);
    double list[3] = {};
    orv::gen_offsetlist(positions, 0.25, 10.0, list, 3.0, 'c', 1);
    // The third entry is gamma × gradient 0.25 × position 0.5 + offset 10, for example 4257.7 ×
    // 0.125 + 10 = 542.2125.
    EXPECT_DOUBLE_EQ(list[2], host::nuc_gamma() * 0.25 * 0.5 + 10.0);
}

// gen_poffset returns a different frequency in each build: computed, rounded, or none.
TEST_F(Statements, PoffsetPerBuild)
{
    host::setParameter("nucgamma", 4257.7);
    host::beginElement(1);
    // The template shows the gradient label with a leading minus. Only the returned value is
    // checked here, not the printed text.
    static constexpr const char shown[] =
        "44 poffset  1 0 3 pro %.10f -epiro_grad.roamp %.10f  resto %.10f\n";
    {
        BuildScope scope(Build::Acquisition);
        // The acquisition build returns gamma × position × gradient, 4257.7 × 0.5 × -2.0 =
        // -4257.7.
        EXPECT_DOUBLE_EQ(orv::gen_poffset(0.5, -2.0, 1, 0.0, shown), 4257.7 * 0.5 * -2.0);
    }
    {
        BuildScope scope(Build::Display);
        // The display build returns that frequency rounded to the nearest integer: -4257.7 gives
        // -4258.
        EXPECT_EQ(orv::gen_poffset(0.5, -2.0, 1, 0.0, shown), -4258.0);
    }
    {
        BuildScope scope(Build::Timing);
        // The timing build computes no frequency and returns 0.
        EXPECT_EQ(orv::gen_poffset(0.5, -2.0, 1, 0.0, shown), 0.0);
    }
}

// With a loop count of 3 and the wait flag set, the timing record still carries 1 in the count's
// place, followed by the wait flag 1, and then the duration.
TEST_F(Statements, GradientTimingRecordCarriesOneAndTheWaitFlagWhateverTheLoopCount)
{
    BuildScope scope(Build::Timing);
    orv::phase_encode3_oblshapedgradient("crush", "crush", "crush", 0.004, 1.0, 1.0, 1.0, 0.0, 0.0,
                                         0.0, 0, 0, 0, 0.0, 0.0, 0.0, 3, 1, 0,
                                         "31 obl_shapedgradient  12 2 3 x ?%s 1.00 %d  0.00 0 "
                                         "crush_grad.duration %.10f crush_grad.amp %.10f psi "
                                         "%.10f \n31 obl_shapedgradient 12 2 3 y ?%s 1.00 %d  0.00 "
                                         "0 crush_grad.duration %.10f crush_grad.amp "
                                         "%.10f phi %.10f \n31 obl_shapedgradient 12 2 3 z ?%s "
                                         "1.00 %d WAIT %d crush_grad.duration %.10f "
                                         "crush_grad.amp %.10f theta %.10f \n");
    // The three lines of the gradient template still make a single timing record.
    ASSERT_EQ(host::callLog().size(), 1u);
    EXPECT_EQ(host::callLog()[0].text, "ZEVtimer(31, 0, 2, 1, 1, 1, 0, 0, 0.004)");
}

// The sequence's rotation is a statement (a record outside the acquisition build); a module's own
// rotation into a band's frame calls the host, the same call in every build.
TEST_F(Statements, RotationIsAStatementOfTheSequenceAndADirectHostCallOfTheModules)
{
    // Each build's expected form of the sequence's own rotation: a host call, a rotate record with
    // the SetUp offsets rounded to single precision, or a ZEVtimer record.
    const struct {
        Build build;
        const char* statement;
    } rows[] = {
        {Build::Acquisition, "set_rotation_matrix(10, 20, 30)"},
        {Build::Display,
         "120 rotate  1 0 6  psi 10.0000000000 phi 20.0000000000 theta 30.0000000000  offsetx "
         "0.1000000015 "
         "offsety -2.5000000000 offsetz 0.3333333433 \n"},
        {Build::Timing, "ZEVtimer(120, 0, 0, 0)"},
    };
    for (const auto& row : rows) {
        // Cleared on each pass, so the two entries checked below belong to this build alone.
        host::clearLog();
        BuildScope scope(row.build);
        orv::set_rotation_matrix(10.0, 20.0, 30.0);
        // The module's rotation into a band's frame logs a plain set_rotation_matrix call whatever
        // the build.
        orv::rotateInEveryBuild(5.0, 6.0, 7.0);
        const auto& log = host::callLog();
        // Exactly two entries: the statement's form first, then the direct host call.
        ASSERT_EQ(log.size(), 2u);
        EXPECT_EQ(log[0].text, row.statement);
        EXPECT_EQ(log[1].call, "set_rotation_matrix");
        EXPECT_EQ(log[1].text, "set_rotation_matrix(5, 6, 7)");
    }
}

// The shape-list number the sequence plays its list with is what the host handed out: the
// acquisition build's gen_shapelist_init, or the display-side zev_shapelist in the other builds.
TEST_F(Statements, ShapeListNumberComesBackFromTheListCallOfEachBuild)
{
    // The list numbers come back as 1 and then 2 in every build, whichever call hands them out.
    for (Build b : {Build::Acquisition, Build::Display, Build::Timing}) {
        host::beginElement(1);  // numbers are handed out from 1 in every run
        host::clearLog();
        BuildScope scope(b);
        // Six display texts for the list call's fields, as the list rows above pass them.
        const orv::ListTexts<6> texts = {"a", "b", "c", "d", "e", "f"};
        // The first list after beginElement gets 1, and the next one gets 2.
        EXPECT_EQ(orv::gen_shapelist_init("sinc", 0.002, positions, 3.0, 0.3, 'c', 1, 0.7, texts),
                  1);
        EXPECT_EQ(orv::gen_shapelist_init("chirp", 0.01, positions, 3.0, 0.0, 'c', 1, 1.0, texts),
                  2);
        // Each list call makes one log entry. The second entry's call name tells which side handed
        // out the number.
        ASSERT_EQ(host::callLog().size(), 2u);
        EXPECT_EQ(host::callLog()[1].call,
                  b == Build::Acquisition ? "gen_shapelist_init" : "zev_shapelist");
    }
}

// grad_advance makes no entry in the display or timing build.
TEST_F(Statements, GradAdvanceLeavesNoTraceOutsideTheAcquisitionBuild)
{
    for (Build b : {Build::Display, Build::Timing}) {
        BuildScope scope(b);
        orv::grad_advance(4e-6);
    }
    // Checked once, after both builds, so neither build may have logged anything.
    EXPECT_TRUE(host::callLog().empty());
}

// A NaN delay aborts in every build. The message carries the build's name for the statement and
// the label taken from the template ("tep").
TEST_F(Statements, NonFiniteValueEndsTheRunNamingIt)
{
    for (Build b : {Build::Acquisition, Build::Display, Build::Timing}) {
        host::clearLog();
        BuildScope scope(b);
        const std::string message = orv::test::abortMessage(
            [] { orv::delay(std::nan(""), "10 delay  1 0 1 tep %.10f \n"); });
        // buildName adds the build's prefix to the statement name. The display build's refusal
        // further below shows it as "x_genRFShapedPulse".
        EXPECT_NE(message.find(orv::buildName("delay") + " 'tep': the delay is not a finite"),
                  std::string::npos)
            << message;
        // No entry on the statement stream means the refusal came before anything was issued.
        // Message entries are allowed.
        for (const auto& entry : host::callLog()) EXPECT_NE(entry.stream, host::Stream::Statement);
    }
}

// The display templates are checked at compile time: literals, spelt once. Each shows its
// statement's label (the width's on a gradient's first line) apart from every other value's.
#define GRADIENT                                                                               \
    "31 obl_shapedgradient  12 2 3 x ?%s 1.00 %d  0.00 0 Gz_per.duration %.10f 0.0 %.10f psi " \
    "%.10f \n"                                                                                 \
    "31 obl_shapedgradient 12 2 3 y ?%s 1.00 %d  0.00 0 w %.10f 0.0 %.10f phi %.10f \n"        \
    "31 obl_shapedgradient 12 2 3 z ?%s 1.00 %d WAIT %d w %.10f a %.10f theta %.10f \n"
// Its first line shows "Gy_enc.duration", which is the label the second gradient issuer expects in
// its refusals.
#define PHASE_ENCODE                                                                        \
    "36 pe_shaped3gradient  12 3 4 x  ?%s  1.00 1 0.00 0 0.00 0 Gy_enc.duration %.10f 0.0 " \
    "%.10f  0.00 0.0 0.00 0.0 \n"                                                           \
    "36 pe_shaped3gradient 12 3 4 y  ?%s  1.00 1 0.00 0 vsegsign %d w %.10f "               \
    "0.0 %.10f Gysign*Gy_enc.amp %.10f  0.00 0.0 \n"                                        \
    "36 pe_shaped3gradient 12 3 4 z  ?%s  1.00 1 WAIT %d  0.00 0 w %.10f "                  \
    "Gz_enc.amp %.10f  0.00 0.0 0.00 0.0 \n"
// A shaped pulse whose label is "p1_rf.rfDuration". It is shared by its issuer and by the pinned
// message at the end of the negative-wait test.
#define SHAPED \
    "77 shapedpulse  1 1 1 1 rof1 %.10f rof2 %.10f  1  ?%s v1 %d p1_rf.rfDuration %.10f \n"

// A pulse with an offset whose label is "ws_rf.rfDuration".
#define OFFSET                                                               \
    "136 shapedpulseoffset  1 1 1 2 rof1 %.10f rof2 %.10f  %d  ?%s zero %d " \
    "ws_rf.rfDuration %.10f ws_delta %.10f \n"

// How this test issues each statement that waits, from its numbers in the host's argument order
// (shape names, handles and texts fixed): at least one row for every statement the host's
// description names (host/waits.h), so a new timed statement fails here until it has one. The
// numbers given play without a refusal. `label` is what a refusal names the statement by: the
// text its template shows before its time, its width or its dwell ("" where it shows none).
using Numbers = std::vector<double>;
// One way to issue a statement that waits. The row pairs the host's name for the statement with
// the label its refusal must show, and gives the arguments in the host's order.
struct Issuer {
    const char* statement;
    const char* label;
    // Indexed by the host description's argument numbers. Slots that take a name or a handle hold
    // a placeholder the issuer never reads, such as the 0 for genRFShapedPulse's shape name.
    Numbers numbers;
    // Reads only the numeric slots it passes on. Names, handles and templates stay fixed inside
    // the lambda.
    std::function<void(const Numbers&)> issue;
};

const std::vector<Issuer>& issuers()
{
    using N = const Numbers&;
    // Built once, as a function-local static. Several rows may share a statement when they show
    // different labels, such as the three delays and the two gradients.
    static const std::vector<Issuer> rows = {
        {"delay",
         "teFill",
         {1e-3},
         [](N a) { orv::delay(a[0], "10 delay  1 0 1 teFill %.10f \n"); }},
        {"delay",
         "te_delay1/2",
         {1e-3},
         [](N a) { orv::delay(a[0], "10 delay  1 0 1 te_delay1/2 %.10f \n"); }},
        // A template that shows the value without a label: the statement is named alone.
        {"delay", "", {1e-3}, [](N a) { orv::delay(a[0], "10 delay  1 0 1 %.10f \n"); }},
        {"startacq", "alfa", {2e-6}, [](N a) { orv::startacq(a[0]); }},
        {"sample",
         "aqtm-at",
         {1e-3},
         [](N a) { orv::sample(a[0], "158 sample  1 0 1 aqtm-at %.10f \n"); }},
        {"acquire", "1/sw", {64, 1e-5}, [](N a) { orv::acquire(a[0], a[1]); }},
        {"genRFPulse",
         "pw",
         {1e-3, host::v1, rof1, rof2, 1},
         [](N a) {
             // Reads width a[0] and gates a[2] and a[3]. The handle in slot 1 stays host::v1, as
             // its number in the list says.
             orv::genRFPulse(a[0], host::v1, a[2], a[3], 1,
                             "48 pulse  1 0 1 r %.10f r %.10f p %d pw %.10f \n");
         }},
        {"genRFShapedPulse",
         "p1_rf.rfDuration",
         {1e-3, 0, host::v1, rof1, rof2, 0, 0, 1},
         [](N a) {
             // Slots 1 and 2 hold the shape name and the handle, so the width is a[0] and the four
             // gate and offset times are a[3] to a[6].
             orv::genRFShapedPulse(a[0], "p", host::v1, a[3], a[4], a[5], a[6], 1, SHAPED);
         }},
        {"gen_shapedpulseoffset",
         "ws_rf.rfDuration",
         {0, 1e-3, host::zero, rof1, rof2, -123.4, 1},
         [](N a) {
             // The shape name comes first in the host's order, so the width is a[1].
             orv::gen_shapedpulseoffset("gauss", a[1], host::zero, a[3], a[4], a[5], 1, OFFSET);
         }},
        {"gen_shapedpulselist",
         "sat_grad.rfDuration",
         {2, 1e-3, host::v2, rof1, rof2, 'c', vnseg_ctr, 1},
         [](N a) {
             // The width is a[1] and the gates are a[3] and a[4]. The list number, handles and
             // display texts stay fixed.
             orv::gen_shapedpulselist(
                 2, a[1], host::v2, a[3], a[4], 'c', vnseg_ctr, 1,
                 {"s", "sat_grad.rfDuration", "v2", "rof1", "rof2", "'c'", "vnseg_ctr"});
         }},
        {"phase_encode3_oblshapedgradient",
         "Gz_per.duration",
         {0, 0, 0, 1e-3, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 0},
         [](N a) {
             // Forwards the times and amplitudes a[3] to a[9] and a[13] to a[15], with the loop
             // count fixed at 1. a[17] becomes the wait flag, 1 in its list, so the gradient
             // waits.
             orv::phase_encode3_oblshapedgradient("g", "g", "g", a[3], a[4], a[5], a[6], a[7], a[8],
                                                  a[9], 0, 0, 0, a[13], a[14], a[15], 1,
                                                  static_cast<int>(a[17]), 0, GRADIENT);
         }},
        {"phase_encode3_oblshapedgradient",
         "Gy_enc.duration",
         {0, 0, 0, 1e-3, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 0},
         [](N a) {
             // Identical to the previous issuer except for its template, so that the refusals show
             // the other label.
             orv::phase_encode3_oblshapedgradient("g", "g", "g", a[3], a[4], a[5], a[6], a[7], a[8],
                                                  a[9], 0, 0, 0, a[13], a[14], a[15], 1,
                                                  static_cast<int>(a[17]), 0, PHASE_ENCODE);
         }},
    };
    return rows;
}

// What a refused wait ends the run with ("(no abort)" when it went on).
std::string refusal(const Issuer& issuer, const Numbers& numbers)
{
    // Returns the message the run ended with, or "(no abort)" when the call went on.
    return orv::test::abortMessage([&] { issuer.issue(numbers); });
}

// A wait below zero beyond rounding, or not a finite number, ends the run naming the statement,
// its label and the time, in every build, before anything is issued; 1e-9 s of rounding below
// zero passes, and a gradient that does not wait and grad_advance are no waits. Every wait of
// every statement the host's description names is tried.
TEST_F(Statements, NegativeWaitsEndTheRunNamingThem)
{
    // Every build is tried, because the refusal must happen before any build issues anything.
    for (Build b : {Build::Acquisition, Build::Display, Build::Timing}) {
        BuildScope scope(b);
        for (const host::Statement& timed : host::describedStatements) {
            // Statements that take no time have no waits to refuse and are skipped.
            if (!host::takesTime(timed)) continue;
            const std::string statement(timed.name);
            int rows = 0;
            for (const Issuer& issuer : issuers()) {
                // Compares the text of the row's C string with the host's name.
                if (issuer.statement != statement) continue;
                ++rows;
                const std::string label = issuer.label;
                // The place a message names: the build's name for the statement, the quoted label
                // when the template shows one, and then ": ". For example: "delay 'teFill': ".
                const std::string place = orv::buildName(statement.c_str()) +
                                          (label.empty() ? "" : " '" + label + "'") + ": ";
                // Each row's own numbers must play without a refusal, or the failures below would
                // prove nothing.
                EXPECT_EQ(refusal(issuer, issuer.numbers), "(no abort)") << statement;
                for (const host::Wait& w : timed.waits) {
                    // A wait that is not read from one of the arguments has no slot to make
                    // negative.
                    if (w.argument < 0) continue;
                    SCOPED_TRACE(statement + " " + label + " " + w.what);
                    Numbers numbers = issuer.numbers;
                    // at() throws if the issuer lists fewer numbers than the wait's argument
                    // number, so a short row cannot go unnoticed.
                    double& value = numbers.at(static_cast<std::size_t>(w.argument));
                    // -1e-6 is well beyond the 1e-9 s allowed for rounding.
                    value = -1e-6;
                    host::clearLog();
                    EXPECT_EQ(refusal(issuer, numbers),
                              "ERROR: " + place + w.what + " is a negative time (-1e-06 s)\n");
                    // The refused call issued nothing on the statement stream.
                    for (const auto& entry : host::callLog())
                        EXPECT_NE(entry.stream, host::Stream::Statement);
                    // A non-finite time gets its own message, naming the value as printed: -inf.
                    value = -std::numeric_limits<double>::infinity();
                    EXPECT_EQ(refusal(issuer, numbers),
                              "ERROR: " + place + w.what + " is not a finite number (-inf)\n");
                    // 1e-9 s below zero counts as rounding and passes.
                    value = -1e-9;  // rounding passes
                    EXPECT_EQ(refusal(issuer, numbers), "(no abort)");
                    // A statement that waits only when an argument says so: not then.
                    if (timed.onlyIf < 0) continue;
                    // `value` still refers into `numbers`, because at() never resizes the vector.
                    // It is set back to the refused -1e-6, and the enabling argument is then
                    // cleared.
                    value = -1e-6;
                    numbers.at(static_cast<std::size_t>(timed.onlyIf)) = 0;
                    EXPECT_EQ(refusal(issuer, numbers), "(no abort)");
                }
            }
            // A timed statement with no issuer fails here, so a new timed statement needs a row
            // before this test passes.
            EXPECT_GE(rows, 1) << "no row issues " << statement;
        }
        host::clearLog();
        // grad_advance is no wait, so a negative advance is issued without a refusal in every
        // build.
        orv::grad_advance(-8e-6);
    }
    // The texts, pinned.
    EXPECT_EQ(orv::test::abortMessage(
                  [] { orv::delay(-0.009068, "10 delay  1 0 1 te_delay1/2 %.10f \n"); }),
              "ERROR: delay 'te_delay1/2': the delay is a negative time (-0.009068 s)\n");
    // A template with no label before its value gives the bare statement name: "delay: ".
    EXPECT_EQ(orv::test::abortMessage([] { orv::delay(-1e-6, "10 delay  1 0 1 %.10f \n"); }),
              "ERROR: delay: the delay is a negative time (-1e-06 s)\n");
    // Display build: buildName prefixes the statement, as the pinned text shows.
    BuildScope display(Build::Display);
    EXPECT_EQ(orv::test::abortMessage([] {
                  // The seventh argument, -1e-6, is the second gate time. It is refused with the
                  // template's label.
                  orv::genRFShapedPulse(1e-3, "p", host::v1, rof1, rof2, 0.0, -1e-6, 1, SHAPED);
              }),
              "ERROR: x_genRFShapedPulse 'p1_rf.rfDuration': the second gate time is a negative "
              "time (-1e-06 s)\n");
}
#undef GRADIENT
#undef PHASE_ENCODE
#undef SHAPED
#undef OFFSET

// How long the statements one row issues last, from the acquisition build's calls as the host's
// description of their waits reads them (host/waits.h).
double lastingOf(const Case& c)
{
    // Entries are collected rather than text, because the parsed arguments are needed.
    std::vector<host::LogEntry> entries;
    {
        // The length is always read from the acquisition build's host calls, whichever build the
        // caller is in. The scope restores the caller's build at the end of the block.
        BuildScope scope(Build::Acquisition);
        issue(c, &entries);
    }
    double lasts = 0;
    for (const host::LogEntry& e : entries) {
        // Calls the host does not describe as timed add nothing.
        const host::Statement* timed = host::timedStatement(e.call);
        if (!timed) continue;
        // The host computes the length from its description of the waits. Each argument it asks
        // for is parsed from the log's text with stod.
        lasts += host::duration(
            *timed, [&e](int i) { return std::stod(e.args.at(static_cast<std::size_t>(i))); });
    }
    // Summed over every call the row made. A row that makes no timed call lasts 0.
    return lasts;
}

// A counting pass issues nothing in any build (no statement, record, list call or rotation) and
// counts every statement for as long as it plays; one whose played time the host's run decides,
// as the host's description of it says (host/waits.h), ends the run, naming it and the issuer,
// and issues nothing either.
TEST_F(Statements, CountingPassIssuesNothingAndCountsWhatEachStatementPlays)
{
    for (const Case& c : cases()) {
        // A statement whose time the host's run decides cannot be counted. Its expected length is
        // never computed, and it must be refused instead.
        const bool uncountable = host::describedStatement(statementOf(c))->runDecidesTime;
        const double lasts = uncountable ? 0.0 : lastingOf(c);
        for (Build b : {Build::Acquisition, Build::Display, Build::Timing}) {
            BuildScope scope(b);
            host::clearLog();
            // A sentinel that playedTime overwrites when it returns. It is only checked in the
            // countable case.
            double played = -1;
            const std::string message = orv::test::abortMessage([&] {
                played = orv::playedTime("tag_it", [&] {
                    // Inside the pass the statement sees a counting state, which is what makes it
                    // issue nothing.
                    EXPECT_TRUE(orv::counting());
                    c.issue();
                });
            });
            // The counting state is over after the pass, including after a refusal has ended it.
            EXPECT_FALSE(orv::counting());
            if (uncountable) {
                EXPECT_EQ(message, "ERROR: playedTime(tag_it): " + std::string(orv::buildPrefix()) +
                                       statementOf(c) +
                                       " plays for as long as the host's run decides (a real-time "
                                       "loop, a branch, a wait for outside events), which a count "
                                       "of the issued statements cannot tell; a module whose "
                                       "issuer plays it reports its time by a formula (as irTime "
                                       "does)\n")
                    << c.name;
                // The refusal's message is the one entry of the log.
                ASSERT_EQ(host::callLog().size(), 1u) << c.name;
                // The only entry is the message, so the refused statement issued nothing.
                EXPECT_EQ(host::callLog()[0].stream, host::Stream::Message) << c.name;
            } else {
                EXPECT_EQ(message, "(no abort)") << c.name;
                EXPECT_TRUE(host::callLog().empty()) << c.name;
                // Exact equality with the acquisition build's sum, in all three builds, so a
                // counted length does not depend on the build.
                EXPECT_EQ(played, lasts) << c.name;
            }
        }
    }
    EXPECT_FALSE(orv::counting());
    // The module's own rotation neither.
    {
        // A pass opened directly. It counts whatever is issued until the end of its block.
        const orv::CountingPass pass("issuer");
        orv::rotateInEveryBuild(5.0, 6.0, 7.0);
    }
    // The rotation under a pass left no entry either.
    EXPECT_TRUE(host::callLog().empty());
}

// The issuers a count of their statements would misreport: a loop of eight 1 ms delays counts 1
// ms, a branch of 1 ms and 5 ms arms counts 6 ms. Each refusal names the statement and the issuer.
TEST_F(Statements, PlayedTimeRefusesALoopAndABranchByName)
{
    // v1 is set to 8 and the loop runs a single 1 ms delay. Counted, that would give 1 ms for 8 ms
    // of play.
    const auto loopOfEight = [] {
        // F_initval comes before the loop and is counted without a refusal, so the refusal below
        // names loop, the first uncountable statement.
        orv::F_initval(8, host::v1, "74 F_initval  0 1 1 v1 %d 8 %.10f \n");
        orv::loop(host::v1, host::v2, "81 loop  1 2 0 v1 %d v2 %d \n");
        orv::delay(1e-3, "10 delay  1 0 1 1e-3 %.10f \n");
        orv::endloop(host::v2, "16 endloop  1 1 0 v2 %d \n");
    };
    // Either arm runs, so 1 ms or 5 ms, while a count would add both to give 6 ms.
    const auto branch = [] {
        orv::ifzero(host::v1, "23 ifzero  0 1 0 v1 %d \n");
        orv::delay(1e-3, "10 delay  1 0 1 1e-3 %.10f \n");
        orv::elsenz(host::v1, "13 elsenz  0 1 0 v1 %d \n");
        orv::delay(5e-3, "10 delay  1 0 1 5e-3 %.10f \n");
        orv::endif(host::v1, "15 endif  0 1 0 v1 %d \n");
    };
    const char* tail =
        " plays for as long as the host's run decides (a real-time loop, a branch, a wait for "
        "outside events), which a count of the issued statements cannot tell; a module whose "
        "issuer plays it reports its time by a formula (as irTime does)\n";
    // The message names the issuer's tag given to playedTime, and then the statement.
    EXPECT_EQ(orv::test::abortMessage([&] { orv::playedTime("eight_delays", loopOfEight); }),
              std::string("ERROR: playedTime(eight_delays): loop") + tail);
    // The first uncountable statement of the branch is ifzero.
    EXPECT_EQ(orv::test::abortMessage([&] { orv::playedTime("either_arm", branch); }),
              std::string("ERROR: playedTime(either_arm): ifzero") + tail);
    // Issued, the same statements play as they are.
    host::clearLog();
    loopOfEight();
    branch();
    // Issued outside a pass, the statements all reach the host: four from the loop and five from
    // the branch, nine in all.
    EXPECT_EQ(host::statements().size(), 9u);
}

// After a pass the host and the caller are as they were: the next shape list has the number it
// would have had, a frequency list is left as it was, a frequency offset reads 0. A pass opened
// within another counts for itself alone, and one that a refusal leaves is closed.
TEST_F(Statements, CountingPassLeavesTheHostAsItWas)
{
    const orv::ListTexts<6> texts = {"a", "b", "c", "d", "e", "f"};
    for (Build b : {Build::Acquisition, Build::Display, Build::Timing}) {
        BuildScope scope(b);
        // List numbering restarts at 1, so the numbers below are exact.
        host::beginElement(1);
        EXPECT_EQ(orv::gen_shapelist_init("sinc", 0.002, positions, 3.0, 0.3, 'c', 1, 0.7, texts),
                  1);
        {
            const orv::CountingPass pass("issuer");
            EXPECT_EQ(
                orv::gen_shapelist_init("sinc", 0.002, positions, 3.0, 0.3, 'c', 1, 0.7, texts), 0);
            double list[3] = {7.0, 7.0, 7.0};
            orv::gen_offsetlist(positions, 0.25, 10.0, list, 3.0, 'c', 1);
            orv::gen_offsetglist(positions, gradients, 10.0, list, 3.0, 'c', 1);
            // Inside a pass the list is left at 7. Outside a pass, the display and timing builds
            // write zeros into it.
            for (double v : list) EXPECT_EQ(v, 7.0);
            // Inside a pass the frequency offset is 0 in every build.
            EXPECT_EQ(orv::gen_poffset(0.5, -2.0, 1, 0.0,
                                       "44 poffset  1 0 3 pro %.10f g %.10f  resto %.10f\n"),
                      0.0);
        }
        // 2, the number it would have had if no pass had run between the two calls.
        EXPECT_EQ(orv::gen_shapelist_init("sinc", 0.002, positions, 3.0, 0.3, 'c', 1, 0.7, texts),
                  2);
    }
    host::clearLog();
    {
        const orv::CountingPass outer("outer");
        orv::delay(1e-3, "10 delay  1 0 1 t %.10f \n");
        {
            const orv::CountingPass inner("inner");
            orv::delay(2e-3, "10 delay  1 0 1 t %.10f \n");
            // The inner pass counts only what was issued while it was open: 2 ms.
            EXPECT_EQ(inner.played(), 2e-3);
        }
        orv::delay(4e-3, "10 delay  1 0 1 t %.10f \n");
        // The outer pass counts 1 ms + 4 ms = 5 ms. The 2 ms counted by the inner pass is not
        // added to it.
        EXPECT_EQ(outer.played(), 1e-3 + 4e-3);
    }
    // Neither pass issued anything to the host.
    EXPECT_TRUE(host::callLog().empty());
    // The pass's destructor runs as the refusal leaves its block, which closes it.
    EXPECT_EQ(orv::test::abortMessage([] {
                  const orv::CountingPass pass("issuer");
                  orv::delay(-1e-6, "10 delay  1 0 1 t %.10f \n");
              }),
              "ERROR: delay 't': the delay is a negative time (-1e-06 s)\n");
    // No pass stays open after the refusal.
    EXPECT_FALSE(orv::counting());
    orv::delay(1e-3, "10 delay  1 0 1 t %.10f \n");
    // Outside a pass the delay is issued again, as the acquisition-style host call.
    EXPECT_EQ(host::callLog().back().text, "delay(0.001)");
}

TEST_F(Statements, EmptyAndNullShapeNamesPrintTheQuestionMarkAlone)
{
    BuildScope scope(Build::Display);
    // A null shape name. The "?" that the template puts before %s is printed with nothing after
    // it.
    orv::genRFShapedPulse(
        0.001, nullptr, host::v1, rof1, rof2, 0.0, 0.0, 1,
        "77 shapedpulse  1 1 1 1 rof1 %.10f rof2 %.10f  1  ?%s v1 %d p1_rf.rfDuration %.10f \n");
    // One record, with the gates and width printed at single precision, and the handle v1 as 1.
    ASSERT_EQ(host::callLog().size(), 1u);
    EXPECT_EQ(
        host::callLog()[0].text,
        "77 shapedpulse  1 1 1 1 rof1 0.0000100000 rof2 0.0000200000  1  ? v1 1 p1_rf.rfDuration "
        "0.0010000000 \n");
}

}  // namespace
