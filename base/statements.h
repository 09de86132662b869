// The statement layer: one function per host statement, with the host's name and argument order.
// In the acquisition build each calls the host's statement; in the display build it hands the
// call site's display template and the statement's values to ZEVprint (reals rounded to single
// precision, the duration not); in the timing build it reports the timing record to ZEVtimer.
//
// Each call site passes its display template as a string literal. The template is checked at
// compile time against the statement: its header (code, name, class and counts, as the host's
// description of the statement gives it, host/waits.h) and the kinds of its conversions must be
// those the statement hands over, so a template cannot drift from the values printed into it.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "host/waits.h"

namespace orv {

// How far below zero a wait may lie from rounding before the statement layer refuses it (the
// statements' waits are those host/waits.h describes). A wait below it, or not finite, ends the
// run naming the statement and its label: the text its display template shows before the time
// (a pulse's or a gradient's width, an acquisition's dwell; a list statement's text of its
// width), "delay 'te_delay1/2': the delay is a negative time (-0.009068 s)", or the statement
// alone where the template shows none.
inline constexpr double kWaitRounding = host::waitRounding;

namespace record {

template <std::size_t N>
struct Literal {
    char s[N]{};
    consteval Literal(const char (&text)[N])
    {
        for (std::size_t i = 0; i < N; ++i) s[i] = text[i];
    }
};

// Not constexpr: reaching it while a template is checked fails the build.
void displayTemplateDoesNotMatchItsStatement();

// Whether `text` begins with `prefix`, leaving out the prefix's character at `skip` (npos: none).
consteval bool startsWith(const char* text, std::string_view prefix,
                          std::size_t skip = std::string_view::npos)
{
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        if (i == skip) continue;
        if (*text++ != prefix[i]) return false;
    }
    return true;
}

// The description of the statement a record is printed for; the build fails for one the host
// does not describe, or one that prints no record of its own.
constexpr const host::Statement& describedRecord(std::string_view name)
{
    const std::size_t i = host::placeOf(name);
    if (i == host::notDescribed || host::recordsOf(host::describedStatements[i]).shown[0].empty())
        displayTemplateDoesNotMatchItsStatement();
    return host::describedStatements[i];
}

// The kinds of a template's conversions, in order: 'd' ("%d"), 'f' ("%.10f"), 'c' ("%c"),
// 's' ("%s"); "%%" is literal. With `oneLine` the scan stops at the first newline.
// Returns false for any other conversion.
consteval bool conversionsOf(const char* text, char* out, std::size_t cap, std::size_t& count,
                             bool oneLine)
{
    count = 0;
    for (const char* p = text; *p; ++p) {
        if (oneLine && *p == '\n') break;
        if (*p != '%') continue;
        char kind = 0;
        if (p[1] == '%') {
            ++p;
            continue;
        }
        if (p[1] == 'd' || p[1] == 'c' || p[1] == 's') {
            kind = p[1];
            p += 1;
        } else if (p[1] == '.' && p[2] == '1' && p[3] == '0' && p[4] == 'f') {
            kind = 'f';
            p += 4;
        } else {
            return false;
        }
        if (count + 1 >= cap) return false;
        out[count++] = kind;
    }
    out[count] = 0;
    return true;
}

consteval bool sameText(const char* a, const char* b)
{
    for (; *a && *b; ++a, ++b)
        if (*a != *b) return false;
    return *a == *b;
}

// One line ending in its only newline, the given header, exactly the given conversions.
consteval bool matchesRecord(const char* text, std::string_view header, const char* kinds)
{
    if (!startsWith(text, header)) return false;
    std::size_t len = 0;
    for (const char* p = text; *p; ++p) {
        if (*p == '\n' && p[1] != 0) return false;
        ++len;
    }
    if (len == 0 || text[len - 1] != '\n') return false;
    char found[32] = {};
    std::size_t n = 0;
    if (!conversionsOf(text, found, sizeof found, n, false)) return false;
    return sameText(found, kinds);
}

}  // namespace record

// A one-line display record template of the statement `Name` (host/waits.h gives its header),
// with the conversions given; it carries the statement's description, whose codes the timing
// build reports.
template <record::Literal Name, record::Literal Kinds>
struct Record {
    static constexpr const host::Statement& statement = record::describedRecord(Name.s);
    const char* text;
    consteval Record(const char* t) : text(t)
    {
        if (!record::matchesRecord(t, host::recordsOf(statement).shown[0], Kinds.s))
            record::displayTemplateDoesNotMatchItsStatement();
    }
};

