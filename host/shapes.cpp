#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "host/internal.h"

namespace host {

namespace {

constexpr double kTicksPerSecond = 2e7;  // 50 ns ticks

bool readableRegularFile(const std::string& path, int mode)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    return ::access(path.c_str(), mode) == 0;
}

// The STEPS of a header line "# STEPS N" (its first word after the '#', then a whole number and
// nothing more); -1 for any other line.
long headerSteps(std::string_view line)
{
    std::vector<std::string_view> words;
    for (std::size_t i = 1; i < line.size();) {
        if (line[i] == ' ' || line[i] == '\t' || line[i] == '\r') {
            ++i;
            continue;
        }
        const std::size_t begin = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') ++i;
        words.push_back(line.substr(begin, i - begin));
    }
    double steps = -1;
    if (words.size() != 2 || words[0] != "STEPS" || readNumber(words[1], steps) != NumberRead::Ok ||
        !(steps >= 0 && steps <= 2147483647.0 && steps == std::floor(steps)))
        return -1;
    return static_cast<long>(steps);
}

// What was made lately of files' bytes, by the version of the bytes (Input::version, never the
// same for other bytes; 0, bytes not numbered, is never held), the latest first.
template <class T>
struct ByVersion {
    std::vector<std::pair<std::uint64_t, T>> held;

    // What was made of these bytes, moved to the front; null where nothing is.
    const T* find(std::uint64_t version)
    {
        if (version == 0) return nullptr;
        const auto it = std::find_if(held.begin(), held.end(),
                                     [version](const auto& h) { return h.first == version; });
        if (it == held.end()) return nullptr;
        std::rotate(held.begin(), it, it + 1);
        return &held.front().second;
    }
    // Holds `value` first, of at most `most` held.
    void add(std::uint64_t version, T value, std::size_t most)
    {
        if (version == 0) return;
        if (held.size() >= most) held.resize(most - 1);
        held.insert(held.begin(), {version, std::move(value)});
    }
    void clear() { std::vector<std::pair<std::uint64_t, T>>().swap(held); }
};

// The counts of the files counted lately: a file the run has read and counted is not counted
// again.
constexpr std::size_t kCountedFiles = 8;
ByVersion<detail::ShapeLines> counted;

detail::ShapeLines countedLines(Input& in)
{
    if (const detail::ShapeLines* lines = counted.find(in.version)) return *lines;
    const detail::ShapeLines lines = detail::readShapeLines(in.file.get());
    counted.add(in.version, lines, kCountedFiles);
    return lines;
}

// A gradient shape file read line by line, in pieces (never whole: a long train's file is many
// times its samples): its RESOLUTION into `resolution`, and each data line's DAC value over full
// scale with its count handed to `run`. False for a file the host does not read as one (host.h,
// gradientShape).
template <class Run>
bool parseGradientShape(std::FILE* in, double& resolution, Run run)
{
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    // The whole numbers of a data line, at most two.
    const auto wholeNumbers = [&blank](std::string_view line, long(&out)[2]) {
        int found = 0;
        for (std::size_t i = 0; i < line.size();) {
            if (blank(line[i])) {
                ++i;
                continue;
            }
            if (found == 2) return -1;
            const char* const begin = line.data() + i;
            const auto [end, error] = std::from_chars(begin, line.data() + line.size(), out[found]);
            if (error != std::errc() || (end != line.data() + line.size() && !blank(*end)))
                return -1;
            ++found;
            i = static_cast<std::size_t>(end - line.data());
        }
        return found;
    };
    constexpr std::string_view kResolution = "RESOLUTION:";
    std::size_t count = 0;
    const auto takeLine = [&](std::string_view line) {
        std::size_t first = 0;
        while (first < line.size() && blank(line[first])) ++first;
        line.remove_prefix(first);
        if (line.empty()) return true;
        if (line[0] == '#') {
            line.remove_prefix(1);
            while (!line.empty() && blank(line[0])) line.remove_prefix(1);
            if (line.substr(0, kResolution.size()) != kResolution) return true;
            line.remove_prefix(kResolution.size());
            while (!line.empty() && blank(line[0])) line.remove_prefix(1);
            while (!line.empty() && blank(line.back())) line.remove_suffix(1);
            double r = 0;
            if (readNumber(line, r) != NumberRead::Ok || !(r > 0)) return false;
            resolution = r;
            return true;
        }
        long v[2] = {0, 1};
        const int n = wholeNumbers(line, v);
        if (n < 1 || v[0] < -32767 || v[0] > 32767 || v[1] < 1 ||
            static_cast<std::size_t>(v[1]) > maxWaveformSamples - count)
            return false;
        count += static_cast<std::size_t>(v[1]);
        run(static_cast<double>(v[0]) / 32767.0, static_cast<std::size_t>(v[1]));
        return true;
    };
    std::string pending;  // a line begun in an earlier piece
    char buffer[4096];
    for (std::size_t n = 0; (n = std::fread(buffer, 1, sizeof buffer, in)) > 0;) {
        std::string_view piece(buffer, n);
        for (std::size_t nl; (nl = piece.find('\n')) != std::string_view::npos;) {
            bool ok = false;
            if (pending.empty()) {
                ok = takeLine(piece.substr(0, nl));
            } else {
                pending.append(piece.substr(0, nl));
                ok = takeLine(pending);
                pending.clear();
            }
            if (!ok) return false;
            piece.remove_prefix(nl + 1);
        }
        pending.append(piece);
    }
    if (std::ferror(in)) return false;
    if (!pending.empty() && !takeLine(pending)) return false;
    return resolution > 0;
}

// The largest sample magnitude and the steepest step (from 0 before the first sample and to 0
// after the last) of a shape handed run by run.
struct Extremes {
    double largest = 0, steepest = 0, previous = 0;
    void add(double value)
    {
        largest = std::max(largest, std::fabs(value));
        steepest = std::max(steepest, std::fabs(value - previous));
        previous = value;
    }
    void end() { steepest = std::max(steepest, std::fabs(previous)); }
};

// A gradient shape file's figures read into `figures`, and its samples into `samples` unless
// null: false for a file the host does not read as one (host.h, gradientShape).
bool readGradientShapeFigures(std::FILE* in, GradientShapeFigures& figures,
                              std::vector<double>* samples = nullptr)
{
    Extremes e;
    if (!parseGradientShape(in, figures.resolution, [&](double value, std::size_t count) {
            figures.count += count;
            if (samples) samples->insert(samples->end(), count, value);
            e.add(value);
        }))
        return false;
    e.end();
    figures.largest = e.largest;
    figures.steepest = e.steepest;
    return true;
}

bool readGradientShape(std::FILE* in, GradientShape& shape)
{
    GradientShapeFigures f;
    if (!readGradientShapeFigures(in, f, &shape.samples)) return false;
    shape.resolution = f.resolution;
    shape.largest = f.largest;
    shape.steepest = f.steepest;
    return true;
}

// The gradient shapes read lately: a statement that plays a file again reads nothing. A few, of
// a bounded number of samples in all (the latest is kept whatever its size), so the memory stays
// flat however long the run.
constexpr std::size_t kReadShapes = 16;
constexpr std::size_t kReadSamples = 1 << 20;
ByVersion<std::shared_ptr<const GradientShape>> readShapes;

// The figures of the gradient shapes read lately: a few words each, so many more than the shapes.
constexpr std::size_t kReadFigures = 64;
ByVersion<GradientShapeFigures> readFigures;

// The path of the gradient shape `name` (empty where it cannot be one).
std::string gradientShapePath(std::string_view name)
{
    if (!safeName(name) || userdir.empty()) return {};
    std::string path = userdir;
    path += "/shapelib/";
    path += name;
    path += ".GRD";
    return path;
}

}  // namespace

