// Every display template that the sequence, the parameter frame and the preparation modules hand
// to the statement layer is accepted by its statement's compile-time check, and templates that
// drift from their statement (header, blanks, conversions, line structure) are refused.
// Everything here is checked while compiling: a wrong verdict fails the build.
#include <tuple>
#include <type_traits>

#include "base/statements.h"

namespace {

// The display template parameter of a statement: its last parameter.
template <auto F>
struct LastParameter;
// Matches a statement passed as a function-pointer value and names its last parameter type;
// sizeof...(A) - 1 needs at least one parameter, because with none the index wraps around and
// tuple_element_t does not compile.
template <class R, class... A, R (*F)(A...)>
struct LastParameter<F> {
    using type = std::tuple_element_t<sizeof...(A) - 1, std::tuple<A...>>;
};

// True when the template converts to the statement's display template parameter; a refused
// template makes the conversion a non-constant expression, which the requirement turns into false.
template <auto F, orv::record::Literal Text, class Shown = typename LastParameter<F>::type>
constexpr bool accepts = requires
{
    typename std::integral_constant<bool, (Shown(Text.s), true)>;
};

// ---- accepted: the sequence's records, the frame's and the modules' ----
static_assert(accepts<&orv::gen_offsetlist, "12 offsetlist  0 0 0 \n">);
// The pro, roamp and resto values each take %.10f; this template ends in a bare newline with no
// blank before it and is still accepted.
static_assert(accepts<&orv::gen_poffset,
                      "44 poffset  1 0 3 pro %.10f epiro_grad.roamp %.10f  resto %.10f\n">);
// The same poffset record with a minus before the expression: the label text may change while the
// header and conversions stay as they are.
static_assert(accepts<&orv::gen_poffset,
                      "44 poffset  1 0 3 pro %.10f -epiro_grad.roamp %.10f  resto %.10f\n">);
// The three getelem templates differ only in the labels between their %d conversions, and each
// passes.
static_assert(accepts<&orv::getelem, "18 getelem  0 3 0 t1 %d ct %d v1 %d \n">);
static_assert(accepts<&orv::getelem, "18 getelem  0 3 0 t2 %d ct %d v2 %d \n">);
static_assert(accepts<&orv::getelem, "18 getelem  0 3 0 t3 %d ct %d oph %d \n">);
static_assert(accepts<&orv::status, "87 status  0 1 0 A %d \n">);
// One line holding six %.10f values, with "1 0 6" after the statement name.
static_assert(accepts<&orv::set_rotation_matrix,
                      "120 rotate  1 0 6  psi %.10f phi %.10f theta %.10f  offsetx %.10f offsety "
                      "%.10f offsetz %.10f \n">);
// A literal number in the label, such as 4e-6, is accepted as label text in front of the
// conversion.
static_assert(accepts<&orv::delay, "10 delay  1 0 1 4e-6 %.10f \n">);
static_assert(accepts<&orv::ifzero, "23 ifzero  0 1 0 rtonce %d \n">);
static_assert(accepts<&orv::endif, "15 endif  0 1 0 rtonce %d \n">);
// F_initval hands over an int and then a double, so %d comes before %.10f; the two templates
// differ only in their labels.
static_assert(accepts<&orv::F_initval, "74 F_initval  0 1 1 vpe %d epi_grad.etl/2 %.10f \n">);
static_assert(accepts<&orv::F_initval, "74 F_initval  0 1 1 vnseg %d nseg %.10f \n">);
// loop and nowait_loop accept the same template text, as do endloop and nowait_endloop further
// down.
static_assert(accepts<&orv::loop, "81 loop  1 2 0 vnseg %d vnseg_ctr %d \n">);
static_assert(accepts<&orv::nowait_loop, "81 loop  1 2 0 vnseg %d vnseg_ctr %d \n">);
// Code 70 records carry a second number right after the statement name and only one blank before
// it; the refused assign below shows that this number must be the statement's own.
static_assert(accepts<&orv::mod2, "70 mod2 63 2 0 vnseg_ctr %d v11 %d \n">);
static_assert(accepts<&orv::sub, "70 sub 69 3 0 one %d v11 %d v11 %d \n">);
static_assert(accepts<&orv::dbl, "70 dbl 54 2 0 v11 %d v12 %d \n">);
static_assert(accepts<&orv::sub, "70 sub 69 3 0 v12 %d one %d vsegsign %d \n">);
// msloop takes ?%c, then three %d and one %.10f; the refused msloop below ends in %d instead and
// fails.
static_assert(
    accepts<&orv::msloop, "30 msloop  1 3 1  ?%c  %d vms_slices %d vms_ctr %d ns %.10f \n">);
// splineon and splineoff records carry no conversion at all, only fixed text.
static_assert(accepts<&orv::splineon, "84 sp1on  1 1 0 1 1 \n">);
static_assert(accepts<&orv::splineoff, "84 sp1off  1 1 0 1 0 \n">);
static_assert(accepts<&orv::xgate, "93 xgate  1 0 1 ticks %.10f \n">);
// rcvroff's record has no conversions; it appears again below under its own heading.
static_assert(accepts<&orv::rcvroff, "53 rcvroff  1 2 0 off 0 1 1 \n">);
static_assert(accepts<&orv::genPhase, "41 txphase  1 1 0 0 %d \n">);
static_assert(accepts<&orv::genPower, "60 obspower  1 0 1 p1_rf.powerCoarse %.10f \n">);
static_assert(accepts<&orv::genPowerF, "61 obspwrf  1 0 1 p1_rf.powerFine %.10f \n">);
// A gradient template spans three lines in x, y, z order: two blanks after the name on x, one on y
// and z, and only z puts a wait word and %d where x and y hold "0.00 0".
static_assert(accepts<&orv::phase_encode3_oblshapedgradient,
                      "31 obl_shapedgradient  12 2 3 x ?%s 1.00 %d  0.00 0 ss_grad.duration %.10f "
                      "0.0 %.10f psi %.10f \n"
                      "31 obl_shapedgradient 12 2 3 y ?%s 1.00 %d  0.00 0 ss_grad.duration %.10f "
                      "0.0 %.10f phi %.10f \n"
                      "31 obl_shapedgradient 12 2 3 z ?%s 1.00 %d NOWAIT %d ss_grad.duration %.10f "
                      "Gzenc %.10f theta %.10f \n">);
// Dotted member labels such as ss_grad.rfDelayFront are accepted before the %.10f.
static_assert(accepts<&orv::delay, "10 delay  1 0 1 ss_grad.rfDelayFront %.10f \n">);
static_assert(
    accepts<
        &orv::genRFShapedPulse,
        "77 shapedpulse  1 1 1 1 rof1 %.10f rof2 %.10f  1  ?%s v1 %d p1_rf.rfDuration %.10f \n">);
static_assert(accepts<&orv::delay, "10 delay  1 0 1 ss_grad.rfDelayBack %.10f \n">);
// Arithmetic in the label, as in te_delay1/2, is accepted.
static_assert(accepts<&orv::delay, "10 delay  1 0 1 te_delay1/2 %.10f \n">);
static_assert(accepts<&orv::genPower, "60 obspower  1 0 1 jHAXOchirp180.pwr %.10f \n">);
static_assert(accepts<&orv::genPowerF, "61 obspwrf  1 0 1 jHAXOchirp180.pwrf %.10f \n">);
// The code 36 form: on y the wait slot holds vsegsign %d and an extra %.10f follows the amplitude,
// while x and z keep "0.00 0.0" in that place.
static_assert(accepts<&orv::phase_encode3_oblshapedgradient,
                      "36 pe_shaped3gradient  12 3 4 x  ?%s  1.00 1 0.00 0 0.00 0 Gy_enc.duration "
                      "%.10f 0.0 %.10f  0.00 0.0 0.00 0.0 \n"
                      "36 pe_shaped3gradient 12 3 4 y  ?%s  1.00 1 0.00 0 vsegsign %d "
                      "Gy_enc.duration %.10f 0.0 %.10f -Gysign*Gy_enc.amp %.10f  0.00 0.0 \n"
                      "36 pe_shaped3gradient 12 3 4 z  ?%s  1.00 1 NOWAIT %d  0.00 0 "
                      "Gy_enc.duration %.10f Gz_enc.amp %.10f  0.00 0.0 0.00 0.0 \n">);
static_assert(accepts<&orv::delay, "10 delay  1 0 1 Gy_enc.rfDelayFront %.10f \n">);
static_assert(accepts<&orv::delay, "10 delay  1 0 1 Gy_enc.rfDelayBack %.10f \n">);
static_assert(accepts<&orv::delay, "10 delay  1 0 1 te_delay2/2 %.10f \n">);
static_assert(accepts<&orv::phase_encode3_oblshapedgradient,
                      "31 obl_shapedgradient  12 2 3 x ?%s 1.00 %d  0.00 0 Gz_per.duration %.10f "
                      "0.0 %.10f psi %.10f \n"
                      "31 obl_shapedgradient 12 2 3 y ?%s 1.00 %d  0.00 0 Gz_per.duration %.10f "
                      "0.0 %.10f phi %.10f \n"
                      "31 obl_shapedgradient 12 2 3 z ?%s 1.00 %d WAIT %d Gz_per.duration %.10f "
                      "Gz_per.amp %.10f theta %.10f \n">);
// The name obl_shaped3gradient under code 31 follows the same three-line rules as
// obl_shapedgradient.
static_assert(accepts<&orv::phase_encode3_oblshapedgradient,
                      "31 obl_shaped3gradient  12 2 3 x ?%s 1.00 %d  0.00 0 diff_grad.duration "
                      "%.10f diff_grad.amp*dro %.10f psi %.10f \n"
                      "31 obl_shaped3gradient 12 2 3 y ?%s 1.00 %d  0.00 0 diff_grad.duration "
                      "%.10f diff_grad.amp*dpe %.10f phi %.10f \n"
                      "31 obl_shaped3gradient 12 2 3 z ?%s 1.00 %d WAIT %d diff_grad.duration "
                      "%.10f Gzd1 %.10f theta %.10f \n">);
static_assert(accepts<&orv::delay, "10 delay  1 0 1 tDELTA-tdelta %.10f \n">);
static_assert(accepts<&orv::phase_encode3_oblshapedgradient,
                      "31 obl_shaped3gradient  12 2 3 x ?%s 1.00 %d  0.00 0 diff_grad.duration "
                      "%.10f -diff_grad.amp*dro %.10f psi %.10f \n"
                      "31 obl_shaped3gradient 12 2 3 y ?%s 1.00 %d  0.00 0 diff_grad.duration "
                      "%.10f -diff_grad.amp*dpe %.10f phi %.10f \n"
                      "31 obl_shaped3gradient 12 2 3 z ?%s 1.00 %d WAIT %d diff_grad.duration "
                      "%.10f Gzd2 %.10f theta %.10f \n">);
// A constant amplitude may be written "0" or "0.0", and a minus may precede a member label.
static_assert(accepts<&orv::phase_encode3_oblshapedgradient,
                      "31 obl_shapedgradient  12 2 3 x ?%s 1.00 %d  0.00 0 ror_grad.duration %.10f "
                      "-ror_grad.amp %.10f psi %.10f \n"
                      "31 obl_shapedgradient 12 2 3 y ?%s 1.00 %d  0.00 0 ror_grad.duration %.10f "
                      "0 %.10f phi %.10f \n"
                      "31 obl_shapedgradient 12 2 3 z ?%s 1.00 %d WAIT %d ror_grad.duration %.10f "
                      "0 %.10f theta %.10f \n">);
// The same text is parsed into a GradientRecord at the end of this file as readout.
static_assert(accepts<&orv::phase_encode3_oblshapedgradient,
                      "31 obl_shaped3gradient  12 2 3 x ?%s 1.00 %d  0.00 0 epiro_grad.duration "
                      "%.10f epiro_grad.roamp %.10f psi %.10f \n"
                      "31 obl_shaped3gradient 12 2 3 y ?%s 1.00 %d  0.00 0 epiro_grad.duration "
                      "%.10f 0.0 %.10f phi %.10f \n"
                      "31 obl_shaped3gradient 12 2 3 z ?%s 1.00 %d NOWAIT %d epiro_grad.duration "
                      "%.10f Gz_acq.amp %.10f theta %.10f \n">);
static_assert(accepts<&orv::delay, "10 delay  1 0 1 tep %.10f \n">);
static_assert(accepts<&orv::loop, "81 loop  1 2 0 vpe %d vpe_ctr %d \n">);
static_assert(accepts<&orv::nowait_loop, "81 loop  1 2 0 vpe %d vpe_ctr %d \n">);
static_assert(accepts<&orv::delay, "10 delay  1 0 1 epi_grad.skip-alfa %.10f \n">);
static_assert(accepts<&orv::startacq, "137 startacq  1 0 1 alfa %.10f \n">);
static_assert(accepts<&orv::acquire, "1 acquire  1 0 2 np %.10f 1/sw %.10f \n">);
// Parentheses, a cast and an array subscript inside the label are accepted.
static_assert(
    accepts<&orv::delay, "10 delay  1 0 1 (epi_grad.dwell[(int)(np/2-1)]-1/sw) %.10f \n">);
static_assert(accepts<&orv::sample, "158 sample  1 0 1 aqtm-at %.10f \n">);
// endacq has no conversions, like endmsloop's counterpart offsetlist.
static_assert(accepts<&orv::endacq, "12 endacq  0 0 0 \n">);
static_assert(accepts<&orv::delay, "10 delay  1 0 1 epi_grad.skip-1/sw-(aqtm-at) %.10f \n">);
static_assert(accepts<&orv::endloop, "16 endloop  1 1 0 vpe_ctr %d \n">);
static_assert(accepts<&orv::nowait_endloop, "16 endloop  1 1 0 vpe_ctr %d \n">);
static_assert(accepts<&orv::delay, "10 delay  1 0 1 tr_delay %.10f \n">);
// endmsloop repeats msloop's leading ?%c and %d before its counter.
static_assert(accepts<&orv::endmsloop, "17 endmsloop  1 2 0  ?%c  %d vms_ctr %d \n">);
static_assert(accepts<&orv::endloop, "16 endloop  1 1 0 vnseg_ctr %d \n">);
static_assert(accepts<&orv::nowait_endloop, "16 endloop  1 1 0 vnseg_ctr %d \n">);
static_assert(accepts<&orv::S_getarray_record, "12 S_getarray  0 0 0 \n">);
static_assert(accepts<&orv::elsenz, "13 elsenz  0 1 0 vtest %d \n">);
// genRFPulse takes two %.10f, a literal, one %d and a final %.10f.
static_assert(
    accepts<&orv::genRFPulse, "48 pulse  1 0 1 1 rof1 %.10f rof2 %.10f  1 one %d pw %.10f \n">);
// All three add operands are %d; the refused add below, whose last operand is the literal 0, shows
// each must stay a conversion.
static_assert(accepts<&orv::add, "70 add 51 3 0 virslice_ctr %d one %d virslice_ctr %d \n">);
static_assert(accepts<&orv::assign, "70 assign 52 2 0 zero %d vir %d \n">);
static_assert(accepts<&orv::incr, "70 incr 59 1 0 vslice_ctr %d \n">);
static_assert(accepts<&orv::modn, "70 modn 65 3 0 vslice_ctr %d virblock %d vtest %d \n">);
// shapedpulseoffset puts a bare %d before ?%s and two %.10f values at the end.
static_assert(accepts<&orv::gen_shapedpulseoffset,
                      "136 shapedpulseoffset  1 1 1 2 rof1 %.10f rof2 %.10f  %d  ?%s zero %d "
                      "ws_rf.rfDuration %.10f ws_delta %.10f \n">);
// ifrtEQ carries the literal text "EQ 44" before its three %d operands.
static_assert(
    accepts<&orv::ifrtEQ, "143 ifrtEQ  0 4 0 EQ 44 vslice_ctr %d vslices %d vtest %d \n">);
static_assert(accepts<&orv::gen_offsetglist, "12 offsetglist  0 0 0 \n">);
static_assert(accepts<&orv::genPower, "60 obspower  1 0 1 sat_rf.powerCoarse %.10f \n">);
static_assert(accepts<&orv::genPowerF, "61 obspwrf  1 0 1 sat_rf.powerFine %.10f \n">);
static_assert(accepts<&orv::delay, "10 delay  1 0 1 sat_grad.tramp %.10f \n">);
static_assert(accepts<&orv::phase_encode3_oblshapedgradient,
                      "31 obl_shapedgradient  12 2 3 x ?%s 1.00 %d  0.00 0 sat_grad.duration %.10f "
                      "0 %.10f psi %.10f \n"
                      "31 obl_shapedgradient 12 2 3 y ?%s 1.00 %d  0.00 0 sat_grad.duration %.10f "
                      "0 %.10f phi %.10f \n"
                      "31 obl_shapedgradient 12 2 3 z ?%s 1.00 %d NOWAIT %d sat_grad.duration "
                      "%.10f satamp[i] %.10f theta %.10f \n">);
static_assert(accepts<&orv::phase_encode3_oblshapedgradient,
                      "31 obl_shapedgradient  12 2 3 x ?%s 1.00 %d  0.00 0 satcrush_grad.duration "
                      "%.10f satcrush_grad.amp %.10f psi %.10f \n"
                      "31 obl_shapedgradient 12 2 3 y ?%s 1.00 %d  0.00 0 satcrush_grad.duration "
                      "%.10f satcrush_grad.amp %.10f phi %.10f \n"
                      "31 obl_shapedgradient 12 2 3 z ?%s 1.00 %d WAIT %d satcrush_grad.duration "
                      "%.10f satcrush_grad.amp %.10f theta %.10f \n">);
// Subscripted labels such as satfpwr[s] are accepted.
static_assert(accepts<&orv::genPowerF, "61 obspwrf  1 0 1 satfpwr[s] %.10f \n">);
static_assert(accepts<&orv::delay, "10 delay  1 0 1 sat_grad.rfDelayFront %.10f \n">);
static_assert(accepts<&orv::delay, "10 delay  1 0 1 sat_grad.rfDelayBack %.10f \n">);
// Labels on each axis may carry two subscripts and a product.
static_assert(accepts<&orv::phase_encode3_oblshapedgradient,
                      "31 obl_shapedgradient  12 2 3 x ?%s 1.00 %d  0.00 0 sat_grad.duration %.10f "
                      "sat_grad.amp*amp[s][0] %.10f psi %.10f \n"
                      "31 obl_shapedgradient 12 2 3 y ?%s 1.00 %d  0.00 0 sat_grad.duration %.10f "
                      "sat_grad.amp*amp[s][1] %.10f phi %.10f \n"
                      "31 obl_shapedgradient 12 2 3 z ?%s 1.00 %d NOWAIT %d sat_grad.duration "
                      "%.10f sat_grad.amp*amp[s][2] %.10f theta %.10f \n">);
static_assert(accepts<&orv::genPower, "60 obspower  1 0 1 ws_rf.powerCoarse %.10f \n">);
static_assert(accepts<&orv::genPowerF, "61 obspwrf  1 0 1 wsfpwr[i] %.10f \n">);
static_assert(accepts<&orv::delay, "10 delay  1 0 1 ws_rf.rfDuration %.10f \n">);
static_assert(accepts<&orv::delay, "10 delay  1 0 1 wsdel[i] %.10f \n">);
static_assert(accepts<&orv::phase_encode3_oblshapedgradient,
                      "31 obl_shapedgradient  12 2 3 x ?%s 1.00 %d  0.00 0 wscrush_grad.duration "
                      "%.10f kx[i]*wsgspoilamp[i] %.10f psi %.10f \n"
                      "31 obl_shapedgradient 12 2 3 y ?%s 1.00 %d  0.00 0 wscrush_grad.duration "
                      "%.10f ky[i]*wsgspoilamp[i] %.10f phi %.10f \n"
                      "31 obl_shapedgradient 12 2 3 z ?%s 1.00 %d WAIT %d wscrush_grad.duration "
                      "%.10f kz[i]*wsgspoilamp[i] %.10f theta %.10f \n">);
static_assert(accepts<&orv::assign, "70 assign 52 2 0 zero %d vslice_ctr %d \n">);
// A cast such as (double)ns inside the label is accepted.
static_assert(accepts<&orv::F_initval, "74 F_initval  0 1 1 vslices %d (double)ns %.10f \n">);
static_assert(
    accepts<&orv::F_initval, "74 F_initval  0 1 1 virblock %d (double)nsirblock %.10f \n">);
static_assert(
    accepts<&orv::F_initval, "74 F_initval  0 1 1 vnirpulses %d (double)nirinterleave %.10f \n">);
static_assert(accepts<&orv::ifzero, "23 ifzero  0 1 0 vtest %d \n">);
static_assert(accepts<&orv::assign, "70 assign 52 2 0 vnirpulses %d vnir %d \n">);
static_assert(accepts<&orv::endif, "15 endif  0 1 0 vtest %d \n">);
static_assert(accepts<&orv::ifzero, "23 ifzero  0 1 0 vir %d \n">);
static_assert(accepts<&orv::loop, "81 loop  1 2 0 vnir %d vnir_ctr %d \n">);
static_assert(accepts<&orv::nowait_loop, "81 loop  1 2 0 vnir %d vnir_ctr %d \n">);
static_assert(accepts<&orv::genPower, "60 obspower  1 0 1 ir_rf.powerCoarse %.10f \n">);
static_assert(accepts<&orv::genPowerF, "61 obspwrf  1 0 1 ir_rf.powerFine %.10f \n">);
static_assert(accepts<&orv::sub, "70 sub 69 3 0 vnir %d one %d vtest %d \n">);
static_assert(accepts<&orv::delay, "10 delay  1 0 1 ti4_delay %.10f \n">);
static_assert(accepts<&orv::delay, "10 delay  1 0 1 ssi_grad.rfDelayFront %.10f \n">);
static_assert(accepts<&orv::delay, "10 delay  1 0 1 ssi_grad.rfDelayBack %.10f \n">);
static_assert(accepts<&orv::sub, "70 sub 69 3 0 vnir %d vnir_ctr %d vtest %d \n">);
static_assert(accepts<&orv::sub, "70 sub 69 3 0 vtest %d one %d vtest %d \n">);
static_assert(accepts<&orv::delay, "10 delay  1 0 1 ti2_delay %.10f \n">);
static_assert(accepts<&orv::delay, "10 delay  1 0 1 ti1_delay %.10f \n">);
static_assert(accepts<&orv::endloop, "16 endloop  1 1 0 vnir_ctr %d \n">);
static_assert(accepts<&orv::nowait_endloop, "16 endloop  1 1 0 vnir_ctr %d \n">);
static_assert(accepts<&orv::modn, "70 modn 65 3 0 virslice_ctr %d virblock %d vtest %d \n">);
static_assert(accepts<&orv::assign, "70 assign 52 2 0 one %d vir %d \n">);
static_assert(accepts<&orv::assign, "70 assign 52 2 0 one %d vnir %d \n">);
static_assert(accepts<&orv::elsenz, "13 elsenz  0 1 0 vir %d \n">);
static_assert(accepts<&orv::delay, "10 delay  1 0 1 ti3_delay %.10f \n">);
static_assert(accepts<&orv::endif, "15 endif  0 1 0 vir %d \n">);
static_assert(accepts<&orv::assign, "70 assign 52 2 0 zero %d virslice_ctr %d \n">);
static_assert(accepts<&orv::phase_encode3_oblshapedgradient,
                      "31 obl_shapedgradient  12 2 3 x ?%s 1.00 %d  0.00 0 ssi_grad.duration %.10f "
                      "0 %.10f psi %.10f \n"
                      "31 obl_shapedgradient 12 2 3 y ?%s 1.00 %d  0.00 0 ssi_grad.duration %.10f "
                      "0 %.10f phi %.10f \n"
                      "31 obl_shapedgradient 12 2 3 z ?%s 1.00 %d NOWAIT %d ssi_grad.duration "
                      "%.10f ssi_grad.amp %.10f theta %.10f \n">);
static_assert(accepts<&orv::phase_encode3_oblshapedgradient,
                      "31 obl_shapedgradient  12 2 3 x ?%s 1.00 %d  0.00 0 ircrush_grad.duration "
                      "%.10f 0 %.10f psi %.10f \n"
                      "31 obl_shapedgradient 12 2 3 y ?%s 1.00 %d  0.00 0 ircrush_grad.duration "
                      "%.10f 0 %.10f phi %.10f \n"
                      "31 obl_shapedgradient 12 2 3 z ?%s 1.00 %d WAIT %d ircrush_grad.duration "
                      "%.10f ircrush_grad.amp %.10f theta %.10f \n">);
static_assert(accepts<&orv::genPower, "60 obspower  1 0 1 tag_rf.powerCoarse %.10f \n">);
static_assert(accepts<&orv::genPowerF, "61 obspwrf  1 0 1 rfamp[i] %.10f \n">);
// The same record as the one before it, with a minus in front of the label.
static_assert(accepts<&orv::genPowerF, "61 obspwrf  1 0 1 -rfamp[i] %.10f \n">);
static_assert(
    accepts<&orv::genRFPulse, "48 pulse  1 0 1 1 rof1 %.10f rof2 %.10f  1 three %d pw %.10f \n">);
// The tag gradient is accepted with its amplitude on x here and on y in the next template, so
// which axes hold zero is not fixed by the statement.
static_assert(accepts<&orv::phase_encode3_oblshapedgradient,
                      "31 obl_shapedgradient  12 2 3 x ?%s 1.00 %d  0.00 0 tag_grad.duration %.10f "
                      "tag_grad.amp %.10f psi %.10f \n"
                      "31 obl_shapedgradient 12 2 3 y ?%s 1.00 %d  0.00 0 tag_grad.duration %.10f "
                      "0 %.10f phi %.10f \n"
                      "31 obl_shapedgradient 12 2 3 z ?%s 1.00 %d WAIT %d tag_grad.duration %.10f "
                      "0 %.10f theta %.10f \n">);
static_assert(accepts<&orv::phase_encode3_oblshapedgradient,
                      "31 obl_shapedgradient  12 2 3 x ?%s 1.00 %d  0.00 0 tag_grad.duration %.10f "
                      "0 %.10f psi %.10f \n"
                      "31 obl_shapedgradient 12 2 3 y ?%s 1.00 %d  0.00 0 tag_grad.duration %.10f "
                      "tag_grad.amp %.10f phi %.10f \n"
                      "31 obl_shapedgradient 12 2 3 z ?%s 1.00 %d WAIT %d tag_grad.duration %.10f "
                      "0 %.10f theta %.10f \n">);
static_assert(accepts<&orv::phase_encode3_oblshapedgradient,
                      "31 obl_shapedgradient  12 2 3 x ?%s 1.00 %d  0.00 0 tagcrush_grad.duration "
                      "%.10f tagcrush_grad.amp %.10f psi %.10f \n"
                      "31 obl_shapedgradient 12 2 3 y ?%s 1.00 %d  0.00 0 tagcrush_grad.duration "
                      "%.10f tagcrush_grad.amp %.10f phi %.10f \n"
                      "31 obl_shapedgradient 12 2 3 z ?%s 1.00 %d WAIT %d tagcrush_grad.duration "
                      "%.10f 0 %.10f theta %.10f \n">);
static_assert(accepts<&orv::phase_encode3_oblshapedgradient,
                      "31 obl_shapedgradient  12 2 3 x ?%s 1.00 %d  0.00 0 satcrush_grad.duration "
                      "%.10f satcrush_grad.amp*amp[s][0] %.10f psi %.10f \n"
                      "31 obl_shapedgradient 12 2 3 y ?%s 1.00 %d  0.00 0 satcrush_grad.duration "
                      "%.10f satcrush_grad.amp*amp[s][1] %.10f phi %.10f \n"
                      "31 obl_shapedgradient 12 2 3 z ?%s 1.00 %d WAIT %d satcrush_grad.duration "
                      "%.10f satcrush_grad.amp*amp[s][2] %.10f theta %.10f \n">);
static_assert(accepts<&orv::genPower, "60 obspower  1 0 1 mt_rf.powerCoarse %.10f \n">);
static_assert(accepts<&orv::genPowerF, "61 obspwrf  1 0 1 mt_rf.powerFine %.10f \n">);
static_assert(accepts<&orv::gen_shapedpulseoffset,
                      "136 shapedpulseoffset  1 1 1 2 rof1 %.10f rof2 %.10f  %d  ?%s zero %d "
                      "mt_rf.rfDuration %.10f mtfrq %.10f \n">);
static_assert(accepts<&orv::phase_encode3_oblshapedgradient,
                      "31 obl_shapedgradient  12 2 3 x ?%s 1.00 %d  0.00 0 mtcrush_grad.duration "
                      "%.10f mtcrush_grad.amp %.10f psi %.10f \n"
                      "31 obl_shapedgradient 12 2 3 y ?%s 1.00 %d  0.00 0 mtcrush_grad.duration "
                      "%.10f mtcrush_grad.amp %.10f phi %.10f \n"
                      "31 obl_shapedgradient 12 2 3 z ?%s 1.00 %d WAIT %d mtcrush_grad.duration "
                      "%.10f mtcrush_grad.amp %.10f theta %.10f \n">);
static_assert(accepts<&orv::genPower, "60 obspower  1 0 1 fsat_rf.powerCoarse %.10f \n">);
static_assert(accepts<&orv::genPowerF, "61 obspwrf  1 0 1 fsat_rf.powerFine %.10f \n">);
static_assert(accepts<&orv::gen_shapedpulseoffset,
                      "136 shapedpulseoffset  1 1 1 2 rof1 %.10f rof2 %.10f  %d  ?%s zero %d "
                      "fsat_rf.rfDuration %.10f fsatfrq %.10f \n">);
static_assert(accepts<&orv::phase_encode3_oblshapedgradient,
                      "31 obl_shapedgradient  12 2 3 x ?%s 1.00 %d  0.00 0 fsatcrush_grad.duration "
                      "%.10f fsatcrush_grad.amp %.10f psi %.10f \n"
                      "31 obl_shapedgradient 12 2 3 y ?%s 1.00 %d  0.00 0 fsatcrush_grad.duration "
                      "%.10f fsatcrush_grad.amp %.10f phi %.10f \n"
                      "31 obl_shapedgradient 12 2 3 z ?%s 1.00 %d WAIT %d fsatcrush_grad.duration "
                      "%.10f fsatcrush_grad.amp %.10f theta %.10f \n">);
// The same text as the earlier mt_rf pulse-offset template, accepted again.
static_assert(accepts<&orv::gen_shapedpulseoffset,
                      "136 shapedpulseoffset  1 1 1 2 rof1 %.10f rof2 %.10f  %d  ?%s zero %d "
                      "mt_rf.rfDuration %.10f mtfrq %.10f \n">);
// Differs from the earlier chirp encoding only by the sign before Gysign; both pass.
static_assert(accepts<&orv::phase_encode3_oblshapedgradient,
                      "36 pe_shaped3gradient  12 3 4 x  ?%s  1.00 1 0.00 0 0.00 0 Gy_enc.duration "
                      "%.10f 0.0 %.10f  0.00 0.0 0.00 0.0 \n"
                      "36 pe_shaped3gradient 12 3 4 y  ?%s  1.00 1 0.00 0 vsegsign %d "
                      "Gy_enc.duration %.10f 0.0 %.10f Gysign*Gy_enc.amp %.10f  0.00 0.0 \n"
                      "36 pe_shaped3gradient 12 3 4 z  ?%s  1.00 1 NOWAIT %d  0.00 0 "
                      "Gy_enc.duration %.10f Gz_enc.amp %.10f  0.00 0.0 0.00 0.0 \n">);

// The statements whose records have no values keep their single fixed template.
static_assert(accepts<&orv::rcvroff, "53 rcvroff  1 2 0 off 0 1 1 \n">);

// ---- refused ----
// A conversion the statement does not hand over, or one of another kind.
static_assert(!accepts<&orv::delay, "10 delay  1 0 1 tep %d \n">);
// %f without the precision is refused even though it formats a double.
static_assert(!accepts<&orv::delay, "10 delay  1 0 1 tep %f \n">);
// One %.10f more than delay hands over.
static_assert(!accepts<&orv::delay, "10 delay  1 0 1 tep %.10f %.10f \n">);
// No conversion where delay hands over one value.
static_assert(!accepts<&orv::delay, "10 delay  1 0 1 tep \n">);
static_assert(!accepts<&orv::add, "70 add 51 3 0 a %d b %d c 0 \n">);
static_assert(
    !accepts<&orv::msloop, "30 msloop  1 3 1  ?%c  %d vms_slices %d vms_ctr %d ns %d \n">);
// The accepted poffset record with its last conversion turned into %d.
static_assert(
    !accepts<&orv::gen_poffset, "44 poffset  1 0 3 pro %.10f epiro_grad.roamp %.10f  resto %d\n">);
// The blanks after the statement name: two on a one-line record, one for code 70.
static_assert(!accepts<&orv::delay, "10 delay 1 0 1 tep %.10f \n">);
// Two blanks after the name on a code 70 record.
static_assert(!accepts<&orv::add, "70 add  51 3 0 a %d b %d c %d \n">);
// Another statement's header, or other counts.
static_assert(!accepts<&orv::genPower, "61 obspwrf  1 0 1 p1_rf.powerFine %.10f \n">);
// getelem with 2 in place of 3 after the first 0, while still holding three %d.
static_assert(!accepts<&orv::getelem, "18 getelem  0 2 0 t1 %d ct %d v1 %d \n">);
// assign with 51, the number add uses, in place of 52.
static_assert(!accepts<&orv::assign, "70 assign 51 2 0 zero %d vir %d \n">);
// One line ending in its only newline.
static_assert(!accepts<&orv::delay, "10 delay  1 0 1 tep %.10f ">);
// A second copy of the line after the first newline.
static_assert(!accepts<&orv::delay, "10 delay  1 0 1 tep %.10f \n10 delay  1 0 1 tep %.10f \n">);
// Gradient records: three lines x, y, z; one blank before the class on y and z; the wait flag
// on z only; nothing after the z line.
static_assert(
    !accepts<&orv::phase_encode3_oblshapedgradient,
             "31 obl_shapedgradient  12 2 3 x ?%s 1.00 %d  0.00 0 d %.10f 0 %.10f psi %.10f \n">);
// Two blanks after the name on the y line.
static_assert(
    !accepts<&orv::phase_encode3_oblshapedgradient,
             "31 obl_shapedgradient  12 2 3 x ?%s 1.00 %d  0.00 0 d %.10f 0 %.10f psi %.10f \n"
             "31 obl_shapedgradient  12 2 3 y ?%s 1.00 %d  0.00 0 d %.10f 0 %.10f phi %.10f \n"
             "31 obl_shapedgradient 12 2 3 z ?%s 1.00 %d WAIT %d d %.10f a %.10f theta %.10f \n">);
// The literal 1 after WAIT in place of %d.
static_assert(
    !accepts<&orv::phase_encode3_oblshapedgradient,
             "31 obl_shapedgradient  12 2 3 x ?%s 1.00 %d  0.00 0 d %.10f 0 %.10f psi %.10f \n"
             "31 obl_shapedgradient 12 2 3 y ?%s 1.00 %d  0.00 0 d %.10f 0 %.10f phi %.10f \n"
             "31 obl_shapedgradient 12 2 3 z ?%s 1.00 %d WAIT 1 d %.10f a %.10f theta %.10f \n">);
// The y line before the x line.
static_assert(
    !accepts<&orv::phase_encode3_oblshapedgradient,
             "31 obl_shapedgradient  12 2 3 y ?%s 1.00 %d  0.00 0 d %.10f 0 %.10f phi %.10f \n"
             "31 obl_shapedgradient 12 2 3 x ?%s 1.00 %d  0.00 0 d %.10f 0 %.10f psi %.10f \n"
             "31 obl_shapedgradient 12 2 3 z ?%s 1.00 %d WAIT %d d %.10f a %.10f theta %.10f \n">);
// A delay line after the z line.
static_assert(
    !accepts<&orv::phase_encode3_oblshapedgradient,
             "31 obl_shapedgradient  12 2 3 x ?%s 1.00 %d  0.00 0 d %.10f 0 %.10f psi %.10f \n"
             "31 obl_shapedgradient 12 2 3 y ?%s 1.00 %d  0.00 0 d %.10f 0 %.10f phi %.10f \n"
             "31 obl_shapedgradient 12 2 3 z ?%s 1.00 %d WAIT %d d %.10f a %.10f theta %.10f \n"
             "10 delay  1 0 1 tep %.10f \n">);
// The y line carries no vsegsign %d or extra value, and z's wait slot is the literal 0.
static_assert(!accepts<&orv::phase_encode3_oblshapedgradient,
                       "36 pe_shaped3gradient  12 3 4 x  ?%s  1.00 1 0.00 0 0.00 0 d %.10f 0.0 "
                       "%.10f  0.00 0.0 0.00 0.0 \n"
                       "36 pe_shaped3gradient 12 3 4 y  ?%s  1.00 1 0.00 0 0.00 0 d %.10f 0.0 "
                       "%.10f  0.00 0.0 0.00 0.0 \n"
                       "36 pe_shaped3gradient 12 3 4 z  ?%s  1.00 1 NOWAIT 0  0.00 0 d %.10f a "
                       "%.10f  0.00 0.0 0.00 0.0 \n">);

// The phase-encode kind reads from its template which axes print a multiplier and a step: the
// chirps' y-encoding gradients step y only.
constexpr orv::GradientRecord chirpEncoding =
    "36 pe_shaped3gradient  12 3 4 x  ?%s  1.00 1 0.00 0 0.00 0 Gy_enc.duration %.10f 0.0 %.10f  "
    "0.00 0.0 0.00 0.0 \n"
    "36 pe_shaped3gradient 12 3 4 y  ?%s  1.00 1 0.00 0 vsegsign %d Gy_enc.duration %.10f 0.0 "
    "%.10f -Gysign*Gy_enc.amp %.10f  0.00 0.0 \n"
    "36 pe_shaped3gradient 12 3 4 z  ?%s  1.00 1 NOWAIT %d  0.00 0 Gy_enc.duration %.10f "
    "Gz_enc.amp %.10f  0.00 0.0 0.00 0.0 \n";
// GradientRecord is built from the literal at compile time, and the leading 36 becomes code.
static_assert(chirpEncoding.code == 36);
// Indices 0, 1 and 2 follow the x, y and z lines; only y holds vsegsign %d and the extra %.10f,
// and only y is flagged.
static_assert(!chirpEncoding.multiplier[0] && chirpEncoding.multiplier[1] &&
              !chirpEncoding.multiplier[2]);
static_assert(!chirpEncoding.step[0] && chirpEncoding.step[1] && !chirpEncoding.step[2]);
constexpr orv::GradientRecord readout =
    "31 obl_shaped3gradient  12 2 3 x ?%s 1.00 %d  0.00 0 epiro_grad.duration %.10f "
    "epiro_grad.roamp %.10f psi %.10f \n"
    "31 obl_shaped3gradient 12 2 3 y ?%s 1.00 %d  0.00 0 epiro_grad.duration %.10f 0.0 %.10f phi "
    "%.10f \n"
    "31 obl_shaped3gradient 12 2 3 z ?%s 1.00 %d NOWAIT %d epiro_grad.duration %.10f Gz_acq.amp "
    "%.10f theta %.10f \n";
// Spelled obl_shaped3gradient, the record still parses to code 31.
static_assert(readout.code == 31);

}  // namespace
