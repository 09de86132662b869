// The parameter-file format with its "array" expansion: a refused text names its fault in a
// readable message; an accepted set spreads its values over the elements within their counts,
// and the getters give back what the file says.
//
// fuzz-dict: params
// fuzz-seeds: share/params tests/fixtures/params
#include <algorithm>
#include <cstring>
#include <string>

#include "host/standin.h"
#include "support.h"

using orv::fuzz::finding;

namespace {

// The getters of one element agree with the set.
void checkElement(const host::ParameterSet& set, int ix)
{
    for (const host::Parameter& p : set.parameters()) {
        const std::size_t k = set.valueIndex(p.name, ix);
        if (k >= p.count())
            finding("'%s' in element %d: value %zu of %zu", p.name.c_str(), ix, k, p.count());
        if (p.name == "userdir" || p.name == "systemdir") continue;  // the runner's win
        if (!p.isText) {
            const double v = host::getvalnwarn(p.name.c_str());
            if (!(v == p.reals[k])) finding("getval('%s') in element %d", p.name.c_str(), ix);
            double all[4] = {0, 0, 0, 0};
            const int n = host::S_getarray(p.name.c_str(), all, sizeof all);
            if (n != static_cast<int>(p.count()) || all[0] != p.reals[0])
                finding("S_getarray('%s')", p.name.c_str());
            continue;
        }
        char buf[512];
        if (host::getstrnwarn(p.name.c_str(), buf, sizeof buf) != 0 ||
            p.texts[k].compare(0, sizeof buf - 1, buf) != 0)
            finding("getstr('%s') in element %d", p.name.c_str(), ix);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    orv::fuzz::freshRun();
    const std::string text(orv::fuzz::text(data, size));
    host::ParameterSet set;
    try {
        set = host::ParameterSet::parseText(text, "fuzz.par");
    } catch (const host::ParameterError& e) {
        orv::fuzz::checkMessage(e.what());
        return 0;
    }
    const int elements = set.elements();
    if (elements < 0 || elements > 1000000) finding("%d elements", elements);
    host::loadParameterSet(std::move(set));
    const host::ParameterSet& installed = host::parameterSet();
    for (int ix = 1; ix <= std::min(elements, 16); ++ix) {
        host::beginElement(ix);
        checkElement(installed, ix);
    }
    if (elements > 16) {
        host::beginElement(elements);
        checkElement(installed, elements);
    }
    return 0;
}
