// The host scanner runtime as every library folder may call it: parameter globals and getters,
// messages, shape services, rotation and the real-time handles. The raw statements are in
// host/statements.h (base/ only); the stand-in's own interface is host/standin.h.
// On this machine the host is our own stand-in (host/README.md fixes every value it leaves open).
#pragma once

#include <signal.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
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
    ProcessExit(int exitStatus, const std::string& why)
        : std::runtime_error(why), status(exitStatus)
    {
    }
};

// ---- outside input in messages and files from outside (host/files.cpp) ----

// Outside input (a parameter's text, a file's line, a tool's output, a name) as a message
// quotes it: every byte that is not printable ASCII escaped (\n, \t, \0, \x1b, ...; a backslash
// as \\), so no control byte reaches a terminal raw and printable text is shown as it is. Shown
// whole unless `limit` asks for a cut (after `limit` characters, with "..."; an escape is never
// cut in half). Applied to the quoted value, never to a whole message.
std::string printable(std::string_view text, std::size_t limit = std::string_view::npos);
// Outside input as a message quotes it in single quotes: printable(text, limit) between them. The
// one quoting of such a value; built in steps, as GCC 12 at -O2 takes "'" + text + "'" for an
// overlapping copy (a false -Wrestrict).
std::string quoted(std::string_view text, std::size_t limit = std::string_view::npos);

// The one rule for a name that becomes one component of a path (a shape, a table, a template, a
// generated shape's stem, a tool): not empty, no '/', no "..", and no byte at or below 0x20 (a
// blank or a control byte) nor 0x7f. Such a name can neither reach another directory nor break
// a line of a file or a terminal that shows it.
bool safeName(std::string_view name);

// What a file that is read may be, each kind with its largest size (host/README.md).
enum class InputKind {
    ParameterSet,  // a parameter set: kilobytes, an arrayed one a few megabytes
    Template,      // a generator's template: a few lines
    Calibration,   // the pulse calibration file: a line per coil
    Shape,         // an RF or gradient shape file: 1000000 steps are about 37 MB
};
std::uintmax_t maxInputBytes(InputKind kind);
const char* inputKindName(InputKind kind);  // "parameter set", "template", ...

struct InputCloser {
    void operator()(std::FILE* f) const noexcept
    {
        if (f) std::fclose(f);
    }
};
using InputFile = std::unique_ptr<std::FILE, InputCloser>;

// Why a file was not opened for reading.
enum class Refusal {
    None,
    Missing,     // nothing of that name (or a directory on its path is missing)
    CannotOpen,  // there, but open() fails (permissions, too many open files, ...)
    Directory,   // a directory
    NotRegular,  // a FIFO, a device, a socket
    TooLarge,    // larger than its kind's bound
    Link,        // a link, where none is followed
};
struct Input {
    InputFile file;  // null when refused
    Refusal refusal = Refusal::None;
    std::string why;  // "cannot be read (No such file or directory)", "is not a regular file (a
                      // FIFO, a device or a socket)", "is larger than N bytes, the most a shape
                      // file may hold", ...: for a message that names the path
    int error = 0;    // errno of a failed open (Missing, CannotOpen, Link)
    // The bytes `file` reads, as a number: the same number is the same bytes (a reader may keep
    // what it made of them under it); 0 when the file was not kept (too large, or a parameter
    // set).
    std::uint64_t version = 0;
};
// The one way a file from the user or system directory, or one a tool wrote, is opened for
// reading: O_RDONLY | O_NONBLOCK | O_CLOEXEC (opening never waits for a FIFO's writer), then
// fstat on the descriptor, so what is checked is what is read: only a regular file of at most
// maxInputBytes(kind). With `followLink` false a link is refused too (a file compared with what
// would be written in its place).
// A file the run has read and that has not changed since is answered from what was read,
// without opening it again (host/README.md, "Files the run has read"): an lstat of the path
// that reports the same file as the fstat of the descriptor it was read from (device, inode,
// size, modification and change times), where the change time can tell a later change; a path
// that reports anything else is opened and read as above.
Input openInput(const std::string& path, InputKind kind, bool followLink = true);
// The probe "can it be opened for reading", without waiting: a FIFO of that name counts as
// there. Nothing is read.
bool openableForReading(const std::string& path);

