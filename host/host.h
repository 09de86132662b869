// The host scanner runtime's operations and parameter globals, as the program calls them.
// On this machine they are implemented by our own stand-in (see host/README.md for every value
// the stand-in fixes: handle numbers, list numbers, formulas, what ZEVprint returns).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace host {

// Thrown by abort_message: the run ends; the runner catches it at the entry point.
struct RunAborted : std::runtime_error {
    explicit RunAborted(const std::string& message) : std::runtime_error(message) {}
};

// Thrown where the library ends the whole process (string handles and kernel summaries that
// could not get memory); the runner turns it into a non-zero exit status.
struct ProcessExit : std::runtime_error {
    int status;
    ProcessExit(int exitStatus, const std::string& why) : std::runtime_error(why), status(exitStatus) {}
};

// ---- parameter globals (loaded afresh from the parameter set at the start of every run) ----
// Numbers: the element's value of an arrayed parameter, else the parameter's first value;
// 0 when the set has no such parameter (defaults in host/README.md).
extern double gmax, trise, rof1, rof2, np, nt, nv, nv2, nv3, ns, sw, at, tr, te, thk, lro, lpe, pro,
    ppe, psi, phi, theta, p1, tep, gpropdelay, roff, ticks, alfa, arraydim;
extern double offsetx, offsety, offsetz;  // shown in the rotation display record
extern double p3, pw, psat, pi, ti, d1, pmt, aqtm, sfrq, pos1, pos2, pos3, vpsi, vphi, vtheta;
// Crushers, spoiler and diffusion lobes of the sequence.
extern double gcrush, tcrush, gspoil, tspoil, gdiff, tdelta, tDELTA;
extern int ix;         // array element of the run, from 1
extern int checkflag;  // host flag "checkflag" (0 unless the set says otherwise)
extern int OBSch;      // observe transmitter channel ("OBSch", default 1)
extern std::string seqcon, seqfil, orient, userdir, systemdir, ir, petable;
extern std::string p1pat, satpat, pipat, mt, mtpat, ws;
// Slice positions (cm): the values of "pss", the rest 0. A set with more is refused.
inline constexpr int maxSlices = 256;
extern double pss[maxSlices];
// Coil figures "coilLimits": RMS current limits of the X, Y and Z coils, and the coil current
// at full gradient strength.
extern double coilLimits[4];

// ---- real-time variables and tables: fixed host handles (never looked inside) ----
inline constexpr int v1 = 1, v2 = 2, v3 = 3, v4 = 4, v5 = 5, v6 = 6, v7 = 7, v8 = 8, v9 = 9,
                     v10 = 10, v11 = 11, v12 = 12, v13 = 13, v14 = 14, v15 = 15, v16 = 16,
                     v17 = 17, v18 = 18, v19 = 19, v20 = 20, v21 = 21, v22 = 22, v23 = 23,
                     v24 = 24, v25 = 25, v26 = 26, v27 = 27, v28 = 28, v29 = 29, v30 = 30,
                     v31 = 31, v32 = 32, v33 = 33, v34 = 34, v35 = 35, v36 = 36, v37 = 37,
                     v38 = 38, v39 = 39, v40 = 40, v41 = 41, v42 = 42;
inline constexpr int zero = 50, one = 51, two = 52, three = 53;
inline constexpr int ct = 60, oph = 61, rtonce = 62;
// Named variables of the inversion-recovery module.
inline constexpr int vtest = 70, vir = 71, vnir = 72, vnirpulses = 73, vnir_ctr = 74,
                     vslice_ctr = 75, vslices = 76, virblock = 77, virslice_ctr = 78;
// Real-time tables t1 .. t60 have the handles 101 .. 160.
inline constexpr int tableHandle(int n) { return 100 + n; }
inline constexpr int t1 = 101, t2 = 102, t3 = 103, t4 = 104, t5 = 105, t6 = 106, t7 = 107,
                     t8 = 108, t9 = 109, t10 = 110;

// ---- parameter access by name (reads the parameter set, not the globals a run changed) ----
double getval(const char* name);       // warns and returns 0 when missing
double getvalnwarn(const char* name);  // returns 0 silently when missing
// Copy a text parameter into buf (capacity cap, including the terminator); warns when cut.
// Returns 0 when the parameter exists, -1 otherwise (buf then holds "").
int getstr(const char* name, char* buf, std::size_t cap);
int getstrnwarn(const char* name, char* buf, std::size_t cap);
// Copy up to sizeBytes / sizeof(double) values; returns the number of values the parameter has
// (all its values, arrayed or not); 0 when it is missing or not a number parameter.
int S_getarray(const char* name, double* buf, int sizeBytes);
// Stores the value (tree ignored) or the default; returns 0 when found, -1 when the default was used.
int getRealSetDefault(int tree, const char* name, double* address, double def);
// Nonzero when `name` is one of the comma-separated words of the text parameter "option".
int option_check(const char* name);

// The host's variable-information record; the program reads `size` (the number of values).
struct VarInfo {
    std::int16_t active;     // 1 when the parameter exists
    std::int16_t basicType;  // 1 number, 2 text
    std::int16_t size;       // number of values
    std::int16_t subtype;
};
// Fills `info` for the named parameter (tree ignored) and returns 0; for an unknown name returns
// -1 and leaves `info` as it was.
int P_getVarInfo(int tree, const char* name, VarInfo* info);
// The number of values of the named parameter as P_getVarInfo gives it (16-bit count, widened);
// 0 for an unknown name.
int P_getVarInfoCount(const char* name);

