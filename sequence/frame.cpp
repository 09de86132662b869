#include "sequence/frame.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine/raster.h"
#include "host/host.h"
#include "sequence/array.h"
#include "base/params.h"
#include "base/state.h"
#include "base/statements.h"
#include "sequence/structures.h"

namespace orv {

namespace {

// Texts of 256 characters: at most 255 and the terminator.
std::string readText(const char* name) {
    char buf[256] = {};
    host::getstrnwarn(name, buf, sizeof buf);
    return buf;
}

// Truncated toward zero; a value beyond the int32 range saturates instead of being undefined.
int readInt(const char* name) { return truncToInt32(host::getvalnwarn(name)); }
double readNum(const char* name) { return host::getvalnwarn(name); }

// The frame's local copies of "rcvrs" and "asltype" are larger outside the acquisition build.
std::string readLocalText(const char* name, bool warn) {
    const std::size_t cap = currentBuild() == Build::Acquisition ? 256 : 512;
    std::vector<char> buf(cap, '\0');
    if (warn)
        host::getstr(name, buf.data(), cap);
    else
        host::getstrnwarn(name, buf.data(), cap);
    return buf.data();
}

bool charIs(const std::string& text, std::size_t index, char c) {
    return index < text.size() && text[index] == c;
}

// arraydim only feeds the experiment time; a factor that would divide by zero is left out.
void divideArraydim(double factor, const char* what) {
    if (factor == 0.0) {
        host::warn_message("WARNING: %s is 0; arraydim is not divided by it", what);
        return;
    }
    arraydim /= factor;
}

}  // namespace

void retrieve_parameters() {
    glim = host::getval("glim") / 100.0;
    if (glim == 0.0) {
        glim = 0.2;
        host::warn_message("WARNING: glim is 0, or does not exist.  Running with %.0f", 20.0);
    }
    glimpe = readNum("glimpe") / 100.0;
    if (glimpe == 0.0) glimpe = 1.0;
    slewlim = readNum("slewlim");
    ssc = readNum("ssc");
    ss = readNum("ss");
    esp = readNum("esp");
    tpemin = readNum("tpemin");
    trimage = readNum("trimage");
    trtype = readInt("trtype");
    trigger = readInt("trigger");
    trampfixed = readNum("trampfixed");
    gcrushro = readNum("gcrushro");
    tcrushro = readNum("tcrushro");

    arraydim = readNum(host::checkflag != 0 ? "saveArraydim" : "arraydim");
    const std::string& seqcon = host::seqcon;
    if (charIs(seqcon, 2, 's')) divideArraydim(host::nv, "nv");
    if (charIs(seqcon, 3, 's')) divideArraydim(host::nv2, "nv2");
    if (charIs(seqcon, 4, 's')) divideArraydim(host::nv3, "nv3");

    {
        const std::string rcvrs = readLocalText("rcvrs", true);
        int receivers = 0;
        for (char c : rcvrs)
            if (c == 'y') ++receivers;
        if (receivers == 0)
            host::warn_message("WARNING: rcvrs has no active receiver; arraydim is not divided by it");
        else
            arraydim /= receivers;
    }

    groa = readNum("groa");
    grora = readNum("grora");
    image = readNum("image");
    images = readNum("images");
    ssepi = readNum("ssepi");
    tep = readNum("tep");
    nseg = readNum("nseg");
    etl = readNum("etl");
    rampsamp = readText("rampsamp");
    fract_ky = readNum("fract_ky");
    spinecho = readText("spinecho");
    navigator = readText("navigator");
    ky_order = readText("ky_order");
    orvabort = readInt("orvabort");
    orvdisplay = readInt("orvdisplay");
    orvarray = readInt("orvarray");
    orvpower = readInt("orvpower");
    flip1 = readNum("flip1");
    flip2 = readNum("flip2");
    flip3 = readNum("flip3");
    flip4 = readNum("flip4");
    flip5 = readNum("flip5");
    echo_frac = readNum("echo_frac");
    minte = readText("minte");
    mintr = readText("mintr");
    minti = readText("minti");
    mintm = readText("mintm");
    minesp = readText("minesp");
    spoilflag = readText("spoilflag");
    fc = readText("fc");
    rfcoil = readText("rfcoil");
    perewind = readText("perewind");
    profile = readText("profile");
    flipmt = readNum("flipmt");
    mtfrq = readNum("mtfrq");
    gcrushmt = readNum("gcrushmt");
    tcrushmt = readNum("tcrushmt");
    fsat = readText("fsat");
    fsatpat = readText("fsatpat");
    flipfsat = readNum("flipfsat");
    fsatfrq = readNum("fsatfrq");
    pfsat = readNum("pfsat");
    gcrushfs = readNum("gcrushfs");
    tcrushfs = readNum("tcrushfs");

    nsat = host::S_getarray("satthk", satthk, static_cast<int>(sizeof satthk));
    if (nsat > 6)
        host::abort_message("Number of satbands [%d] exceeds maximum allowed number [%d].\n", nsat, 6);

    sat = readText("sat");
    flipsat = readNum("flipsat");
    tcrushsat = readNum("tcrushsat");
    gcrushsat = readNum("gcrushsat");
    tag = readText("tag");
    tagpat = readText("tagpat");
    gcrushtag = readNum("gcrushtag");
    tcrushtag = readNum("tcrushtag");
    wtag = readNum("wtag");
    dtag = readNum("dtag");
    ptag = readNum("ptag");
    tagdir = readInt("tagdir");
    fliptag = readNum("fliptag");
    gcrushir = readNum("gcrushir");
    tcrushir = readNum("tcrushir");
    flipir = readNum("flipir");
    thkirfact = readNum("thkirfact");
    irsequential = readInt("irsequential");
    blockslices = readInt("blockslices");
    nsblock = readInt("nsblock");
    diff = readText("diff");
    dro = readNum("dro");
    dpe = readNum("dpe");
    dsl = readNum("dsl");
    wspat = readText("wspat");
    pws = readNum("pws");
    flipws = readNum("flipws");
    venc = readNum("venc");
    checkduty = readText("checkduty");
    orvEventDebug = readInt("orveventdebug");
    asltag = readInt("asltag");
    irthk = readNum("irthk");
    irgap = readNum("irgap");
    qgcrush = readNum("qgcrush");
    qtcrush = readNum("qtcrush");
    nquipss = readInt("nquipss");
    asl_ti1 = readNum("ti1");
    const std::string asltypeText = readLocalText("asltype", false);
    quipss = readText("quipss");
    asltype = ASL_OTHER;
    if (asltypeText == "fair" || asltypeText == "FAIR") asltype = ASL_FAIR;
    else if (asltypeText == "star" || asltypeText == "STAR") asltype = ASL_STAR;
    else if (asltypeText == "picore" || asltypeText == "PICORE") asltype = ASL_PICORE;
}

namespace {

// Values of an arrayed "tr" or "nt": read from the host in the acquisition build; in the other
// builds the read is a statement that fills nothing, so the host's scalar stands for every value.
std::vector<double> arrayedValues(const char* name, double scalar) {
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

double mean(const std::vector<double>& v) {
    double sum = 0.0;
    for (double x : v) sum += x;
    return sum / static_cast<double>(v.size());
}

}  // namespace

void calc_mean_nt_tr() {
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

void euler_test() {
    constexpr int kMax = 1024;
    std::vector<double> psi(kMax), phi(kMax), theta(kMax);
    const int bytes = kMax * static_cast<int>(sizeof(double));
    int counts[3] = {host::S_getarray("psi", psi.data(), bytes), host::S_getarray("phi", phi.data(), bytes),
                     host::S_getarray("theta", theta.data(), bytes)};
    const std::vector<double>* arrays[3] = {&psi, &phi, &theta};
    int oblique = 0;
    for (int a = 0; a < 3; ++a) {
        const int n = std::min(counts[a], kMax);  // the buffers hold 1024 values
        for (int i = 0; i < n; ++i) {
            const double r = std::remainder((*arrays[a])[static_cast<std::size_t>(i)], 90.0);
            if (!(r == 0.0)) ++oblique;
        }
    }
    if (oblique > 0) host::trise *= 1.7320508075688772;
}

void get_parameters() {
    retrieve_parameters();
    calc_mean_nt_tr();
    if (host::ix == 1) init_structures();
}

void init_mri() {
    get_parameters();
    if (host::ix == 1) {
        ifzero(host::rtonce, "23 ifzero  0 1 0 rtonce %d \n");
        grad_advance(host::gpropdelay);
        endif(host::rtonce, "15 endif  0 1 0 rtonce %d \n");
    }
    if (std::fabs(trampfixed) <= 1e-9) euler_test();
}

}  // namespace orv