// The three-line display record of a gradient statement (x, y, z): one of the kinds the host's
// description gives, "31 obl_shapedgradient", "31 obl_shaped3gradient" or the phase-encoding
// "36 pe_shaped3gradient".
// The first two kinds' lines carry: shape name, loop count, [z: wait flag], width, static
// amplitude, angle. The phase-encoding kind's lines carry: shape name, [z: wait flag],
// [multiplier], width, static amplitude, [step]; which axes print a multiplier or a step is read
// from the template.
struct GradientRecord {
    static constexpr const host::Statement& statement =
        record::describedRecord("phase_encode3_oblshapedgradient");
    const char* text;
    int code = 0;              // the timing record's: the kind's
    bool phaseEncode = false;  // the phase-encoding kind
    bool multiplier[3] = {false, false, false};
    bool step[3] = {false, false, false};
    consteval GradientRecord(const char* t) : text(t)
    {
        if (!check(t)) record::displayTemplateDoesNotMatchItsStatement();
    }

private:
    consteval bool check(const char* t)
    {
        // The y and z lines' header has one blank fewer after the name: the first of the two.
        std::string_view header;
        std::size_t fewer = 0;
        for (std::size_t k = 0; k < statement.shown.size(); ++k) {
            const std::string_view& h = statement.shown[k];
            if (h.empty() || !record::startsWith(t, h)) continue;
            header = h;
            fewer = h.find("  ");
            phaseEncode = k == statement.shown.size() - 1;
        }
        if (header.empty() || fewer == std::string_view::npos) return false;
        code = host::headerCode(header);
        const char* line = t;
        const char axes[3] = {'x', 'y', 'z'};
        for (int axis = 0; axis < 3; ++axis) {
            const std::size_t skip = axis == 0 ? std::string_view::npos : fewer;
            if (!record::startsWith(line, header, skip)) return false;
            const std::size_t h = header.size() - (axis == 0 ? 0 : 1);
            if (line[h] != axes[axis] || line[h + 1] != ' ') return false;
            char found[16] = {};
            std::size_t n = 0;
            if (!record::conversionsOf(line, found, sizeof found, n, true)) return false;
            const bool z = axis == 2;
            if (!phaseEncode) {
                if (!record::sameText(found, z ? "sddfff" : "sdfff")) return false;
            } else {
                // s [d wait] [d multiplier] f f [f step]
                std::size_t i = 0;
                if (found[i++] != 's') return false;
                if (z && found[i++] != 'd') return false;
                if (found[i] == 'd') {
                    multiplier[axis] = true;
                    ++i;
                }
                if (found[i] != 'f' || found[i + 1] != 'f') return false;
                i += 2;
                if (found[i] == 'f') {
                    step[axis] = true;
                    ++i;
                }
                if (found[i] != 0) return false;
            }
            while (*line && *line != '\n') ++line;
            if (*line != '\n') return false;
            ++line;
        }
        return *line == 0;
    }
};

// Expression texts of the display-side list calls (the sources of the values, e.g. "ns").
template <std::size_t N>
using ListTexts = std::array<const char*, N>;

// ---- statements ----
void status(int state, Record<"status", "d"> shown = "87 status  0 1 0 A %d \n");
// The sequence's rotation statement. Modules that rotate into their own frame call the host
// directly in every build. Either sets the rotation the gradients after it play in, in every
// build (host::rotationInEffect).
void set_rotation_matrix(double psi, double phi, double theta,
                         Record<"set_rotation_matrix", "ffffff"> shown =
                             "120 rotate  1 0 6  psi %.10f phi %.10f theta %.10f  offsetx %.10f "
                             "offsety %.10f offsetz %.10f \n");
