// The host's raw statements, list calls and display/timing sinks. Only base/ includes this:
// the library issues statements through its statement layer, which picks the running build's
// form, so no module can play an acquisition statement in the display build.
#pragma once

#include "host/host.h"

namespace host {

// ---- statements of the acquisition build (recorded in order, never executed) ----
void status(int state);
void delay(double time);
void genPower(double power, int channel);
void genPowerF(double power, int channel);
void genPhase(int phase, int channel);
void rcvroff();
void splineon(int number);
void splineoff(int number);
void xgate(double events);
void grad_advance(double time);
void ifzero(int variable);
void elsenz(int variable);
void endif(int variable);
void ifrtEQ(int a, int b, int result);
void loop(int countVariable, int counter);
void endloop(int counter);
void nowait_loop(double count, int countVariable, int counter);
void nowait_endloop(int counter);
// List modes are characters ('c', 's', 'i') passed as integers.
void msloop(int mode, double count, int countVariable, int counter);
void endmsloop(int mode, int counter);
void F_initval(double value, int variable);
void assign(int source, int destination);
void add(int a, int b, int destination);
void sub(int a, int b, int destination);  // destination = a - b
void dbl(int a, int destination);
void incr(int variable);
void mod2(int a, int destination);
void modn(int a, int b, int destination);
void getelem(int table, int index, int destination);
void startacq(double time);
void acquire(double points, double dwell);
void sample(double time);
void endacq();
void genRFShapedPulse(double width, const char* shape, int phase, double rof1, double rof2,
                      double g1, double g2, int channel);
void genRFPulse(double width, int phase, double rof1, double rof2, int channel);
void gen_shapedpulseoffset(const char* shape, double width, int phase, double rof1, double rof2,
                           double offset, int channel);
// 19 arguments: an empty shape name plays nothing on that axis.
void phase_encode3_oblshapedgradient(const char* shapeX, const char* shapeY, const char* shapeZ,
                                     double width, double ampX, double ampY, double ampZ,
                                     double stepX, double stepY, double stepZ, int multX, int multY,
                                     int multZ, double limX, double limY, double limZ, int loops,
                                     int wait, int tag);

// The rotation in effect (host.h) set without a statement: the display and timing builds'
// rotation, which is a record, and a counting pass, which issues none.
void setRotationInEffect(const Rotation& rotation);

// ---- frequency and shape lists (acquisition build) ----
// list[i] = nuc_gamma() * gradient * positions[i] + offset, for i < (int)count.
void gen_offsetlist(const double* positions, double gradient, double offset, double* list,
                    double count, int mode, int channel);
// list[i] = nuc_gamma() * gradients[i] * positions[i] + offset.
void gen_offsetglist(const double* positions, const double* gradients, double offset, double* list,
                     double count, int mode, int channel);
// Returns nuc_gamma() * gradient * position (Hz).
double gen_poffset(double position, double gradient, int channel);
void S_position_offset_list(const double* positions, double gradient, double count, double resto,
                            int channel, int shapeList, int index);
// Returns the shape-list number: 1, 2, 3, ... in the order of the run's list calls.
int gen_shapelist_init(const char* shape, double width, const double* offsets, double count,
                       double fraction, int mode, int channel);
void gen_shapedpulselist(int shapeList, double width, int phase, double rof1, double rof2, int mode,
                         int index, int channel);
void loadtable(const char* name);

// ---- display and timing sinks ----
// One display record: the text is `format` formatted with the values (printf rules). Returns 0,
// but for a "44 poffset" record the frequency gen_poffset would give for the record's position
// and gradient (the first two numbers after "pro"), rounded to the nearest Hz.
int ZEVprint(double duration, const char* format, ...) __attribute__((format(printf, 2, 3)));
// A timing record of exactly four arguments (both counts 0).
void ZEVtimer(int code, int sub, int nInts, int nReals);
// A timing record with the four integer slots and nReals doubles.
void ZEVtimer(int code, int sub, int nInts, int nReals, const int ints[4], const double* reals);
// Display-side list calls; each returns or records as its acquisition counterpart would.
int zev_shapelist(const char* statement, int n1, int n2, const char* shape, double width,
                  const double* offsets, double count, double fraction, int mode, const char* e1,
                  const char* e2, const char* e3, const char* e4, const char* e5, const char* e6);
void zev_shapedpulselist(const char* statement, int n1, int n2, int shapeList, double width,
                         int phase, double rof1, double rof2, int mode, int index, const char* e1,
                         const char* e2, const char* e3, const char* e4, const char* e5,
                         const char* e6, const char* e7);
void zev_poffset_list(const char* statement, int n1, int channel, const double* positions,
                      double gradient, double count, double resto, int shapeList, int index,
                      const char* e1, const char* e2, const char* e3, const char* e4,
                      const char* e5, const char* e6);
void zev_loadtable(const char* name);

}  // namespace host
