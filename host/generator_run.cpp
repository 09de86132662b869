// The record of a generated shape, read back from the shape file the generator wrote (the
// generator is run by tool_run.cpp).
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "host/internal.h"

namespace host {

using detail::format;

// ---- the record of a generated shape ----

namespace {

constexpr int kRecordRead = 0, kNoShapeFile = 1, kRecordUnusable = 2;
constexpr std::string_view kRecordMarker = "# Generated shape record:";
// A header line is a comment of the generator's: one longer than this is no record's.
constexpr std::size_t kMaxHeaderLine = 1024;

// The whole token is a finite number.
bool finiteNumber(std::string_view token, double& value)
{
    return readNumber(token, value) == NumberRead::Ok;
}

// The words of a record line after its '#', split at blanks (space and tab); false when the line
// holds any other control byte (a NUL, a form feed, ...), which no record value may hold.
bool words(std::string_view line, std::vector<std::string_view>& out)
{
    out.clear();
    std::size_t i = 1;
    while (i < line.size()) {
        const auto u = static_cast<unsigned char>(line[i]);
        if (u == ' ' || u == '\t') {
            ++i;
            continue;
        }
        const std::size_t begin = i;
        for (; i < line.size() && line[i] != ' ' && line[i] != '\t'; ++i) {
            const auto v = static_cast<unsigned char>(line[i]);
            if (v < 0x20 || v == 0x7f) return false;
        }
        out.push_back(line.substr(begin, i - begin));
    }
    return true;
}

// One "#   key value [unit]" line of the record block; false when the line is unusable: a value
// that is not whole (a name longer than the record's field, a number that is not finite, a
// count that is not a whole number in 32 bits), a unit other than the key's, anything after it,
// or a key given twice.
bool recordLine(std::string_view line, GeneratedShape& shape, unsigned& seen)
{
    std::vector<std::string_view> w;
    if (!words(line, w) || w.empty()) return false;
    struct Field {
        std::string_view key;
        double GeneratedShape::*field;  // null for name and steps
        std::string_view unit;
        unsigned bit;
    };
    static constexpr Field kFields[] = {{"name", nullptr, "", 1},
                                        {"pw", &GeneratedShape::pw, "s", 2},
                                        {"pwr", &GeneratedShape::pwr, "dB", 4},
                                        {"pwrf", &GeneratedShape::pwrf, "", 8},
                                        {"steps", nullptr, "", 16}};
    const Field* f = nullptr;
    for (const Field& k : kFields)
        if (w[0] == k.key) f = &k;
    if (!f) return true;  // other keys are the generator's own
    if ((seen & f->bit) != 0) return false;
    seen |= f->bit;
    const bool unitOk = w.size() == 2 || (w.size() == 3 && !f->unit.empty() && w[2] == f->unit);
    if (!unitOk) return false;
    const std::string_view v = w[1];
    if (f->key == "name") {
        if (v.size() >= sizeof shape.name) return false;
        std::memcpy(shape.name, v.data(), v.size());
        shape.name[v.size()] = '\0';
        return true;
    }
    double number = 0;
    if (!finiteNumber(v, number)) return false;
    if (f->field) {
        shape.*f->field = number;
        return true;
    }
    if (!(number >= 0 && number <= 2147483647.0 && number == std::floor(number))) return false;
    shape.numPoints = static_cast<std::int32_t>(number);
    return true;
}

// The next line of the header into `line` (without its line end); false at the end of the file.
// Of a line longer than a header line can be only the first kMaxHeaderLine characters are kept
// (`tooLong`); the rest of it is passed over.
bool headerLine(std::FILE* in, std::string& line, bool& tooLong)
{
    line.clear();
    tooLong = false;
    int c = 0;
    bool any = false;
    while ((c = getc_unlocked(in)) != EOF && c != '\n') {
        any = true;
        if (line.size() < kMaxHeaderLine)
            line += static_cast<char>(c);
        else
            tooLong = true;
    }
    if (!tooLong && !line.empty() && line.back() == '\r') line.pop_back();
    return c != EOF || any;
}

}  // namespace

std::string generatedShapeRecord(std::string_view name, double pw, double pwr, double pwrf,
                                 long steps)
{
    std::string out(kRecordMarker);
    out += '\n';
    out += format("#   name          %s\n", std::string(name).c_str());
    out += format("#   pw            %.17g s\n", pw);
    out += format("#   pwr           %.17g dB\n", pwr);
    out += format("#   pwrf          %.17g\n", pwrf);
    out += format("#   steps         %ld\n", steps);
    return out;
}

// The record sits in the comment header of "<userdir>/shapelib/<name>.RF", in the block after
// the marker line up to the next rule line; the first sample line ends the header. The file is
// opened through the host's opener (a FIFO or a device of that name is never waited on or read).
GeneratedShape getRsh(const char* name)
{
    GeneratedShape shape{};
    shape.status = kNoShapeFile;
    if (!name) return shape;
    const std::string file = std::string(name) + ".RF";
    if (!safeName(file)) return shape;
    const std::string path = userdir + "/shapelib/" + file;
    if (userdir.empty() || !fitsHostBuffer(path)) return shape;
    const Input opened = openInput(path, InputKind::Shape);
    if (opened.refusal == Refusal::Missing) return shape;
    shape.status = kRecordUnusable;
    if (!opened.file) return shape;
    bool inRecord = false, usable = true, tooLong = false;
    unsigned seen = 0;
    std::string line;
    while (headerLine(opened.file.get(), line, tooLong)) {
        if (line.empty() || line[0] != '#') break;
        if (tooLong) {
            // A comment of the generator's may be long; a record line may not.
            if (inRecord) usable = false;
        } else if (line.rfind(kRecordMarker, 0) == 0) {
            inRecord = true;
        } else if (inRecord && line.rfind("# ***", 0) == 0) {
            break;
        } else if (inRecord && !recordLine(line, shape, seen)) {
            usable = false;
        }
    }
    if (std::ferror(opened.file.get())) usable = false;
    // A shape without a sample line has nothing to play: refused as the played width's count
    // refuses it, naming the file. The line the header ended at may be the first sample.
    if (usable && (seen & 15) == 15 && !detail::isSampleLine(line) &&
        detail::readShapeLines(opened.file.get(), 1).samples == 0) {
        warn_message("RF shape file %s holds no sample line: it has nothing to play",
                     printable(path).c_str());
        usable = false;
    }
    if (usable && (seen & 15) == 15) shape.status = kRecordRead;
    return shape;
}

}  // namespace host