void delay(double time, Record<"delay", "f"> shown);
void genPower(double power, int channel, Record<"genPower", "f"> shown);
void genPowerF(double power, int channel, Record<"genPowerF", "f"> shown);
void genPhase(int phase, int channel, Record<"genPhase", "d"> shown = "41 txphase  1 1 0 0 %d \n");
void rcvroff(Record<"rcvroff", ""> shown = "53 rcvroff  1 2 0 off 0 1 1 \n");
void splineon(int number, Record<"splineon", ""> shown = "84 sp1on  1 1 0 1 1 \n");
void splineoff(int number, Record<"splineoff", ""> shown = "84 sp1off  1 1 0 1 0 \n");
void xgate(double events, Record<"xgate", "f"> shown = "93 xgate  1 0 1 ticks %.10f \n");
// Acquisition build only: the display and timing builds issue neither a record nor a call.
void grad_advance(double time);
void ifzero(int variable, Record<"ifzero", "d"> shown);
void elsenz(int variable, Record<"elsenz", "d"> shown);
void endif(int variable, Record<"endif", "d"> shown);
void ifrtEQ(int a, int b, int result, Record<"ifrtEQ", "ddd"> shown);
void loop(int countVariable, int counter, Record<"loop", "dd"> shown);
void endloop(int counter, Record<"endloop", "d"> shown);
void nowait_loop(double count, int countVariable, int counter, Record<"nowait_loop", "dd"> shown);
void nowait_endloop(int counter, Record<"nowait_endloop", "d"> shown);
// `mode` is the slice-loop mode character (the host's seqcon[1]).
void msloop(int mode, double count, int countVariable, int counter,
            Record<"msloop", "cdddf"> shown);
void endmsloop(int mode, int counter, Record<"endmsloop", "cdd"> shown);
void F_initval(double value, int variable, Record<"F_initval", "df"> shown);
void assign(int source, int destination, Record<"assign", "dd"> shown);
void add(int a, int b, int destination, Record<"add", "ddd"> shown);
void sub(int a, int b, int destination, Record<"sub", "ddd"> shown);
void dbl(int a, int destination, Record<"dbl", "dd"> shown);
void incr(int variable, Record<"incr", "d"> shown);
void mod2(int a, int destination, Record<"mod2", "dd"> shown);
void modn(int a, int b, int destination, Record<"modn", "ddd"> shown);
void getelem(int table, int index, int destination, Record<"getelem", "ddd"> shown);
void startacq(double time, Record<"startacq", "f"> shown = "137 startacq  1 0 1 alfa %.10f \n");
void acquire(double points, double dwell,
             Record<"acquire", "ff"> shown = "1 acquire  1 0 2 np %.10f 1/sw %.10f \n");
void sample(double time, Record<"sample", "f"> shown);
void endacq(Record<"endacq", ""> shown = "12 endacq  0 0 0 \n");
void genRFShapedPulse(double width, const char* shape, int phase, double rof1, double rof2,
                      double g1, double g2, int channel, Record<"genRFShapedPulse", "ffsdf"> shown);
void genRFPulse(double width, int phase, double rof1, double rof2, int channel,
                Record<"genRFPulse", "ffdf"> shown);
// genRFPulse whose display record shows rof1 and rof2 unrounded (the tagging train's sub-pulses).
void genRFPulseExactGates(double width, int phase, double rof1, double rof2, int channel,
                          Record<"genRFPulse", "ffdf"> shown);
void gen_shapedpulseoffset(const char* shape, double width, int phase, double rof1, double rof2,
                           double offset, int channel,
                           Record<"gen_shapedpulseoffset", "ffdsdff"> shown);
// A gradient statement that plays on several logical axes at once is held to gmax and
// gmax/trise on every physical axis (base/physical.h), whoever issues it, in every build and in a
// counting pass alike: the shape file each axis names (host::gradientShape) at the amplitude it
// is issued with, rotated by the rotation in effect (host::rotationInEffect; in a counting pass,
// the imaging orientation until the issuer counted rotates). A step times a multiplier variable
// is taken at both signs, as the sequence's segment sign plays it; a shape without a file it can
// read plays nothing it can judge. Beyond a limit the run ends naming the statement by its label
// (as a wait's refusal does), the shapes with their amplitudes and the figures:
// "phase_encode3_oblshapedgradient 'crush.duration': 'crush1' at 3 G/cm on x and y together:
// 4.047 G/cm on physical axis Y at psi 115, phi 135, theta 115, above gmax (4 G/cm): lower its
// amplitudes", in a counting pass after "playedTime(issuer): ". A check of the library's that
// names the parameters to change comes before the stream where it has one (modules/oblique.h).
void phase_encode3_oblshapedgradient(const char* shapeX, const char* shapeY, const char* shapeZ,
                                     double width, double ampX, double ampY, double ampZ,
                                     double stepX, double stepY, double stepZ, int multX, int multY,
                                     int multZ, double limX, double limY, double limZ, int loops,
                                     int wait, int tag, GradientRecord shown);

