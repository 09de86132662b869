// The third stage of a run: the library's error check, the phase tables, the write-back of the
// design, and the statement stream: the once-only statements (the preparation modules among
// them),
// then the segment loop, the slice loop inside it, and in each slice the excitation, the two
// chirps under their encoding gradients, the rephaser or the diffusion lobes, the readout
// prephaser and the echo-planar acquisition as a loop over echo pairs.
#include <cmath>

#include "base/error.h"
#include "base/gate.h"
#include "base/params.h"
#include "base/state.h"
#include "base/statements.h"
#include "host/host.h"
#include "modules/epi.h"
#include "modules/globals.h"
#include "modules/mtc.h"
#include "modules/prep_support.h"
#include "modules/watersup.h"
#include "sequence/sequence.h"

namespace orv {

namespace {

// The sequence's real-time variables.
constexpr int vpe = host::v21;         // echo pairs, epi_grad.etl / 2
constexpr int vpe_ctr = host::v22;     // counter of the echo-pair loop
constexpr int vms_slices = host::v25;  // count of the slice loop
constexpr int vms_ctr = host::v26;     // counter of the slice loop, index into the excitation list
constexpr int vnseg = host::v27;       // segments
constexpr int vnseg_ctr = host::v28;   // counter of the segment loop, index into the chirp lists
constexpr int vsegsign = host::v29;    // +1 on even segments, -1 on odd ones

// Phase tables, in units of 90 degrees: excitation, both chirps, receiver.
constexpr int ph90[8] = {0, 2, 1, 3, 0, 2, 1, 3};
constexpr int ph180[8] = {0, 0, 0, 0, 2, 2, 2, 2};
constexpr int phoph[8] = {0, 2, 1, 3, 0, 2, 1, 3};

void writeBack(const SequenceRun& run)
{
    putResult("tr= ", host::tr);
    putResult("te= ", host::te);
    putResult("aqtm= ", host::at);
    putResult("fract_ky= ", 0.5 * host::nv);
    putResult("etl= ", host::nv);
    host::putCmd("ky_order= 'l'");
    putResult("BW= ", run.BW);
    putResult("BWy= ", run.BWy);
    putResult("BWz= ", run.BWz);
    putResult("Ta= ", run.Ta);
    putResult("Gzenc= ", run.Gzenc);
    putResult("Gyenc= ", run.Gyenc);
    putResult("Gro= ", epiro_grad.roamp);
    putResult("tror=", ror_grad.duration);
    putResult("trortramp=", ror_grad.tramp);
    putResult("gror=", ror_grad.amp);
    putResult("te_delay1= ", run.te_delay1);
    putResult("te_delay2= ", run.te_delay2);
    putResult("tpertramp= ", Gz_per.tramp);
    putResult("tper= ", Gz_per.duration);
    putResult("Gzper= ", Gz_per.amp);
}

// Before the stream: the error state (the preparation modules were built before the TR check,
// so it holds their errors too), the tables, the write-back.
void prepare(const SequenceRun& run)
{
    orv_error_check(orverror);
    requireDelays(run);
    // The intervals' demand follows from the records, the orientation and the limits alone: an
    // element whose blocks keep their records (nothing they are computed from has changed, the
    // angles and gmax among it) plays what the element that computed them held.
    if (blocksComputeThisElement()) requireWithinPhysicalAxes(run);
    host::settable(host::t1, 8, ph90);
    host::settable(host::t2, 8, ph180);
    host::settable(host::t3, 8, phoph);
    getelem(host::t1, host::ct, host::v1, "18 getelem  0 3 0 t1 %d ct %d v1 %d \n");
    getelem(host::t2, host::ct, host::v2, "18 getelem  0 3 0 t2 %d ct %d v2 %d \n");
    getelem(host::t3, host::ct, host::oph, "18 getelem  0 3 0 t3 %d ct %d oph %d \n");
    writeBack(run);
}

// A gradient statement of one shape on all three axes, without steps.
void lobe(const std::string& name, double duration, double x, double y, double z, int wait,
          GradientRecord shown)
{
    const char* s = name.c_str();
    phase_encode3_oblshapedgradient(s, s, s, duration, x, y, z, 0.0, 0.0, 0.0, 0, 0, 0, 0.0, 0.0,
                                    0.0, 1, wait, 0, shown);
}

// One chirp: its y and z encoding gradient (the y step signed by the segment), the pulse from
// its shape list at the segment's offset, and the delays around it.
void chirp(const SequenceRun& run, double yStep, double yLimit, int shapeList, const char* listText,
           GradientRecord shown)
{
    phase_encode3_oblshapedgradient("", Gy_enc.name.c_str(), Gz_enc.name.c_str(), Gy_enc.duration,
                                    0.0, 0.0, Gz_enc.amp, 0.0, yStep, 0.0, 0, vsegsign, 0, 0.0,
                                    yLimit, 0.0, 1, 0, 0, shown);
    delay(Gy_enc.rfDelayFront, "10 delay  1 0 1 Gy_enc.rfDelayFront %.10f \n");
    gen_shapedpulselist(shapeList, run.chirp.pw, host::v2, host::rof1, host::rof2, 'c', vnseg_ctr,
                        host::OBSch,
                        {listText, "jHAXOchirp180.pw", "v2", "rof1", "rof2", "'c'", "vnseg_ctr"});
    delay(Gy_enc.rfDelayBack, "10 delay  1 0 1 Gy_enc.rfDelayBack %.10f \n");
}

// The rephaser, or the two diffusion lobes with the gap between them.
void betweenChirps(const SequenceRun& run)
{
    if (!run.diffusion) {
        lobe(Gz_per.name, Gz_per.duration, 0.0, 0.0, Gz_per.amp, 1,
             "31 obl_shapedgradient  12 2 3 x ?%s 1.00 %d  0.00 0 Gz_per.duration %.10f 0.0 %.10f "
             "psi %.10f \n"
             "31 obl_shapedgradient 12 2 3 y ?%s 1.00 %d  0.00 0 Gz_per.duration %.10f 0.0 %.10f "
             "phi %.10f \n"
             "31 obl_shapedgradient 12 2 3 z ?%s 1.00 %d WAIT %d Gz_per.duration %.10f "
             "Gz_per.amp %.10f theta %.10f \n");
        return;
    }
    const char* d = diff_grad.name.c_str();
    const double amp = diff_grad.amp;
    phase_encode3_oblshapedgradient(
        d, d, Gzdiff1.name.c_str(), diff_grad.duration, dro * amp, dpe * amp, run.Gzd1, 0.0, 0.0,
        0.0, 0, 0, 0, 0.0, 0.0, 0.0, 1, 1, 0,
        "31 obl_shaped3gradient  12 2 3 x ?%s 1.00 %d  0.00 0 diff_grad.duration %.10f "
        "diff_grad.amp*dro %.10f psi %.10f \n"
        "31 obl_shaped3gradient 12 2 3 y ?%s 1.00 %d  0.00 0 diff_grad.duration %.10f "
        "diff_grad.amp*dpe %.10f phi %.10f \n"
        "31 obl_shaped3gradient 12 2 3 z ?%s 1.00 %d WAIT %d diff_grad.duration %.10f Gzd1 %.10f "
        "theta %.10f \n");
    delay(host::tDELTA - host::tdelta, "10 delay  1 0 1 tDELTA-tdelta %.10f \n");
    phase_encode3_oblshapedgradient(
        d, d, Gzdiff2.name.c_str(), diff_grad.duration, -dro * amp, -dpe * amp, run.Gzd2, 0.0, 0.0,
        0.0, 0, 0, 0, 0.0, 0.0, 0.0, 1, 1, 0,
        "31 obl_shaped3gradient  12 2 3 x ?%s 1.00 %d  0.00 0 diff_grad.duration %.10f "
        "-diff_grad.amp*dro %.10f psi %.10f \n"
        "31 obl_shaped3gradient 12 2 3 y ?%s 1.00 %d  0.00 0 diff_grad.duration %.10f "
        "-diff_grad.amp*dpe %.10f phi %.10f \n"
        "31 obl_shaped3gradient 12 2 3 z ?%s 1.00 %d WAIT %d diff_grad.duration %.10f Gzd2 %.10f "
        "theta %.10f \n");
}

// One echo of a pair: the readout offset of its lobe's sign, then the acquisition window
// centred on the lobe, and the closing wait that makes the echo last its lobe. The display
// build's offset stands for the frequency; the timing build computes none and leaves roff as
// it is.
void echo(const EchoDelays& e, double rofreq)
{
    if (currentBuild() != Build::Timing) host::roff = -rofreq;
    if (e.rampSampled)
        delay(e.lead, "10 delay  1 0 1 (epi_grad.duration/epi_grad.etl-np/2/sw)/2-alfa %.10f \n");
    else
        delay(e.lead, "10 delay  1 0 1 epi_grad.skip-alfa %.10f \n");
    startacq(host::alfa);
    acquire(host::np, 1 / host::sw);
    delay(e.dwellRest, "10 delay  1 0 1 (epi_grad.dwell[(int)(np/2-1)]-1/sw) %.10f \n");
    if (e.sample > 0) sample(e.sample, "158 sample  1 0 1 aqtm-at %.10f \n");
    endacq();
    if (e.rampSampled)
        delay(e.closing,
              "10 delay  1 0 1 (epi_grad.duration/epi_grad.etl-np/2/sw)/2"
              "-(epi_grad.dwell[(int)(np/2-1)]-1/sw+aqtm-at) %.10f \n");
    else if (e.rasterExcess != 0)
        delay(e.closing,
              "10 delay  1 0 1 epi_grad.skip-1/sw-(aqtm-at)"
              "-(epi_grad.dwell[(int)(np/2-1)]-2/sw) %.10f \n");
    else
        delay(e.closing, "10 delay  1 0 1 epi_grad.skip-1/sw-(aqtm-at) %.10f \n");
}

// Gating, the excitation's offset list, powers, gradient and pulse.
void excitation(const SequenceRun& run)
{
    splineon(1);
    delay(4e-6, "10 delay  1 0 1 4e-6 %.10f \n");
    splineoff(1);
    if (host::ticks != 0) {
        xgate(host::ticks);
        grad_advance(host::gpropdelay);
        delay(4e-6, "10 delay  1 0 1 4e-6 %.10f \n");
    }
    rcvroff();
    genPhase(0, host::OBSch);
    S_position_offset_list(host::pss, ss_grad.ssamp, host::ns, host::resto, host::OBSch,
                           run.shapelist90, vms_ctr,
                           {"pss", "ss_grad.ssamp", "ns", "resto", "shapelist90", "vms_ctr"});
    delay(4e-6, "10 delay  1 0 1 4e-6 %.10f \n");
    genPower(p1_rf.powerCoarse, host::OBSch, "60 obspower  1 0 1 p1_rf.powerCoarse %.10f \n");
    genPowerF(p1_rf.powerFine, host::OBSch, "61 obspwrf  1 0 1 p1_rf.powerFine %.10f \n");
    delay(4e-6, "10 delay  1 0 1 4e-6 %.10f \n");
    // The slice lobe plays at the amplitude its shape, its offsets and the rephaser are designed
    // for: the bandwidth of the width played. Gzenc follows the unrounded p1 and would move and
    // thin the slice by the host's rounding of the width (and slew the ramps past gmax/trise).
    lobe(ss_grad.name, ss_grad.duration, 0.0, 0.0, ss_grad.ssamp, 0,
         "31 obl_shapedgradient  12 2 3 x ?%s 1.00 %d  0.00 0 ss_grad.duration %.10f 0.0 %.10f "
         "psi %.10f \n"
         "31 obl_shapedgradient 12 2 3 y ?%s 1.00 %d  0.00 0 ss_grad.duration %.10f 0.0 %.10f "
         "phi %.10f \n"
         "31 obl_shapedgradient 12 2 3 z ?%s 1.00 %d NOWAIT %d ss_grad.duration %.10f Gzenc %.10f "
         "theta %.10f \n");
    delay(ss_grad.rfDelayFront, "10 delay  1 0 1 ss_grad.rfDelayFront %.10f \n");
    genRFShapedPulse(p1_rf.rfDuration, p1_rf.pulseName.c_str(), host::v1, host::rof1, host::rof2,
                     0.0, 0.0, host::OBSch,
                     "77 shapedpulse  1 1 1 1 rof1 %.10f rof2 %.10f  1  ?%s v1 %d "
                     "p1_rf.rfDuration %.10f \n");
    delay(ss_grad.rfDelayBack, "10 delay  1 0 1 ss_grad.rfDelayBack %.10f \n");
}

// The two chirps with what lies between them. The host's nv is 1 while the
// chirp gradients are issued.
void refocusing(const SequenceRun& run)
{
    delay(run.te_delay1 / 2, "10 delay  1 0 1 te_delay1/2 %.10f \n");
    genPower(run.chirp.pwr, host::OBSch, "60 obspower  1 0 1 jHAXOchirp180.pwr %.10f \n");
    genPowerF(run.chirp.pwrf, host::OBSch, "61 obspwrf  1 0 1 jHAXOchirp180.pwrf %.10f \n");
    delay(4e-6, "10 delay  1 0 1 4e-6 %.10f \n");
    host::nv = 1;
    chirp(run, -run.Gysign * Gy_enc.amp, 0.5, run.shapechirp1, "shapechirp1",
          "36 pe_shaped3gradient  12 3 4 x  ?%s  1.00 1 0.00 0 0.00 0 Gy_enc.duration %.10f 0.0 "
          "%.10f  0.00 0.0 0.00 0.0 \n"
          "36 pe_shaped3gradient 12 3 4 y  ?%s  1.00 1 0.00 0 vsegsign %d Gy_enc.duration %.10f "
          "0.0 %.10f -Gysign*Gy_enc.amp %.10f  0.00 0.0 \n"
          "36 pe_shaped3gradient 12 3 4 z  ?%s  1.00 1 NOWAIT %d  0.00 0 Gy_enc.duration %.10f "
          "Gz_enc.amp %.10f  0.00 0.0 0.00 0.0 \n");
    delay(run.te_delay2 / 2, "10 delay  1 0 1 te_delay2/2 %.10f \n");
    betweenChirps(run);
    delay(run.te_delay2 / 2, "10 delay  1 0 1 te_delay2/2 %.10f \n");
    chirp(run, run.Gysign * Gy_enc.amp, 0.5 * host::nv, run.shapechirp2, "shapechirp2",
          "36 pe_shaped3gradient  12 3 4 x  ?%s  1.00 1 0.00 0 0.00 0 Gy_enc.duration %.10f 0.0 "
          "%.10f  0.00 0.0 0.00 0.0 \n"
          "36 pe_shaped3gradient 12 3 4 y  ?%s  1.00 1 0.00 0 vsegsign %d Gy_enc.duration %.10f "
          "0.0 %.10f Gysign*Gy_enc.amp %.10f  0.00 0.0 \n"
          "36 pe_shaped3gradient 12 3 4 z  ?%s  1.00 1 NOWAIT %d  0.00 0 Gy_enc.duration %.10f "
          "Gz_enc.amp %.10f  0.00 0.0 0.00 0.0 \n");
    host::nv = std::trunc(run.nvEntry);
    delay(run.te_delay1 / 2, "10 delay  1 0 1 te_delay1/2 %.10f \n");
    delay(4e-6, "10 delay  1 0 1 4e-6 %.10f \n");
}

// The readout prephaser, the train with the z acquisition gradient running
// while the echo pairs are acquired, and the slice's TR filler.
void readout(const SequenceRun& run)
{
    lobe(ror_grad.name, ror_grad.duration, -ror_grad.amp, 0.0, 0.0, 1,
         "31 obl_shapedgradient  12 2 3 x ?%s 1.00 %d  0.00 0 ror_grad.duration %.10f "
         "-ror_grad.amp %.10f psi %.10f \n"
         "31 obl_shapedgradient 12 2 3 y ?%s 1.00 %d  0.00 0 ror_grad.duration %.10f 0 %.10f "
         "phi %.10f \n"
         "31 obl_shapedgradient 12 2 3 z ?%s 1.00 %d WAIT %d ror_grad.duration %.10f 0 %.10f "
         "theta %.10f \n");
    phase_encode3_oblshapedgradient(
        epiro_grad.name.c_str(), "", Gz_acq.name.c_str(), epiro_grad.duration, epiro_grad.roamp,
        0.0, Gz_acq.amp, 0.0, 0.0, 0.0, 0, 0, 0, 0.0, 0.0, 0.0, 1, 0, 0,
        "31 obl_shaped3gradient  12 2 3 x ?%s 1.00 %d  0.00 0 epiro_grad.duration %.10f "
        "epiro_grad.roamp %.10f psi %.10f \n"
        "31 obl_shaped3gradient 12 2 3 y ?%s 1.00 %d  0.00 0 epiro_grad.duration %.10f 0.0 %.10f "
        "phi %.10f \n"
        "31 obl_shaped3gradient 12 2 3 z ?%s 1.00 %d NOWAIT %d epiro_grad.duration %.10f "
        "Gz_acq.amp %.10f theta %.10f \n");
    delay(tep, "10 delay  1 0 1 tep %.10f \n");
    nowait_loop(0.5 * epi_grad.etl, vpe, vpe_ctr, "81 loop  1 2 0 vpe %d vpe_ctr %d \n");
    echo(run.echo, run.rofreq1);
    echo(run.echo, run.rofreq2);
    nowait_endloop(vpe_ctr, "16 endloop  1 1 0 vpe_ctr %d \n");
    delay((host::tr - trmin) / host::ns + run.unplayed, "10 delay  1 0 1 tr_delay %.10f \n");
}

// The segment loop: vsegsign = 2 * (1 - vnseg_ctr mod 2) - 1, then the slice loop.
void segments(const SequenceRun& run)
{
    const int mode = host::seqcon[1];
    F_initval(0.5 * epi_grad.etl, vpe, "74 F_initval  0 1 1 vpe %d epi_grad.etl/2 %.10f \n");
    F_initval(nseg, vnseg, "74 F_initval  0 1 1 vnseg %d nseg %.10f \n");
    loop(vnseg, vnseg_ctr, "81 loop  1 2 0 vnseg %d vnseg_ctr %d \n");
    mod2(vnseg_ctr, host::v11, "70 mod2 63 2 0 vnseg_ctr %d v11 %d \n");
    sub(host::one, host::v11, host::v11, "70 sub 69 3 0 one %d v11 %d v11 %d \n");
    dbl(host::v11, host::v12, "70 dbl 54 2 0 v11 %d v12 %d \n");
    sub(host::v12, host::one, vsegsign, "70 sub 69 3 0 v12 %d one %d vsegsign %d \n");
    msloop(mode, host::ns, vms_slices, vms_ctr,
           "30 msloop  1 3 1  ?%c  %d vms_slices %d vms_ctr %d ns %.10f \n");
    excitation(run);
    refocusing(run);
    readout(run);
    endmsloop(mode, vms_ctr, "17 endmsloop  1 2 0  ?%c  %d vms_ctr %d \n");
    endloop(vnseg_ctr, "16 endloop  1 1 0 vnseg_ctr %d \n");
}

}  // namespace

void playSequence(const SequenceRun& run)
{
    prepare(run);
    status(0);
    set_rotation_matrix(host::psi, host::phi, host::theta);
    delay(4e-6, "10 delay  1 0 1 4e-6 %.10f \n");
    if (switchedOn(host::ws)) watersuppress();
    if (switchedOn(fsat)) fatsat();
    host::setacqmode(18);
    ifzero(host::rtonce, "23 ifzero  0 1 0 rtonce %d \n");
    grad_advance(host::gpropdelay);
    endif(host::rtonce, "15 endif  0 1 0 rtonce %d \n");
    segments(run);
    host::loop_check();
    host::g_setExpTime(((host::tr * host::nt) * nseg) * arraydim + host::tr * ssc);
}

}  // namespace orv