// A digest of bytes (128 bits): equal bytes have equal digests, and different bytes as good as
// never do. What a file held is kept as one where the bytes themselves would cost memory.
struct Digest {
    std::uint64_t low = 0, high = 0;
    friend bool operator==(const Digest&, const Digest&) = default;
};
Digest digestOf(std::string_view bytes);
// The same over several pieces in turn: add() then digest() is digestOf of the pieces joined.
class Digester {
public:
    void add(const void* data, std::size_t size);
    Digest digest() const;

private:
    std::uint64_t h1_ = 0, h2_ = 0, length_ = 0;
    unsigned char tail_[16] = {};
    std::size_t tailSize_ = 0;
};
// Whether `path` is a regular file (not a link) holding exactly `bytes`: what a writer of those
// bytes leaves in place. The file's identity is looked at first (a file the run read or compared
// and that has not changed since is answered without opening it), then its bytes.
bool inputHolds(const std::string& path, std::string_view bytes);
// The same for bytes known by their size and digest alone.
bool inputHoldsDigest(const std::string& path, std::uint64_t size, const Digest& digest);
// The run replaced or removed `path`: what it read there is no longer its bytes.
void forgetInput(const std::string& path);

// ---- parameter globals (loaded afresh from the parameter set at the start of every run) ----
// Numbers: the element's value of an arrayed parameter, else the parameter's first value;
// 0 when the set has no such parameter (defaults in host/README.md).
extern double gmax, trise, rof1, rof2, np, nt, nv, nv2, nv3, ns, sw, at, tr, te, thk, lro, lpe, pro,
    ppe, psi, phi, theta, p1, tep, gpropdelay, roff, ticks, alfa, arraydim;
// arraydim counts what the host acquires: array elements times the receivers in use times the
// counts (nv, nv2, nv3) of the loops that seqcon marks 's' (host/README.md).
extern double offsetx, offsety, offsetz;  // shown in the rotation display record
extern double p3, pw, psat, pi, ti, d1, pmt, aqtm, sfrq, pos1, pos2, pos3, vpsi, vphi, vtheta;
// Crushers, spoiler and diffusion lobes of the sequence.
extern double gcrush, tcrush, gspoil, tspoil, gdiff, tdelta, tDELTA;
extern double resto;   // Hz: offset of the observe frequency, shown with the slice offsets
extern int ix;         // array element of the run, from 1
extern int checkflag;  // host flag "checkflag" (0 unless the set says otherwise)
extern int OBSch;      // observe transmitter channel ("OBSch", default 1)
extern std::string seqcon, seqfil, orient, userdir, systemdir, ir, petable;
extern std::string p1pat, satpat, pipat, mt, mtpat, ws;
// Slice positions (cm): the values of "pss", the rest 0; an arrayed "pss" gives its element's
// value alone (S_getarray still reads every value). A set with more than maxSlices is refused.
inline constexpr int maxSlices = 256;
extern double pss[maxSlices];
// Coil figures "coilLimits": RMS current limits of the X, Y and Z coils, and the coil current
// at full gradient strength (an arrayed "coilLimits", like "pss", its element's value alone).
extern double coilLimits[4];