// ---- frequency and shape lists ----
// Outside the acquisition build the list is not computed: it is set to zeros.
void gen_offsetlist(const double* positions, double gradient, double offset, double* list,
                    double count, int mode, int channel,
                    Record<"gen_offsetlist", ""> shown = "12 offsetlist  0 0 0 \n");
void gen_offsetglist(const double* positions, const double* gradients, double offset, double* list,
                     double count, int mode, int channel,
                     Record<"gen_offsetglist", ""> shown = "12 offsetglist  0 0 0 \n");
// Acquisition: the host's frequency. Display: the integer ZEVprint returns for the "44 poffset"
// record (the caller negates it as it would the frequency). Timing: no frequency is computed and
// 0 is returned; the caller leaves roff as it is. `resto` is shown in the display record only
// (with its double value, not rounded).
double gen_poffset(double position, double gradient, int channel, double resto,
                   Record<"gen_poffset", "fff"> shown);
// The four list statements: the display and timing builds call the host's display-side list
// operation with the values and their source texts.
void S_position_offset_list(const double* positions, double gradient, double count, double resto,
                            int channel, int shapeList, int index, const ListTexts<6>& texts);
// `listFraction` is the fraction the display-side call takes; it differs from the acquisition
// build's `fraction` at some call sites.
int gen_shapelist_init(const char* shape, double width, const double* offsets, double count,
                       double fraction, int mode, int channel, double listFraction,
                       const ListTexts<6>& texts);
void gen_shapedpulselist(int shapeList, double width, int phase, double rof1, double rof2, int mode,
                         int index, int channel, const ListTexts<7>& texts);
void loadtable(const char* name);

// The frame's array reads of the TR and NT averages are statements outside the acquisition
// build: a display or timing record, and nothing is read. Nothing in the acquisition build.
void S_getarray_record(Record<"S_getarray_record", ""> shown = "12 S_getarray  0 0 0 \n");

// The rotation into a module's own frame (a saturation band's, the outer volume's voxel): the
// host's call in every build, with no record of its own; in a counting pass the rotation the
// pass's gradients play in.
void rotateInEveryBuild(double psi, double phi, double theta);

// ---- the counting pass ----
// A module reports as its duration the time its issuer plays, counted from the issuer itself.
// While a pass is open the statement layer issues nothing in any build: no host statement, no
// display or timing record, no list call (a shape list's number reads 0, a frequency list is left
// as it is, a frequency offset reads 0), no rotation. Each statement still checks the values it
// is handed, as it would when issued, and adds to the pass how long it lasts (the waits the host's
// description gives it, host/waits.h). A pass opened within another counts for itself alone.
//
// A pass counts straight-line statements only. A statement whose played time the host's run
// decides (its description says so, host/waits.h: a real-time loop, a branch, a wait for outside
// events) ends the run, naming the statement and the issuer: a pass would count a loop's body
// once and both arms of a branch, never what plays. The issuer's gradients are judged in the
// imaging orientation unless it rotates, as a preparation module plays in the stream; the
// rotation in effect after the pass is the one before it. A
// module whose issuer loops or branches reports its time by a formula of its own instead (as
// calc_irTime does for inversion_recovery, irTime).
class CountingPass {
public:
    // `issuer` names the issuer counted, for the refusal.
    explicit CountingPass(const char* issuer);
    ~CountingPass();
    CountingPass(const CountingPass&) = delete;
    CountingPass& operator=(const CountingPass&) = delete;
    // The time the statements issued since the pass opened play (s).
    double played() const { return played_; }

private:
    double played_ = 0;
    double* outer_;
    const char* outerIssuer_;
    // The rotation in effect before the pass (host::Rotation).
    bool outerRotated_;
    double outerAngles_[3];
};

// Whether a counting pass is open: the statements issue nothing.
bool counting();

// How long `issue` (an issuer, named `issuer`) plays, counted under a pass of its own: it issues
// nothing. Ends the run at a statement a pass cannot count (above).
template <class Issue>
double playedTime(const char* issuer, Issue&& issue)
{
    const CountingPass pass(issuer);
    issue();
    return pass.played();
}

// Rounds to the nearest single-precision value (values beyond its range stay as they are).
double singlePrecision(double value);

}  // namespace orv
