// The library's parameter frame: host parameters read into the library globals by the frame's
// table, the TR/NT means over arrayed values, the orientation check and the start-up block.
#include "sequence/frame.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <numbers>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "base/error.h"
#include "base/params.h"
#include "base/state.h"
#include "base/statements.h"
#include "base/text.h"
#include "host/host.h"
#include "sequence/array.h"
#include "sequence/structures.h"

namespace orv {

namespace {

// The frame's local copies of "rcvrs" and "asltype" are larger outside the acquisition build.
std::string readLocalText(const char* name, bool warn)
{
    const std::size_t cap = textCapacity();
    std::vector<char> buf(cap, '\0');
    if (warn)
        host::getstr(name, buf.data(), cap);
    else
        host::getstrnwarn(name, buf.data(), cap);
    return buf.data();
}

bool charIs(const std::string& text, std::size_t index, char c)
{
    return index < text.size() && text[index] == c;
}

// arraydim only feeds the experiment time; a factor that would divide by zero is left out.
void divideArraydim(double& value, double factor, const char* what)
{
    if (factor == 0.0) {
        host::warn_message("WARNING: %s is 0; arraydim is not divided by it", what);
        return;
    }
    value /= factor;
}

double& real(const HostParameter& p)
{
    return *std::get<double*>(p.global);
}

// The gradient limit in percent of gmax, as a fraction; 20 % (with a warning) when it is 0 or
// missing.
void glimRule(const HostParameter& p)
{
    double& value = real(p);
    value = host::getval(p.name) / 100.0;
    if (value == 0.0) {
        value = 0.2;
        host::warn_message("WARNING: glim is 0, or does not exist.  Running with %.0f", 20.0);
    }
}

// The phase-encode limit in percent, as a fraction; 1 when it is 0 or missing.
void glimpeRule(const HostParameter& p)
{
    double& value = real(p);
    value = host::getvalnwarn(p.name) / 100.0;
    if (value == 0.0) value = 1.0;
}

// The number of array elements ("saveArraydim" while checkflag is set), divided by the counts of
// the loops that seqcon marks 's'.
void arraydimRule(const HostParameter& p)
{
    double& value = real(p);
    value = host::getvalnwarn(host::checkflag != 0 ? "saveArraydim" : p.name);
    const std::string& seqcon = host::seqcon;
    if (charIs(seqcon, 2, 's')) divideArraydim(value, host::nv, "nv");
    if (charIs(seqcon, 3, 's')) divideArraydim(value, host::nv2, "nv2");
    if (charIs(seqcon, 4, 's')) divideArraydim(value, host::nv3, "nv3");
}

// The active receivers ('y' in rcvrs) divide the global, arraydim.
void receiversRule(const HostParameter& p)
{
    const int receivers = host::receiversInUse(readLocalText(p.name, true).c_str());
    if (receivers == 0)
        host::warn_message("WARNING: rcvrs has no active receiver; arraydim is not divided by it");
    else
        real(p) /= receivers;
}

// The saturation-band thicknesses fill satthk; the global is their count, at most six.
void satBandsRule(const HostParameter& p)
{
    constexpr int kMaxBands = static_cast<int>(std::size(satthk));
    int& count = *std::get<int*>(p.global);
    count = host::S_getarray(p.name, satthk, static_cast<int>(sizeof satthk));
    if (count > kMaxBands)
        host::abort_message("Number of satbands [%d] exceeds maximum allowed number [%d].\n", count,
                            kMaxBands);
}

// The labelling scheme by name, in lower or upper case; any other text is "other".
void aslTypeRule(const HostParameter& p)
{
    static constexpr std::pair<const char*, AslType> kTypes[] = {
        {"fair", ASL_FAIR}, {"FAIR", ASL_FAIR},     {"star", ASL_STAR},
        {"STAR", ASL_STAR}, {"picore", ASL_PICORE}, {"PICORE", ASL_PICORE},
    };
    const std::string text = readLocalText(p.name, false);
    int& type = *std::get<int*>(p.global);
    type = ASL_OTHER;
    for (const auto& [name, code] : kTypes)
        if (text == name) type = code;
}

// Every parameter the frame reads, in the order of the reads.
constexpr HostParameter kParams[] = {
    {"glim", &glim, glimRule},
    {"glimpe", &glimpe, glimpeRule},
    {"slewlim", &slewlim},
    {"ssc", &ssc},
    {"ss", &ss},
    {"esp", &esp},
    {"tpemin", &tpemin},
    {"trimage", &trimage},
    {"trtype", &trtype},
    {"trigger", &trigger},
    {"trampfixed", &trampfixed},
    {"gcrushro", &gcrushro},
    {"tcrushro", &tcrushro},
    {"arraydim", &arraydim, arraydimRule},
    {"rcvrs", &arraydim, receiversRule},
    {"groa", &groa},
    {"grora", &grora},
    {"image", &image},
    {"images", &images},
    {"ssepi", &ssepi},
    {"tep", &tep},
    {"nseg", &nseg},
    {"etl", &etl},
    {"rampsamp", &rampsamp},
    {"fract_ky", &fract_ky},
    {"spinecho", &spinecho},
    {"navigator", &navigator},
    {"ky_order", &ky_order},
    {"orvabort", &orvabort},
    {"orvdisplay", &orvdisplay},
    {"orvarray", &orvarray},
    {"orvpower", &orvpower},
    {"flip1", &flip1},
    {"flip2", &flip2},
    {"flip3", &flip3},
    {"flip4", &flip4},
    {"flip5", &flip5},
    {"echo_frac", &echo_frac},
    {"minte", &minte},
    {"mintr", &mintr},
    {"minti", &minti},
    {"mintm", &mintm},
    {"minesp", &minesp},
    {"spoilflag", &spoilflag},
    {"fc", &fc},
    {"rfcoil", &rfcoil},
    {"perewind", &perewind},
    {"profile", &profile},
    {"flipmt", &flipmt},
    {"mtfrq", &mtfrq},
    {"gcrushmt", &gcrushmt},
    {"tcrushmt", &tcrushmt},
    {"fsat", &fsat},
    {"fsatpat", &fsatpat},
    {"flipfsat", &flipfsat},
    {"fsatfrq", &fsatfrq},
    {"pfsat", &pfsat},
    {"gcrushfs", &gcrushfs},
    {"tcrushfs", &tcrushfs},
    {"satthk", &nsat, satBandsRule},
    {"sat", &sat},
    {"flipsat", &flipsat},
    {"tcrushsat", &tcrushsat},
    {"gcrushsat", &gcrushsat},
    {"tag", &tag},
    {"tagpat", &tagpat},
    {"gcrushtag", &gcrushtag},
    {"tcrushtag", &tcrushtag},
    {"wtag", &wtag},
    {"dtag", &dtag},
    {"ptag", &ptag},
    {"tagdir", &tagdir},
    {"fliptag", &fliptag},
    {"gcrushir", &gcrushir},
    {"tcrushir", &tcrushir},
    {"flipir", &flipir},
    {"thkirfact", &thkirfact},
    {"irsequential", &irsequential},
    {"blockslices", &blockslices},
    {"nsblock", &nsblock},
    {"diff", &diff},
    {"dro", &dro},
    {"dpe", &dpe},
    {"dsl", &dsl},
    {"wspat", &wspat},
    {"pws", &pws},
    {"flipws", &flipws},
    {"venc", &venc},
    {"checkduty", &checkduty},
    {"orveventdebug", &orvEventDebug},
    {"asltag", &asltag},
    {"irthk", &irthk},
    {"irgap", &irgap},
    {"qgcrush", &qgcrush},
    {"qtcrush", &qtcrush},
    {"nquipss", &nquipss},
    {"ti1", &asl_ti1},
    {"asltype", &asltype, aslTypeRule},
    {"quipss", &quipss},
};

}  // namespace

std::span<const HostParameter> frameParameters()
{
    return kParams;
}

void retrieve_parameters()
{
    for (const HostParameter& p : kParams) readParameter(p);
}

namespace {

// Values of an arrayed "tr" or "nt": read from the host in the acquisition build; in the other
// builds the read is a statement that fills nothing, so the host's scalar stands for every value.
std::vector<double> arrayedValues(const char* name, double scalar)
{
    int count = array_check(name, arraypars) ? get_nvals(name, arraypars) : 1;
    if (count < 1) count = 1;
    std::vector<double> values(static_cast<std::size_t>(count), scalar);
    if (count > 1) {
        if (currentBuild() == Build::Acquisition)
            host::S_getarray(name, values.data(), static_cast<int>(values.size() * sizeof(double)));
        else
            S_getarray_record();
    }
    return values;
}

double mean(const std::vector<double>& v)
{
    double sum = 0.0;
    for (double x : v) sum += x;
    return sum / static_cast<double>(v.size());
}

}  // namespace

void calc_mean_nt_tr()
{
    if (host::ix != 0 && host::ix != 1) return;
    parse_array(arraypars);
    const std::vector<double> trs = arrayedValues("tr", host::tr);
    trmean = mean(trs);
    const std::vector<double> nts = arrayedValues("nt", host::nt);
    if (currentBuild() != Build::Acquisition) {
        // The reads filled nothing: the host's scalars are the means, exactly.
        trmean = host::tr;
        ntmean = host::nt;
    } else if (nts.size() > 1 && trs.size() > 1 &&
               get_cycle("nt", arraypars) == get_cycle("tr", arraypars) && trmean != 0.0) {
        // Arrayed together: TR-weighted mean of NT; never read past the shorter list. TR values
        // that are all 0 give no weights, and the plain mean below stands.
        const std::size_t n = std::min(nts.size(), trs.size());
        double sum = 0.0;
        for (std::size_t i = 0; i < n; ++i) sum += nts[i] * trs[i];
        ntmean = (sum / static_cast<double>(nts.size())) / trmean;
    } else {
        ntmean = mean(nts);
    }
}

void euler_test()
{
    constexpr int kMax = 1024;
    std::vector<double> psi(kMax), phi(kMax), theta(kMax);
    const int bytes = kMax * static_cast<int>(sizeof(double));
    int counts[3] = {host::S_getarray("psi", psi.data(), bytes),
                     host::S_getarray("phi", phi.data(), bytes),
                     host::S_getarray("theta", theta.data(), bytes)};
    const std::vector<double>* arrays[3] = {&psi, &phi, &theta};
    static constexpr const char* kNames[3] = {"psi", "phi", "theta"};
    // Kept for the refusals of the intervals whose ramps the rule lengthens: they say so.
    obliqueRise = {.given = host::trise, .angle = {}, .value = 0};
    int oblique = 0;
    for (int a = 0; a < 3; ++a) {
        const int n = std::min(counts[a], kMax);  // the buffers hold 1024 values
        for (int i = 0; i < n; ++i) {
            const double value = (*arrays[a])[static_cast<std::size_t>(i)];
            const double r = std::remainder(value, 90.0);
            if (r == 0.0) continue;
            if (oblique++ == 0) {
                obliqueRise.angle = kNames[a];
                obliqueRise.value = value;
            }
        }
    }
    if (oblique > 0) host::trise *= std::numbers::sqrt3;
}

namespace {

// An arrayed pss gives each element its own position alone (host/README.md, "Arrays"): an
// element has one position and cannot place several slices with it.
void requireOnePositionPerElement()
{
    if (host::ns > 1 && array_check("pss", arraypars))
        refuse(
            "pss is arrayed (%d positions, one an element) with ns %s: an element places one "
            "slice; set ns to 1, or list the positions in pss without arraying it",
            get_nvals("pss", arraypars), asGiven(host::ns).c_str());
}

}  // namespace

void get_parameters()
{
    retrieve_parameters();
    calc_mean_nt_tr();
    requireOnePositionPerElement();
    if (host::ix == 1) init_structures();
}

void init_mri()
{
    get_parameters();
    if (host::ix == 1) {
        ifzero(host::rtonce, "23 ifzero  0 1 0 rtonce %d \n");
        grad_advance(host::gpropdelay);
        endif(host::rtonce, "15 endif  0 1 0 rtonce %d \n");
    }
    if (std::fabs(trampfixed) <= 1e-9) euler_test();
}

}  // namespace orv