void detail::forgetGradientShapes()
{
    readShapes.clear();
    readFigures.clear();
}

std::optional<GradientShapeFigures> gradientShapeFigures(std::string_view name)
{
    const std::string path = gradientShapePath(name);
    if (path.empty()) return std::nullopt;
    if (const auto* figures = readFigures.find(detail::keptVersion(path, InputKind::Shape)))
        return *figures;
    Input in = openInput(path, InputKind::Shape);
    if (!in.file) return std::nullopt;
    if (const auto* figures = readFigures.find(in.version)) return *figures;
    GradientShapeFigures figures;
    if (!readGradientShapeFigures(in.file.get(), figures)) return std::nullopt;
    figures.version = in.version;
    readFigures.add(in.version, figures, kReadFigures);
    return figures;
}

std::shared_ptr<const GradientShape> gradientShape(std::string_view name)
{
    const std::string path = gradientShapePath(name);
    if (path.empty()) return nullptr;
    // Bytes the run keeps and read before are answered without opening them again.
    if (const auto* shape = readShapes.find(detail::keptVersion(path, InputKind::Shape)))
        return *shape;
    Input in = openInput(path, InputKind::Shape);
    if (!in.file) return nullptr;
    if (const auto* shape = readShapes.find(in.version)) return *shape;
    auto shape = std::make_shared<GradientShape>();
    if (!readGradientShape(in.file.get(), *shape)) return nullptr;
    readShapes.add(in.version, shape, kReadShapes);
    std::size_t samples = 0;
    for (std::size_t i = 0; i < readShapes.held.size(); ++i) {
        samples += readShapes.held[i].second->samples.size();
        if (i > 0 && samples > kReadSamples) {
            readShapes.held.resize(i);
            break;
        }
    }
    return shape;
}

bool detail::isSampleLine(std::string_view line)
{
    const std::size_t first = line.find_first_not_of(" \t\r");
    return first != std::string_view::npos && line[first] != '#';
}