// ---- what a run's values come from (the gate of the building blocks, base/gate.h) ----
// The set whose values the globals were loaded with (a serial that every load and every edit of
// the installed set renews) and the element they were loaded for.
struct ElementValues {
    std::uint64_t set = 0;
    int element = 0;
};
ElementValues elementValues();
// Renewed by every beginElement, so that a run can tell a new element from another build of the
// same one.
std::uint64_t elementSerial();
// Appends to `names` the installed set's parameters whose value in the current element differs
// from their value in `other`'s element. False when that cannot be told: `other` holds the values
// of another set (or of none).
bool parametersDiffering(const ElementValues& other, std::vector<std::string>& names);
// Every host global as it stands now (the numbers by their bits, the lists, the texts and the
// directories), but those named in `except` (left out): equal snapshots are equal globals.
struct GlobalsSnapshot {
    std::vector<std::uint64_t> numbers;
    std::vector<std::string> texts;
    bool operator==(const GlobalsSnapshot&) const = default;
};
GlobalsSnapshot snapshotGlobals(std::span<const std::string_view> except);
// The number of runs ended through abort_message since the host was reset.
std::uint64_t abortsSoFar();

// ---- what the hardware can play: the bounds the sequence holds its parameters to ----
// (host/README.md, "Bounds"). Each keeps a run's records, tables and shape files small.
inline constexpr double maxPoints = 65536;          // np: points of one echo, real and imaginary
inline constexpr double maxLines = 4096;            // nv: phase-encode lines
inline constexpr double maxEchoWindow = 0.1;        // s: aqtm, and np / (2 sw)
inline constexpr double maxGradientPiece = 0.01;    // s: trise, trampfixed, skip, tblip
inline constexpr double maxGradientAdvance = 0.01;  // s: the size of tep
inline constexpr double minReceiverRate = 1e5;      // Hz: ddrsr, unless 0 (the default)
inline constexpr double maxGateEvents = 1e6;        // ticks
inline constexpr double maxSliceThickness = 1000;   // mm: thk
inline constexpr double maxFieldOfView = 100;       // cm: lro, lpe
inline constexpr std::int32_t maxWaveformSamples = 1000000;  // samples of one gradient waveform
// Characters of one text value of a parameter set, refused when the set is loaded: well above
// the 256- and 512-character buffers of the text getters' callers, so no message quotes more.
inline constexpr std::size_t maxTextValue = 4096;
// The shape generator's chirp: its step and its longest and shortest pulse.
inline constexpr double chirpStep = 4e-6;  // s
inline constexpr long maxChirpSteps = 1000000;
inline constexpr long minChirpSteps = 2;
inline constexpr double minChirpBandwidthProduct = 1;  // Rvalue
inline constexpr double minReferenceLength = 0.1;      // us: the reference pulse cpcor * p3 / 2

// ---- real-time variables and tables: fixed host handles (never looked inside) ----
inline constexpr int v1 = 1, v2 = 2, v3 = 3, v4 = 4, v5 = 5, v6 = 6, v7 = 7, v8 = 8, v9 = 9,
                     v10 = 10, v11 = 11, v12 = 12, v13 = 13, v14 = 14, v15 = 15, v16 = 16, v17 = 17,
                     v18 = 18, v19 = 19, v20 = 20, v21 = 21, v22 = 22, v23 = 23, v24 = 24, v25 = 25,
                     v26 = 26, v27 = 27, v28 = 28, v29 = 29, v30 = 30, v31 = 31, v32 = 32, v33 = 33,
                     v34 = 34, v35 = 35, v36 = 36, v37 = 37, v38 = 38, v39 = 39, v40 = 40, v41 = 41,
                     v42 = 42;
inline constexpr int zero = 50, one = 51, two = 52, three = 53;
inline constexpr int ct = 60, oph = 61, rtonce = 62;
// Named variables of the inversion-recovery module.
inline constexpr int vtest = 70, vir = 71, vnir = 72, vnirpulses = 73, vnir_ctr = 74,
                     vslice_ctr = 75, vslices = 76, virblock = 77, virslice_ctr = 78;