// ---- command channel and messages ----
void putCmd(const char* format, ...) __attribute__((format(printf, 1, 2)));
[[noreturn]] void abort_message(const char* format, ...) __attribute__((format(printf, 1, 2)));
void warn_message(const char* format, ...) __attribute__((format(printf, 1, 2)));
void text_message(const char* format, ...) __attribute__((format(printf, 1, 2)));

// ---- physics and hardware figures ----
double nuc_gamma();  // Hz/G of the observed nucleus ("nucgamma", else the nucleus "tn")
// The gradient energy per physical axis: the three values of "gradenergy" (0 when absent).
void getgradpowerintegral(double energy[3]);

// ---- application directories and RF shape services (implemented in host/shapes.cpp) ----
// Looks for `name` + `suffix` in `subdir` of userdir, then systemdir; writes the full path into
// `path` (capacity `cap`) and returns nonzero when a file with the access `mode` is found.
int appdirFind(const char* name, const char* subdir, char* path, const char* suffix, int mode,
               std::size_t cap = 256);
// The width (s) the host plays for `shape` when asked for `width` on `channel`.
double gen_shapelistpw(const char* shape, double width, int channel);
// The host's record of a generated shape (328 bytes; the program reads pw, pwr, pwrf, name).
struct GeneratedShape {
    std::int32_t status;
    std::int32_t numPoints;
    double pw;    // s
    double pwr;   // dB
    double pwrf;  // 0..4095
    double reserved[5];
    char name[256];
};
static_assert(sizeof(GeneratedShape) == 328);
GeneratedShape getRsh(const char* name);
// Where the host's tools (the shape generator "Rudo") live; "" when not set.
const std::string& toolDirectory();
void setToolDirectory(std::string dir);

// ---- statements of the acquisition build (recorded in order, never executed) ----
void status(int state);
void set_rotation_matrix(double psi, double phi, double theta);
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
                                     double stepX, double stepY, double stepZ, int multX,
                                     int multY, int multZ, double limX, double limY, double limZ,
                                     int loops, int wait, int tag);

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

// ---- host calls of every build ----
void settable(int table, int count, const int* values);
void setacqmode(int mode);
void loop_check();
void g_setExpTime(double seconds);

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

// =====================================================================================
// The stand-in's own interface (runner and tests): parameter sets, array elements, the log.
// =====================================================================================

// One parameter of a set: numbers or texts, one or more values.
struct Parameter {
    std::string name;
    bool isText = false;
    std::vector<double> reals;
    std::vector<std::string> texts;
    int line = 0;  // line in its file (0 when set by a program)
    std::size_t count() const { return isText ? texts.size() : reals.size(); }
};

// A bad parameter file (or a bad "array"): what() reads "FILE:LINE: REASON".
struct ParameterError : std::runtime_error {
    std::string file;
    int line;
    std::string reason;
    ParameterError(std::string f, int l, std::string why);
};

class ParameterSet {
public:
    // Parses a parameter file; throws ParameterError naming file, line and reason.
    static ParameterSet parseFile(const std::string& path);
    static ParameterSet parseText(const std::string& text, const std::string& fileName = "<text>");

    const Parameter* find(const std::string& name) const;
    // Adds or replaces a parameter (programs and tests; "array" is re-expanded).
    void setReal(const std::string& name, std::vector<double> values);
    void setText(const std::string& name, std::vector<std::string> values);
    const std::vector<Parameter>& parameters() const { return params_; }

    // The array layout: the number of elements, and for element ix (from 1) the value index
    // of a parameter (0 for a parameter that is not arrayed). Throws ParameterError for a bad
    // "array" text.
    int elements() const { return elements_; }
    std::size_t valueIndex(const std::string& name, int ix) const;
    void expandArray();

private:
    void put(Parameter p);
    std::vector<Parameter> params_;
    std::string file_;
    // One group per listed name or parenthesised group: its names and their value count.
    struct Group {
        std::vector<std::string> names;
        std::size_t count = 1;
    };
    std::vector<Group> groups_;
    int elements_ = 1;
};

// Installs a parameter set as the host's (replacing any other) and loads element 1.
void loadParameterSet(ParameterSet set);
const ParameterSet& parameterSet();
// Sets a parameter of the installed set (tests); the globals follow at the next beginElement.
void setParameter(const std::string& name, double value);
void setParameter(const std::string& name, std::vector<double> values);
void setTextParameter(const std::string& name, const std::string& value);
// The number of array elements of the installed set ("arraydim").
int arrayElements();
// Starts array element `element` (from 1): loads every host global afresh from the set with
// that element's values and restarts the run's list numbers.
void beginElement(int element);
// userdir and systemdir of the runs (kept over every element).
void setDirectories(const std::string& user, const std::string& system);

// The ordered log of every host call.
enum class Stream { Statement, Command, Message };
struct LogEntry {
    Stream stream;
    std::string call;               // "delay", "ZEVprint", "putCmd", "warn_message", ...
    std::vector<std::string> args;  // each argument as text (numbers shortest round-trip)
    std::string text;               // the rendered line(s): see host/README.md
    double duration = 0;            // ZEVprint's duration argument
    int element = 0;                // ix when the call was made
};
const std::vector<LogEntry>& callLog();
// Views: the rendered texts of one stream, in order.
std::vector<std::string> statements();
std::vector<std::string> commands();
std::vector<std::string> messages();
// All rendered texts of one stream joined (each ends in a newline).
std::string streamText(Stream stream);
void clearLog();
// Called for every entry as it is logged (write-through); an empty function removes it.
using LogSink = std::function<void(const LogEntry&)>;
LogSink setLogSink(LogSink sink);

// Puts the whole stand-in back to its process-start state: no parameter set, zero globals,
// empty log, no sink, no directories, no tool directory.
void resetHost();
inline void resetForTests() { resetHost(); }

}  // namespace host
