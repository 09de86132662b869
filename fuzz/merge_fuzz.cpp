// The merge of two gradient shape files: any two inputs either give a merged file whose header
// point count and repeat counts both equal the count returned, or 0 with the merge's codes, and
// nothing half-written is left.
//
// Input: the first file, a line "--", the second file (without the line, both are the input).
//
// fuzz-dict: grd
// fuzz-seeds: fuzz/seeds/merge tests/fixtures/grd
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "base/state.h"
#include "base/tokens.h"
#include "engine/shape_header.h"
#include "engine/zerofill.h"
#include "host/standin.h"
#include "support.h"

using orv::fuzz::finding;
namespace fs = std::filesystem;

namespace {

// The header's point count and the sum of the repeat counts of a merged file.
void decode(const fs::path& path, long long& points, long long& repeats)
{
    orv::FilePtr f(std::fopen(path.c_str(), "r"));
    if (!f) finding("the merged file %s cannot be read", path.c_str());
    orv::GradientHeader h;
    orv::initGradientHeader(h);
    orv::readGradientHeader(h, f.get());
    points = h.numPoints;
    std::rewind(f.get());
    orv::Token t;
    while (orv::readToken(f.get(), t) && t.text != "#:") {}
    repeats = 0;
    while (orv::readToken(f.get(), t) && orv::readToken(f.get(), t))
        repeats += std::strtoll(t.text.c_str(), nullptr, 10);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    orv::fuzz::freshRun();
    const fs::path shapelib = orv::fuzz::scratch().user / "shapelib";
    std::error_code ec;
    fs::remove_all(shapelib, ec);
    fs::create_directories(shapelib);
    const std::string_view input = orv::fuzz::text(data, size);
    const std::size_t cut = input.find("\n--\n");
    const std::string_view first = cut == std::string_view::npos ? input : input.substr(0, cut + 1);
    const std::string_view second = cut == std::string_view::npos ? input : input.substr(cut + 4);
    orv::fuzz::writeFile(shapelib / "x.GRD", first);
    orv::fuzz::writeFile(shapelib / "y.GRD", second);
    orv::orvabort = size % 2;  // reports that end the run, and reports that do not
    std::string out;
    std::int32_t merged = 0;
    try {
        merged = orv::mergeGradient("x", "y", out);
    } catch (const host::RunAborted&) {
        merged = -1;
    }
    std::size_t files = 0;
    for (const auto& e : fs::directory_iterator(shapelib)) files += e.is_regular_file() ? 1 : 0;
    const fs::path outFile = shapelib / (out + ".GRD");
    if (merged < 0) {
        if (files > 3) finding("%zu files after an aborted merge", files);
        return 0;
    }
    if (merged == 0) {
        if (files > 3) finding("%zu files after a failed merge", files);
        return 0;
    }
    if (files != 3) finding("%zu files after a merge", files);
    long long points = 0, repeats = 0;
    decode(outFile, points, repeats);
    if (points != merged || repeats != merged)
        finding("merged %d points: the header says %lld, the counts add up to %lld", merged, points,
                repeats);
    return 0;
}