// Real-time tables t1 .. t60 have the handles 101 .. 160.
inline constexpr int tableHandle(int n)
{
    return 100 + n;
}
inline constexpr int t1 = 101, t2 = 102, t3 = 103, t4 = 104, t5 = 105, t6 = 106, t7 = 107, t8 = 108,
                     t9 = 109, t10 = 110;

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
// Stores the value (tree ignored) or the default; returns 0 when found, -1 when the default was
// used.
int getRealSetDefault(int tree, const char* name, double* address, double def);
// Nonzero when `name` is one of the comma-separated words of the text parameter "option".
int option_check(const char* name);
// A whole text as one number, in the "C" form whatever the locale: digits, a sign, a point, an
// exponent, "inf" or "nan" (no leading '+', no blank, no hexadecimal). Malformed when the text is
// not one number, OutOfRange beyond a double, NotFinite for "inf" and "nan"; `value` holds the
// number only with Ok.
enum class NumberRead { Ok, Malformed, OutOfRange, NotFinite };
NumberRead readNumber(std::string_view text, double& value);
// The receivers in use: the 'y' characters of a "rcvrs" text.
int receiversInUse(const char* rcvrs);

// The host's variable-information record; the program reads `size` (the number of values).
struct VarInfo {
    std::int16_t active;     // 1 when the parameter exists
    std::int16_t basicType;  // 1 number, 2 text
    std::int16_t size;       // number of values
    std::int16_t subtype;
};
// Fills `info` for the named parameter (tree ignored) and returns 0; for an unknown name returns
// -1 and leaves `info` as it was. Not a read of the parameter (unreadParameters still names it).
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
// Whether `path` fits a host buffer of `cap` characters (its terminator included). A path that
// does not is warned about, naming it, when something of that name is there, so that the miss
// that follows is never a quiet one.
bool fitsHostBuffer(const std::string& path, std::size_t cap = 256);
// Looks for `name` + `suffix` in `subdir` of userdir, then systemdir; writes the full path into
// `path` (capacity `cap`) and returns nonzero when a file with the access `mode` is found.
int appdirFind(const char* name, const char* subdir, char* path, const char* suffix, int mode,
               std::size_t cap = 256);
// The width (s) the host plays for `shape` when asked for `width` on `channel`.
double gen_shapelistpw(const char* shape, double width, int channel);
// The width (s) the host plays `steps` steps of a shape in when asked for `width`: each step on a
// whole number of 50 ns ticks, at least one. A width that is not positive and finite comes back
// as it is.
double playedWidth(double width, double steps);
// A gradient shape file as the gradient system plays it: "<userdir>/shapelib/<name>.GRD", read
// through the opener. A statement plays its samples scaled to the amplitude it is issued with
// at the file's STRENGTH, so a sample is the line's DAC value over 32767 (each line's count of
// it in turn), the statement's amplitude times it what plays; RESOLUTION s apart. `steepest` is
// the largest step between samples, from 0 before the first and to 0 after the last. The same
// bytes are read once (Input::version).
struct GradientShape {
    std::vector<double> samples;
    double resolution = 0;  // s
    double largest = 0;     // the largest sample magnitude (1 unless STRENGTH is no sample's)
    double steepest = 0;
};
// Null where there is nothing the host can judge: a name that is not a safe name, no file that
// can be read, or one that is not a shape file as the host reads it (a header line "#
// RESOLUTION: r" with r above 0 and finite, then "value<TAB>count" lines of whole DAC values of at
// most 32767 in magnitude and counts from 1, at most maxWaveformSamples samples in all).
std::shared_ptr<const GradientShape> gradientShape(std::string_view name);
// The same shape's figures alone (its sample count, RESOLUTION, largest sample and steepest step
// as GradientShape gives them), read without holding its samples, so that a check that needs no
// sample (a bound on them) costs no memory a sample: nullopt where gradientShape gives null.
struct GradientShapeFigures {
    std::size_t count = 0;
    double resolution = 0;  // s
    double largest = 0;
    double steepest = 0;
    // The version of the bytes read (never the same for other bytes; 0 where the opener gives
    // none), so that a caller can keep what it judged of them.
    std::uint64_t version = 0;
};
std::optional<GradientShapeFigures> gradientShapeFigures(std::string_view name);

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
// The fields the program reads, where the host's record holds them.
static_assert(offsetof(GeneratedShape, pw) == 8 && offsetof(GeneratedShape, pwr) == 16 &&
              offsetof(GeneratedShape, pwrf) == 24 && offsetof(GeneratedShape, name) == 72);
