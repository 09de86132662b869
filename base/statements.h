// The statement layer: one function per host statement, with the host's name and argument order.
// In the acquisition build each calls the host's statement; in the display build it hands the
// call site's display template and the statement's values to ZEVprint (reals rounded to single
// precision, the duration not); in the timing build it reports the timing record to ZEVtimer.
//
// Each call site passes its display template as a string literal. The template is checked at
// compile time against the statement: its header (code, name, class and counts) and the kinds
// of its conversions must be those the statement hands over, so a template cannot drift from
// the values printed into it.
#pragma once

#include <array>
#include <cstddef>

#include "host/waits.h"

namespace orv {

// How far below zero a wait may lie from rounding before the statement layer refuses it (the
// statements' waits are those host/waits.h describes).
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

consteval bool startsWith(const char* text, const char* prefix)
{
    for (; *prefix; ++text, ++prefix)
        if (*text != *prefix) return false;
    return true;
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
consteval bool matchesRecord(const char* text, const char* header, const char* kinds)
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

// A one-line display record template for the statement whose header and conversions are given.
template <record::Literal Header, record::Literal Kinds>
struct Record {
    const char* text;
    consteval Record(const char* t) : text(t)
    {
        if (!record::matchesRecord(t, Header.s, Kinds.s))
            record::displayTemplateDoesNotMatchItsStatement();
    }
};

// The three-line display record of a gradient statement (x, y, z): one of the kinds
// "31 obl_shapedgradient", "31 obl_shaped3gradient" or "36 pe_shaped3gradient".
// Kind 31 lines carry: shape name, loop count, [z: wait flag], width, static amplitude, angle.
// Kind 36 lines carry: shape name, [z: wait flag], [multiplier], width, static amplitude, [step];
// which axes print a multiplier or a step is read from the template.
struct GradientRecord {
    const char* text;
    int code = 0;
    bool multiplier[3] = {false, false, false};
    bool step[3] = {false, false, false};
    consteval GradientRecord(const char* t) : text(t)
    {
        if (!check(t)) record::displayTemplateDoesNotMatchItsStatement();
    }

private:
    consteval bool check(const char* t)
    {
        struct Kind {
            const char* first;
            const char* rest;
            int code;
        };
        constexpr Kind kinds[] = {
            {"31 obl_shapedgradient  12 2 3 ", "31 obl_shapedgradient 12 2 3 ", 31},
            {"31 obl_shaped3gradient  12 2 3 ", "31 obl_shaped3gradient 12 2 3 ", 31},
            {"36 pe_shaped3gradient  12 3 4 ", "36 pe_shaped3gradient 12 3 4 ", 36},
        };
        const Kind* kind = nullptr;
        for (const Kind& k : kinds)
            if (record::startsWith(t, k.first)) kind = &k;
        if (!kind) return false;
        code = kind->code;
        const char* line = t;
        const char axes[3] = {'x', 'y', 'z'};
        for (int axis = 0; axis < 3; ++axis) {
            const char* header = axis == 0 ? kind->first : kind->rest;
            if (!record::startsWith(line, header)) return false;
            std::size_t h = 0;
            while (header[h]) ++h;
            if (line[h] != axes[axis] || line[h + 1] != ' ') return false;
            char found[16] = {};
            std::size_t n = 0;
            if (!record::conversionsOf(line, found, sizeof found, n, true)) return false;
            const bool z = axis == 2;
            if (code == 31) {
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
void status(int state, Record<"87 status  0 1 0 ", "d"> shown = "87 status  0 1 0 A %d \n");
// The sequence's rotation statement. Modules that rotate into their own frame call the host
// directly in every build.
void set_rotation_matrix(double psi, double phi, double theta,
                         Record<"120 rotate  1 0 6 ", "ffffff"> shown =
                             "120 rotate  1 0 6  psi %.10f phi %.10f theta %.10f  offsetx %.10f "
                             "offsety %.10f offsetz %.10f \n");
void delay(double time, Record<"10 delay  1 0 1 ", "f"> shown);
void genPower(double power, int channel, Record<"60 obspower  1 0 1 ", "f"> shown);
void genPowerF(double power, int channel, Record<"61 obspwrf  1 0 1 ", "f"> shown);
void genPhase(int phase, int channel,
              Record<"41 txphase  1 1 0 ", "d"> shown = "41 txphase  1 1 0 0 %d \n");
void rcvroff(Record<"53 rcvroff  1 2 0 ", ""> shown = "53 rcvroff  1 2 0 off 0 1 1 \n");
void splineon(int number, Record<"84 sp1on  1 1 0 ", ""> shown = "84 sp1on  1 1 0 1 1 \n");
void splineoff(int number, Record<"84 sp1off  1 1 0 ", ""> shown = "84 sp1off  1 1 0 1 0 \n");
void xgate(double events, Record<"93 xgate  1 0 1 ", "f"> shown = "93 xgate  1 0 1 ticks %.10f \n");
// Acquisition build only: the display and timing builds issue neither a record nor a call.
void grad_advance(double time);
void ifzero(int variable, Record<"23 ifzero  0 1 0 ", "d"> shown);
void elsenz(int variable, Record<"13 elsenz  0 1 0 ", "d"> shown);
void endif(int variable, Record<"15 endif  0 1 0 ", "d"> shown);
void ifrtEQ(int a, int b, int result, Record<"143 ifrtEQ  0 4 0 ", "ddd"> shown);
void loop(int countVariable, int counter, Record<"81 loop  1 2 0 ", "dd"> shown);
void endloop(int counter, Record<"16 endloop  1 1 0 ", "d"> shown);
void nowait_loop(double count, int countVariable, int counter,
                 Record<"81 loop  1 2 0 ", "dd"> shown);
void nowait_endloop(int counter, Record<"16 endloop  1 1 0 ", "d"> shown);
// `mode` is the slice-loop mode character (the host's seqcon[1]).
void msloop(int mode, double count, int countVariable, int counter,
            Record<"30 msloop  1 3 1 ", "cdddf"> shown);
void endmsloop(int mode, int counter, Record<"17 endmsloop  1 2 0 ", "cdd"> shown);
void F_initval(double value, int variable, Record<"74 F_initval  0 1 1 ", "df"> shown);
void assign(int source, int destination, Record<"70 assign 52 2 0 ", "dd"> shown);
void add(int a, int b, int destination, Record<"70 add 51 3 0 ", "ddd"> shown);
void sub(int a, int b, int destination, Record<"70 sub 69 3 0 ", "ddd"> shown);
void dbl(int a, int destination, Record<"70 dbl 54 2 0 ", "dd"> shown);
void incr(int variable, Record<"70 incr 59 1 0 ", "d"> shown);
void mod2(int a, int destination, Record<"70 mod2 63 2 0 ", "dd"> shown);
void modn(int a, int b, int destination, Record<"70 modn 65 3 0 ", "ddd"> shown);
void getelem(int table, int index, int destination, Record<"18 getelem  0 3 0 ", "ddd"> shown);
void startacq(double time,
              Record<"137 startacq  1 0 1 ", "f"> shown = "137 startacq  1 0 1 alfa %.10f \n");
void acquire(double points, double dwell,
             Record<"1 acquire  1 0 2 ", "ff"> shown = "1 acquire  1 0 2 np %.10f 1/sw %.10f \n");
void sample(double time, Record<"158 sample  1 0 1 ", "f"> shown);
void endacq(Record<"12 endacq  0 0 0 ", ""> shown = "12 endacq  0 0 0 \n");
void genRFShapedPulse(double width, const char* shape, int phase, double rof1, double rof2,
                      double g1, double g2, int channel,
                      Record<"77 shapedpulse  1 1 1 ", "ffsdf"> shown);
void genRFPulse(double width, int phase, double rof1, double rof2, int channel,
                Record<"48 pulse  1 0 1 ", "ffdf"> shown);
// genRFPulse whose display record shows rof1 and rof2 unrounded (the tagging train's sub-pulses).
void genRFPulseExactGates(double width, int phase, double rof1, double rof2, int channel,
                          Record<"48 pulse  1 0 1 ", "ffdf"> shown);
void gen_shapedpulseoffset(const char* shape, double width, int phase, double rof1, double rof2,
                           double offset, int channel,
                           Record<"136 shapedpulseoffset  1 1 1 ", "ffdsdff"> shown);
void phase_encode3_oblshapedgradient(const char* shapeX, const char* shapeY, const char* shapeZ,
                                     double width, double ampX, double ampY, double ampZ,
                                     double stepX, double stepY, double stepZ, int multX, int multY,
                                     int multZ, double limX, double limY, double limZ, int loops,
                                     int wait, int tag, GradientRecord shown);

// ---- frequency and shape lists ----
// Outside the acquisition build the list is not computed: it is set to zeros.
void gen_offsetlist(const double* positions, double gradient, double offset, double* list,
                    double count, int mode, int channel,
                    Record<"12 offsetlist  0 0 0 ", ""> shown = "12 offsetlist  0 0 0 \n");
void gen_offsetglist(const double* positions, const double* gradients, double offset, double* list,
                     double count, int mode, int channel,
                     Record<"12 offsetglist  0 0 0 ", ""> shown = "12 offsetglist  0 0 0 \n");
// Acquisition: the host's frequency. Display: the integer ZEVprint returns for the "44 poffset"
// record (the caller negates it as it would the frequency). Timing: no frequency is computed and
// 0 is returned; the caller leaves roff as it is. `resto` is shown in the display record only
// (with its double value, not rounded).
double gen_poffset(double position, double gradient, int channel, double resto,
                   Record<"44 poffset  1 0 3 ", "fff"> shown);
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
void S_getarray_record(Record<"12 S_getarray  0 0 0 ", ""> shown = "12 S_getarray  0 0 0 \n");

// Rounds to the nearest single-precision value (values beyond its range stay as they are).
double singlePrecision(double value);

}  // namespace orv