detail::ShapeLines detail::readShapeLines(std::FILE* in, long enough)
{
    constexpr std::size_t kKept = 256;  // of a comment line, for its STEPS
    ShapeLines lines;
    std::string line;     // a comment line from its '#', while it is no longer than kKept
    bool sample = false;  // the line's first character that is not a blank is no '#'
    bool seen = false;    // that character has been seen
    bool cut = false;     // the comment line is longer than kKept: no STEPS line
    const auto endLine = [&] {
        if (seen && sample) ++lines.samples;
        if (seen && !sample && !cut && lines.steps < 0) lines.steps = headerSteps(line);
        line.clear();
        seen = sample = cut = false;
    };
    char buffer[4096];
    for (std::size_t n = 0; (n = std::fread(buffer, 1, sizeof buffer, in)) > 0;) {
        const char* p = buffer;
        const char* const end = buffer + n;
        while (p != end) {
            if (!seen) {
                // Spaces first: a sample line is mostly led by them.
                while (p != end && *p == ' ') ++p;
                while (p != end && (*p == ' ' || *p == '\t' || *p == '\r')) ++p;
                if (p == end) break;
                if (*p != '\n') {
                    seen = true;
                    sample = *p != '#';
                }
            }
            // The rest of the line in this buffer at once: a sample line is only counted, a
            // comment line kept from its '#'.
            const char* const newline =
                static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
            const char* const stop = newline ? newline : end;
            if (seen && !sample) {
                const std::size_t length = static_cast<std::size_t>(stop - p);
                const std::size_t take = std::min(length, kKept - line.size());
                line.append(p, take);
                if (length > take) cut = true;
            }
            p = stop;
            if (!newline) break;
            ++p;
            endLine();
            if (lines.samples >= enough) return lines;
        }
    }
    endLine();
    return lines;
}

bool fitsHostBuffer(const std::string& path, std::size_t cap)
{
    if (path.size() < cap) return true;
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0)
        warn_message(
            "path '%s' is longer than %zu characters, the most a host buffer holds: the "
            "file there is not used",
            printable(path).c_str(), cap > 0 ? cap - 1 : 0);
    return false;
}

// The user's directory, then the system's. A hit is a regular file that access() allows for
// `mode`; a file name (with its suffix) or a subdirectory that is no safe name, or a path that
// does not fit `cap`, finds nothing (the file a path too long leads to is named in a warning).
int appdirFind(const char* file, const char* subdir, char* path, const char* suffix, int mode,
               std::size_t cap)
{
    if (!file || !subdir || !path || cap == 0) return 0;
    if (!suffix) suffix = "";
    if (!safeName(std::string(file) + suffix) || !safeName(subdir)) return 0;
    for (const std::string* dir : {&userdir, &systemdir}) {
        if (dir->empty()) continue;
        std::string candidate = *dir + "/" + subdir + "/" + file + suffix;
        if (!fitsHostBuffer(candidate, cap)) continue;
        if (!readableRegularFile(candidate, mode)) continue;
        std::memcpy(path, candidate.c_str(), candidate.size() + 1);
        return 1;
    }
    return 0;
}

// The host steps through the N sample lines of "<shape>.RF" (found in "shapelib"), each step a
// whole number of 50 ns ticks and at least one: width -> N * max(1, round(width / (N * 50 ns)))
// * 50 ns. A shape without a file is played on the tick alone (N = 1); a file without a sample
// line has nothing to play and ends the run naming it; a header whose STEPS is not N is warned
// about, and the N lines are played. A width that is not a positive finite number comes back as
// it is.
double gen_shapelistpw(const char* shape, double width, int /*channel*/)
{
    if (!(width > 0) || !std::isfinite(width)) return width;
    double steps = 1;
    char path[256];
    if (shape) {
        const std::string file = std::string(shape) + ".RF";
        // A file the opener refuses (replaced by a FIFO or a device since it was found, or too
        // large) counts as none.
        if (appdirFind(file.c_str(), "shapelib", path, "", 4, sizeof path)) {
            if (Input in = openInput(path, InputKind::Shape); in.file) {
                const detail::ShapeLines lines = countedLines(in);
                if (lines.samples == 0)
                    abort_message("RF shape file %s holds no sample line: it has nothing to play",
                                  printable(path).c_str());
                if (lines.steps >= 0 && lines.steps != lines.samples)
                    warn_message(
                        "RF shape file %s: its header's STEPS %ld is not its %ld sample lines, "
                        "which are played",
                        printable(path).c_str(), lines.steps, lines.samples);
                steps = static_cast<double>(lines.samples);
            }
        }
    }
    return playedWidth(width, steps);
}

double playedWidth(double width, double steps)
{
    if (!(width > 0) || !std::isfinite(width)) return width;
    double perStep = std::floor(width * kTicksPerSecond / steps + 0.5);
    if (perStep < 1) perStep = 1;
    // Whole ticks divided once, so a width that already is on the tick comes back unchanged.
    return perStep * steps / kTicksPerSecond;
}

}  // namespace host