GeneratedShape getRsh(const char* name);
// The record block that the shape generator writes into a generated shape file's header and
// getRsh reads back: the line "# Generated shape record:" and the lines name, pw (s), pwr (dB),
// pwrf and steps, numbers with 17 digits. The next "# ***" line of the header ends the block.
std::string generatedShapeRecord(std::string_view name, double pw, double pwr, double pwrf,
                                 long steps);
// Where the host's tools (the shape generator "Rudo") live; "" when not set.
const std::string& toolDirectory();
// Runs the tool args[0] from the tool directory with the argument vector `args`, without a shell,
// and waits for it; the call log shows it as `command`. Returns its exit status (128 + the signal
// that ended it) with what it printed in `output`, or -1 with the reason when it cannot be run.
// The tool runs in a process group of its own with a watcher: it and what it starts there die
// with the caller, however the caller ends (host/README.md). A tool that failed leaves no
// temporary file of its own.
int runTool(const char* command, const std::vector<std::string>& args, std::string& output);
// The signals that end a run (its handlers remove the temporary files it has open).
inline constexpr int kEndingSignals[] = {SIGTERM, SIGINT, SIGHUP};
// The ending signals held back while alive, so that none ends the process between two steps
// that must go together (a temporary file made and registered, a tool started and noted).
class EndingSignalsHeld {
public:
    EndingSignalsHeld();
    ~EndingSignalsHeld();
    EndingSignalsHeld(const EndingSignalsHeld&) = delete;
    EndingSignalsHeld& operator=(const EndingSignalsHeld&) = delete;
    // The mask as it was before.
    const sigset_t& previous() const { return previous_; }

private:
    sigset_t previous_;
};
// The process id of the tool runTool waits for, 0 when none. A run ended by a signal ends its
// tool with it, so nothing the tool writes lands after the run (read from a signal handler).
int runningTool() noexcept;
// How long a tool that an ending signal was passed on to has to end by itself before it is
// killed: a stopped tool is woken, a deaf one does not keep the run from ending.
inline constexpr long kToolEndingGraceMs = 2000;
// From the handler of an ending signal, async-signal-safe: passes `signal` and SIGCONT on to the
// running tool's process group, waits for the tool at most kToolEndingGraceMs, then kills the
// group and waits for the tool, and removes the temporary files the tool left in the directory it
// writes (a killed tool cannot remove its own). Nothing when no tool runs.
void endRunningTool(int signal) noexcept;
// The first part of the name of a temporary file a writer of the project makes beside its
// destination: ".orv-tmp.<process id>.<count>".
inline constexpr char kTemporaryPrefix[] = ".orv-tmp.";

// Rotation of the gradient axes: modules that rotate with a real host call in every build
// call it directly.
void set_rotation_matrix(double psi, double phi, double theta);
// The rotation the gradients issued now play in: the last that set_rotation_matrix set in this
// run (the statement layer's display and timing builds, whose rotation is a record, set it too);
// `set` false before any, when they play in the imaging orientation, psi, phi and theta.
struct Rotation {
    bool set = false;
    double psi = 0, phi = 0, theta = 0;
};
Rotation rotationInEffect();

// ---- host calls of every build ----
void settable(int table, int count, const int* values);
void setacqmode(int mode);
void loop_check();
void g_setExpTime(double seconds);

}  // namespace host
