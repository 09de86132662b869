// Statements, lists, tables and the display and timing sinks: each call is recorded in the log
// with its arguments in order; nothing is executed.
#include <climits>
#include <cmath>
#include <initializer_list>
#include <utility>

#include "host/internal.h"

namespace host {

using detail::array;
using detail::mode;
using detail::num;
using detail::quoted;
using detail::statement;

namespace {

// The last shape-list number handed out. Both gen_shapelist_init and zev_shapelist pre-increment
// it, so the two calls share one sequence. beginRun and resetStatements set it back to 0, which
// makes the next list number 1.
int listNumber = 0;  // the last shape-list number handed out in this run
// Default-constructed at the start of a run. set_rotation_matrix replaces it after recording its
// statement; setRotationInEffect replaces it without recording anything. rotationInEffect returns
// a copy.
Rotation rotation;   // the rotation in effect in this run

// A real argument paired with its name, so that the finiteness check can report which argument of
// the call it was.
struct Real {
    const char* what;
    double value;
};

// Every real a statement is handed must be finite: a NaN would reach the acquisition code.
void finite(const char* call, std::initializer_list<Real> values)
{
    // Checks the values in the order they are listed, passing the call's name and each argument's
    // name along with the value.
    for (const auto& r : values) detail::requireFinite(call, r.what, r.value);
}

void finiteArray(const char* call, const char* what, const double* values, double count)
{
    // No check is made for a null array or for a count that is NaN, infinite, zero or negative.
    // Callers check the count itself separately through finite().
    if (!values || !std::isfinite(count) || count <= 0) return;
    // The count is truncated toward zero. A count of 2.9 checks values[0] and values[1] only.
    const long n = static_cast<long>(count);
    for (long i = 0; i < n; ++i) detail::requireFinite(call, what, values[i]);
}

std::string text(const char* s)
{
    // A null string is quoted as if it were empty. A missing name still takes its place among the
    // arguments, so the positions of the later arguments do not shift.
    return quoted(s ? s : "");
}

}  // namespace

void detail::beginRun()
{
    // Identical to resetStatements: both put the list numbering and the rotation back to their
    // initial state.
    listNumber = 0;
    rotation = {};
}
void detail::resetStatements()
{
    listNumber = 0;
    rotation = {};
}

Rotation rotationInEffect()
{
    // A copy: changing it does not change the rotation in effect.
    return rotation;
}

void setRotationInEffect(const Rotation& r)
{
    // Writes the rotation without recording a statement, unlike set_rotation_matrix.
    rotation = r;
}

void status(int state)
{
    statement("status", {num(state)});
}

void set_rotation_matrix(double psi_, double phi_, double theta_)
{
    finite("set_rotation_matrix", {{"psi", psi_}, {"phi", phi_}, {"theta", theta_}});
    statement("set_rotation_matrix", {num(psi_), num(phi_), num(theta_)});
    // The first field is set to true, which the default-constructed value left by beginRun does
    // not necessarily have. The angles are kept in the order they were given: psi, phi, theta.
    rotation = {true, psi_, phi_, theta_};
}

void delay(double time)
{
    finite("delay", {{"time", time}});
    statement("delay", {num(time)});
}

void genPower(double power, int channel)
{
    finite("genPower", {{"power", power}});
    statement("genPower", {num(power), num(channel)});
}

void genPowerF(double power, int channel)
{
    finite("genPowerF", {{"power", power}});
    statement("genPowerF", {num(power), num(channel)});
}

// Only integers are passed, so no finiteness check is needed. The same holds for every call below
// that takes no double.
void genPhase(int phase, int channel)
{
    statement("genPhase", {num(phase), num(channel)});
}
void rcvroff()
{
    statement("rcvroff", {});
}
void splineon(int number)
{
    statement("splineon", {num(number)});
}
void splineoff(int number)
{
    statement("splineoff", {num(number)});
}

void xgate(double events)
{
    finite("xgate", {{"events", events}});
    statement("xgate", {num(events)});
}

void grad_advance(double time)
{
    finite("grad_advance", {{"time", time}});
    statement("grad_advance", {num(time)});
}

void ifzero(int variable)
{
    statement("ifzero", {num(variable)});
}
void elsenz(int variable)
{
    statement("elsenz", {num(variable)});
}
void endif(int variable)
{
    statement("endif", {num(variable)});
}
void ifrtEQ(int a, int b, int result)
{
    statement("ifrtEQ", {num(a), num(b), num(result)});
}
void loop(int countVariable, int counter)
{
    statement("loop", {num(countVariable), num(counter)});
}
void endloop(int counter)
{
    statement("endloop", {num(counter)});
}

void nowait_loop(double count, int countVariable, int counter)
{
    // Unlike loop, the count here is a real, so it is checked before the statement is recorded.
    finite("nowait_loop", {{"count", count}});
    statement("nowait_loop", {num(count), num(countVariable), num(counter)});
}

void nowait_endloop(int counter)
{
    statement("nowait_endloop", {num(counter)});
}

void msloop(int listMode, double count, int countVariable, int counter)
{
    finite("msloop", {{"count", count}});
    // The list mode goes through mode() rather than num(), so it is recorded in mode's form and
    // not as a plain number.
    statement("msloop", {mode(listMode), num(count), num(countVariable), num(counter)});
}

void endmsloop(int listMode, int counter)
{
    statement("endmsloop", {mode(listMode), num(counter)});
}

void F_initval(double value, int variable)
{
    finite("F_initval", {{"value", value}});
    statement("F_initval", {num(value), num(variable)});
}

void assign(int source, int destination)
{
    statement("assign", {num(source), num(destination)});
}
void add(int a, int b, int destination)
{
    statement("add", {num(a), num(b), num(destination)});
}
void sub(int a, int b, int destination)
{
    statement("sub", {num(a), num(b), num(destination)});
}
void dbl(int a, int destination)
{
    statement("dbl", {num(a), num(destination)});
}
void incr(int variable)
{
    statement("incr", {num(variable)});
}
void mod2(int a, int destination)
{
    statement("mod2", {num(a), num(destination)});
}
void modn(int a, int b, int destination)
{
    statement("modn", {num(a), num(b), num(destination)});
}

void getelem(int table, int index, int destination)
{
    statement("getelem", {num(table), num(index), num(destination)});
}

void startacq(double time)
{
    finite("startacq", {{"time", time}});
    statement("startacq", {num(time)});
}

void acquire(double points, double dwell)
{
    // Both points and dwell are reals and are checked, in that order.
    finite("acquire", {{"points", points}, {"dwell", dwell}});
    statement("acquire", {num(points), num(dwell)});
}

void sample(double time)
{
    finite("sample", {{"time", time}});
    statement("sample", {num(time)});
}

void endacq()
{
    statement("endacq", {});
}

void genRFShapedPulse(double width, const char* shape, int phase, double rof1_, double rof2_,
                      double g1, double g2, int channel)
{
    // Only the five reals are checked. The shape name, phase and channel are recorded as given.
    finite("genRFShapedPulse",
           {{"width", width}, {"rof1", rof1_}, {"rof2", rof2_}, {"g1", g1}, {"g2", g2}});
    statement("genRFShapedPulse", {num(width), text(shape), num(phase), num(rof1_), num(rof2_),
                                   num(g1), num(g2), num(channel)});
}

void genRFPulse(double width, int phase, double rof1_, double rof2_, int channel)
{
    finite("genRFPulse", {{"width", width}, {"rof1", rof1_}, {"rof2", rof2_}});
    statement("genRFPulse", {num(width), num(phase), num(rof1_), num(rof2_), num(channel)});
}

void gen_shapedpulseoffset(const char* shape, double width, int phase, double rof1_, double rof2_,
                           double offset, int channel)
{
    finite("gen_shapedpulseoffset",
           {{"width", width}, {"rof1", rof1_}, {"rof2", rof2_}, {"offset", offset}});
    statement("gen_shapedpulseoffset", {text(shape), num(width), num(phase), num(rof1_), num(rof2_),
                                        num(offset), num(channel)});
}

void phase_encode3_oblshapedgradient(const char* shapeX, const char* shapeY, const char* shapeZ,
                                     double width, double ampX, double ampY, double ampZ,
                                     double stepX, double stepY, double stepZ, int multX, int multY,
                                     int multZ, double limX, double limY, double limZ, int loops,
                                     int wait, int tag)
{
    // Only the ten reals are checked. The multipliers, loops, wait and tag are integers and are
    // recorded unchecked.
    finite("phase_encode3_oblshapedgradient", {{"width", width},
                                               {"ampX", ampX},
                                               {"ampY", ampY},
                                               {"ampZ", ampZ},
                                               {"stepX", stepX},
                                               {"stepY", stepY},
                                               {"stepZ", stepZ},
                                               {"limX", limX},
                                               {"limY", limY},
                                               {"limZ", limZ}});
    statement("phase_encode3_oblshapedgradient",
              {text(shapeX), text(shapeY), text(shapeZ), num(width), num(ampX), num(ampY),
               num(ampZ), num(stepX), num(stepY), num(stepZ), num(multX), num(multY), num(multZ),
               num(limX), num(limY), num(limZ), num(loops), num(wait), num(tag)});
}

// ---- frequency and shape lists ----

void gen_offsetlist(const double* positions, double gradient, double offset, double* list,
                    double count, int listMode, int channel)
{
    finite("gen_offsetlist", {{"gradient", gradient}, {"offset", offset}, {"count", count}});
    // The count has already been checked as a scalar. Here each position up to the truncated count
    // is checked as well.
    finiteArray("gen_offsetlist", "position", positions, count);
    statement("gen_offsetlist", {array(positions, count), num(gradient), num(offset), num(count),
                                 mode(listMode), num(channel)});
    // The statement is recorded even when the arrays are null or the count is not positive. In
    // those cases only the filling of `list` is skipped.
    if (!positions || !list || count <= 0) return;
    const double g = nuc_gamma();
    // Truncates the count the same way finiteArray does: a count of 3.7 fills list[0] to list[2].
    const long n = static_cast<long>(count);
    // For example, if nuc_gamma() returned 1000, then gradient 2, position 0.5 and offset 100 give
    // 1000·2·0.5 + 100 = 1100.
    for (long i = 0; i < n; ++i) list[i] = g * gradient * positions[i] + offset;
}

void gen_offsetglist(const double* positions, const double* gradients, double offset, double* list,
                     double count, int listMode, int channel)
{
    finite("gen_offsetglist", {{"offset", offset}, {"count", count}});
    finiteArray("gen_offsetglist", "position", positions, count);
    finiteArray("gen_offsetglist", "gradient", gradients, count);
    statement("gen_offsetglist", {array(positions, count), array(gradients, count), num(offset),
                                  num(count), mode(listMode), num(channel)});
    if (!positions || !gradients || !list || count <= 0) return;
    const double g = nuc_gamma();
    const long n = static_cast<long>(count);
    // Same as gen_offsetlist, but each entry uses its own gradients[i] in place of one shared
    // gradient.
    for (long i = 0; i < n; ++i) list[i] = g * gradients[i] * positions[i] + offset;
}

double gen_poffset(double position, double gradient, int channel)
{
    finite("gen_poffset", {{"position", position}, {"gradient", gradient}});
    statement("gen_poffset", {num(position), num(gradient), num(channel)});
    // No offset is added here. The returned value is computed on the spot and is not part of the
    // recorded statement.
    return nuc_gamma() * gradient * position;
}

void S_position_offset_list(const double* positions, double gradient, double count, double resto,
                            int channel, int shapeList, int index)
{
    finite("S_position_offset_list", {{"gradient", gradient}, {"count", count}, {"resto", resto}});
    // Only recorded: no list is computed, and the shape-list number and index are passed through
    // unchanged.
    finiteArray("S_position_offset_list", "position", positions, count);
    statement("S_position_offset_list", {array(positions, count), num(gradient), num(count),
                                         num(resto), num(channel), num(shapeList), num(index)});
}

int gen_shapelist_init(const char* shape, double width, const double* offsets, double count,
                       double fraction, int listMode, int channel)
{
    finite("gen_shapelist_init", {{"width", width}, {"count", count}, {"fraction", fraction}});
    finiteArray("gen_shapelist_init", "offset", offsets, count);
    statement("gen_shapelist_init", {text(shape), num(width), array(offsets, count), num(count),
                                     num(fraction), mode(listMode), num(channel)});
    // Pre-increment, so the first call after beginRun returns 1, the next returns 2, and so on.
    return ++listNumber;
}

void gen_shapedpulselist(int shapeList, double width, int phase, double rof1_, double rof2_,
                         int listMode, int index, int channel)
{
    finite("gen_shapedpulselist", {{"width", width}, {"rof1", rof1_}, {"rof2", rof2_}});
    statement("gen_shapedpulselist", {num(shapeList), num(width), num(phase), num(rof1_),
                                      num(rof2_), mode(listMode), num(index), num(channel)});
}

void loadtable(const char* name)
{
    statement("loadtable", {text(name)});
}

// ---- host calls of every build ----

void settable(int table, int count, const int* values)
{
    // A negative count is recorded as given, but its array is recorded empty. A count of -2 logs
    // "-2" followed by an empty array.
    statement("settable", {num(table), num(count), array(values, count > 0 ? count : 0)});
}

void setacqmode(int acqMode)
{
    statement("setacqmode", {num(acqMode)});
}
void loop_check()
{
    statement("loop_check", {});
}

void g_setExpTime(double seconds)
{
    // The check names the argument "time" even though the parameter is called seconds.
    finite("g_setExpTime", {{"time", seconds}});
    statement("g_setExpTime", {num(seconds)});
}

// ---- display and timing sinks ----

namespace {
// The frequency a "44 poffset" record stands for: gamma * position * gradient, to the Hz.
int poffsetValue(const std::string& record)
{
    // Splits the record on spaces and newlines only. A run of separators yields no empty tokens,
    // and tabs stay inside tokens.
    std::vector<std::string> tokens;
    std::size_t i = 0;
    while (i < record.size()) {
        while (i < record.size() && (record[i] == ' ' || record[i] == '\n')) ++i;
        std::size_t j = i;
        while (j < record.size() && record[j] != ' ' && record[j] != '\n') ++j;
        // Guards against separators at the end of the record, where the inner loops leave j equal
        // to i.
        if (j > i) tokens.push_back(record.substr(i, j - i));
        i = j;
    }
    // 44 poffset 1 0 3 pro <position> <expression> <gradient> resto <resto>
    if (tokens.size() < 9 || tokens[0] != "44" || tokens[1] != "poffset") return 0;
    // A token counts only when readNumber reports Ok. Any other result makes the whole record give
    // 0.
    auto parse = [](const std::string& t, double& v) { return readNumber(t, v) == NumberRead::Ok; };
    double position = 0, gradient = 0;
    // By the layout above, position is token 6 and gradient is token 8. Token 7, the expression
    // between them, is skipped.
    if (!parse(tokens[6], position) || !parse(tokens[8], gradient)) return 0;
    // nearbyint rounds in the current rounding mode. Under the default mode, 1234.6 becomes 1235
    // and 2.5 becomes 2.
    const double f = std::nearbyint(nuc_gamma() * position * gradient);
    // An infinite or NaN product gives 0, just as a record that is not a poffset record does.
    if (!std::isfinite(f)) return 0;
    // Values outside int range are clamped. A product of 3e9, for example, returns INT_MAX.
    if (f >= static_cast<double>(INT_MAX)) return INT_MAX;
    if (f <= static_cast<double>(INT_MIN)) return INT_MIN;
    return static_cast<int>(f);
}
}  // namespace

int ZEVprint(double duration, const char* format, ...)
{
    // Only the duration is checked. The formatted values become text and are not checked.
    detail::requireFinite("ZEVprint", "duration", duration);
    va_list args;
    va_start(args, format);
    // A null format gives an empty record, which poffsetValue turns into 0.
    std::string record = format ? detail::vformat(format, args) : std::string();
    va_end(args);
    // The result is taken from the formatted text before it is recorded, so it matches what the
    // log shows.
    const int result = poffsetValue(record);
    // The formatted text goes in twice: quoted, as the second argument, and unquoted, as the
    // record text. The duration is passed twice as well.
    detail::record(Stream::Statement, "ZEVprint", {num(duration), quoted(record.c_str())}, record,
                   duration);
    return result;
}

void ZEVtimer(int code, int sub, int nInts, int nReals)
{
    // This form records exactly four arguments, whatever the counts say.
    statement("ZEVtimer", {num(code), num(sub), num(nInts), num(nReals)});
}

void ZEVtimer(int code, int sub, int nInts, int nReals, const int ints[4], const double* reals)
{
    std::vector<std::string> args{num(code), num(sub), num(nInts), num(nReals)};
    // All four integer slots are always recorded, whatever nInts is. A null `ints` records four
    // zeros.
    for (int k = 0; k < 4; ++k) args.push_back(num(ints ? ints[k] : 0));
    // A null `reals` or a non-positive nReals appends no reals. Otherwise each real is checked
    // before it is appended, so the record holds 4 + 4 + nReals arguments.
    for (int k = 0; reals && k < nReals; ++k) {
        detail::requireFinite("ZEVtimer", "value", reals[k]);
        args.push_back(num(reals[k]));
    }
    statement("ZEVtimer", std::move(args));
}

int zev_shapelist(const char* statementName, int n1, int n2, const char* shape, double width,
                  const double* offsets, double count, double fraction, int listMode,
                  const char* e1, const char* e2, const char* e3, const char* e4, const char* e5,
                  const char* e6)
{
    // Checks the same three scalars as gen_shapelist_init. The offsets are recorded through
    // array() without being checked element by element.
    finite("zev_shapelist", {{"width", width}, {"count", count}, {"fraction", fraction}});
    statement("zev_shapelist", {text(statementName), num(n1), num(n2), text(shape), num(width),
                                array(offsets, count), num(count), num(fraction), mode(listMode),
                                text(e1), text(e2), text(e3), text(e4), text(e5), text(e6)});
    // Shares the counter with gen_shapelist_init: a gen_shapelist_init call followed by this one
    // returns 1 and then 2.
    return ++listNumber;
}

void zev_shapedpulselist(const char* statementName, int n1, int n2, int shapeList, double width,
                         int phase, double rof1_, double rof2_, int listMode, int index,
                         const char* e1, const char* e2, const char* e3, const char* e4,
                         const char* e5, const char* e6, const char* e7)
{
    // Checks the same reals as gen_shapedpulselist. The six strings before the shape-list number
    // are recorded through text(), so a null string is recorded as empty.
    finite("zev_shapedpulselist", {{"width", width}, {"rof1", rof1_}, {"rof2", rof2_}});
    statement("zev_shapedpulselist",
              {text(statementName), num(n1), num(n2), num(shapeList), num(width), num(phase),
               num(rof1_), num(rof2_), mode(listMode), num(index), text(e1), text(e2), text(e3),
               text(e4), text(e5), text(e6), text(e7)});
}

void zev_poffset_list(const char* statementName, int n1, int channel, const double* positions,
                      double gradient, double count, double resto, int shapeList, int index,
                      const char* e1, const char* e2, const char* e3, const char* e4,
                      const char* e5, const char* e6)
{
    // The positions are recorded but not checked element by element, and no offsets are computed.
    // S_position_offset_list likewise computes nothing.
    finite("zev_poffset_list", {{"gradient", gradient}, {"count", count}, {"resto", resto}});
    statement("zev_poffset_list",
              {text(statementName), num(n1), num(channel), array(positions, count), num(gradient),
               num(count), num(resto), num(shapeList), num(index), text(e1), text(e2), text(e3),
               text(e4), text(e5), text(e6)});
}

void zev_loadtable(const char* name)
{
    // Records the name quoted, as loadtable does, but under its own statement name.
    statement("zev_loadtable", {text(name)});
}

}  // namespace host
