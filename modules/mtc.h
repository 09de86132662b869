// Magnetisation transfer and fat saturation: one shaped pulse at a frequency offset from the
// observe frequency (mtfrq, fsatfrq), then a crusher on all three axes. The builders set up the
// pulse with its calibrated powers, compute the crusher, store the module's duration (mtTime,
// fsatTime) and, with checkduty, add the crusher to the duty-cycle sums; the issuers play it.
// MT is switched by the host's "mt" (shape "mtpat", width "pmt"), fat saturation by the library's
// fsat (shape fsatpat, width pfsat). With its switch off a builder changes nothing (not even the
// duration) and an issuer issues nothing.
#pragma once

namespace orv {

void create_mtc();
void mtc();
void create_fatsat();
void fatsat();

}  // namespace orv
