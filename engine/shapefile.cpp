#include "engine/shapefile.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string>
#include <string_view>

#include "base/error.h"
#include "base/text.h"
#include "engine/primitive.h"
#include "engine/source.h"
#include "host/host.h"

namespace orv {

namespace {

// No number that is not finite reaches a shape file: such a number ends the run.
void requireFinite(const double* samples, std::int32_t count, double startAmp, double resolution,
                   const std::string& name)
{
    if (!std::isfinite(startAmp))
        host::abort_message("Gradient shape \"%s\": start amplitude is not a finite number (%g)",
                            host::printable(name).c_str(), startAmp);
    if (!std::isfinite(resolution))
        host::abort_message("Gradient shape \"%s\": resolution is not a finite number (%g)",
                            host::printable(name).c_str(), resolution);
    for (std::int32_t i = 0; i < count; ++i)
        if (!std::isfinite(samples[i]))
            host::abort_message("Gradient shape \"%s\": sample %d is not a finite number (%g)",
                                host::printable(name).c_str(), static_cast<int>(i + 1), samples[i]);
}

// The data lines, each as "%ld\t%ld\n" prints it, written straight into one buffer: printf and
// a string append per line cost more than the rest of a long waveform's file.
class DacLines {
public:
    void add(long value, long repeats)
    {
        // Grown by doubling, so the buffer is cleared about twice over in all: a run-length
        // file has far fewer lines than samples.
        if (text_.size() - used_ < kMaxLine)
            text_.resize(std::max(2 * text_.size(), std::size_t{4096}));
        char* p = text_.data() + used_;
        char* const end = p + kMaxLine;
        p = std::to_chars(p, end, value).ptr;
        *p++ = '\t';
        p = std::to_chars(p, end, repeats).ptr;
        *p++ = '\n';
        used_ = static_cast<std::size_t>(p - text_.data());
    }
    std::string_view text() const { return {text_.data(), used_}; }

private:
    static constexpr std::size_t kMaxLine = 42;  // two longs, a tab and a newline
    std::string text_;
    std::size_t used_ = 0;
};

// The whole file: the header lines, then a line of DAC value and repeat count per run of equal
// values (at most 255 a line), or one line per sample when rolled out. The largest magnitude
// (the start amplitude counts) is the STRENGTH and maps to 32767. False, with nothing in `text`,
// when the samples cannot be scaled to DAC values: a peak so small (a denormal) that 32767/peak
// is not finite.
bool shapeFileText(const double* samples, std::int32_t count, double startAmp, double resolution,
                   std::int32_t rollOut, const std::string& name, std::string& text)
{
    const double peak = findMax(samples, count, startAmp);
    const double scale = peak == 0.0 ? 0.0 : 32767.0 / peak;
    if (!std::isfinite(scale)) return false;

    // floor(v·scale + 0.5) as a whole number; |v·scale| is at most 32767 (up to rounding), and a
    // truncation corrected by one is floor's value without a library call per sample. A value
    // outside the DAC range is never cast: it fails the file.
    bool scaled = true;
    auto dac = [scale, &scaled](double v) {
        const double x = v * scale + 0.5;
        if (!(std::fabs(x) <= 32768.0)) {
            scaled = false;
            return 0L;
        }
        const auto whole = static_cast<long>(x);
        return static_cast<double>(whole) > x ? whole - 1 : whole;
    };
    DacLines lines;
    if (rollOut != 0) {
        for (std::int32_t i = 0; i < count; ++i) lines.add(dac(samples[i]), 1);
    } else {
        long run = 1;
        long v = count > 0 ? dac(samples[0]) : 0;
        for (std::int32_t i = 0; i < count; ++i) {
            const long next = i + 1 < count ? dac(samples[i + 1]) : 0;
            if (i + 1 == count || v != next) {
                lines.add(v, run);
                run = 1;
            } else if (run == 255) {
                lines.add(v, 255);
                run = 1;
            } else {
                ++run;
            }
            v = next;
        }
    }
    if (!scaled) return false;

    text = "#\n# NAME:       " + name + "\n";
    appendf(text, "# POINTS:     %ld\n", static_cast<long>(count));
    appendf(text, "# RESOLUTION: %1.8e\n", resolution);
    appendf(text, "# STRENGTH:   %1.8e\n", peak);
    text += "#:\n";
    text += lines.text();
    return true;
}

// The shape files written lately with what each was formed from, the latest first: a later array
// element that writes a waveform again (the echo-planar trains, at every element) neither forms
// its bytes again nor makes a temporary file while the file in place still holds them. Of the
// bytes only their size and digest are kept, the file compared in place; of the samples, a long
// waveform's digest (a short one's samples are compared whole, which costs less than a digest),
// so a large readout costs no memory here. A few files, so the memory stays flat however long the
// array.
struct Formed {
    std::string path, name;
    double startAmp, resolution;
    double slewLimit;  // the slew rate the samples passed
    bool rollOut;
    std::int32_t count;
    std::vector<double> samples;  // count <= kWholeSamples, else empty
    host::Digest samplesDigest;   // count > kWholeSamples
    std::uint64_t size;           // of the file's bytes
    host::Digest bytes;
};
constexpr std::size_t kFormedFiles = 8;
constexpr std::int32_t kWholeSamples = 1 << 15;
std::vector<Formed> formed;

bool sameBits(double a, double b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

host::Digest samplesDigest(const double* samples, std::int32_t count)
{
    host::Digester d;
    if (count > kWholeSamples) d.add(samples, static_cast<std::size_t>(count) * sizeof(double));
    return d.digest();
}

bool sameSamples(const Formed& f, const double* samples, std::int32_t count,
                 const host::Digest& digest)
{
    if (f.count != count) return false;
    if (count > kWholeSamples) return f.samplesDigest == digest;
    return count == 0 || std::memcmp(f.samples.data(), samples, count * sizeof(double)) == 0;
}

// The file formed from exactly these inputs (the same bits: -0 is not 0) under the slew rate
// `slewLimit`, nullptr when none is kept; a hit moves to the front. `digest` is samplesDigest's.
const Formed* formedFile(const std::string& name, const double* samples, std::int32_t count,
                         const host::Digest& digest, double startAmp, double resolution,
                         std::int32_t rollOut, double slewLimit)
{
    for (auto it = formed.begin(); it != formed.end(); ++it) {
        if (it->name != name || !sameBits(it->startAmp, startAmp) ||
            !sameBits(it->resolution, resolution) || it->rollOut != (rollOut != 0) ||
            !sameBits(it->slewLimit, slewLimit) || !sameSamples(*it, samples, count, digest))
            continue;
        std::rotate(formed.begin(), it, it + 1);
        return &formed.front();
    }
    return nullptr;
}

void keepFormed(const std::string& path, const std::string& name, const double* samples,
                std::int32_t count, const host::Digest& digest, double startAmp, double resolution,
                std::int32_t rollOut, double slewLimit, const std::string& text)
{
    std::erase_if(formed, [&path](const Formed& f) { return f.path == path; });
    if (formed.size() == kFormedFiles) formed.pop_back();
    std::vector<double> whole;
    if (count <= kWholeSamples) whole.assign(samples, samples + count);
    formed.insert(formed.begin(),
                  Formed{path, name, startAmp, resolution, slewLimit, rollOut != 0, count,
                         std::move(whole), digest, text.size(), host::digestOf(text)});
}

}  // namespace

void forgetFormedShapes()
{
    std::vector<Formed>().swap(formed);
}

std::string gradShapePath(const std::string& name)
{
    return userPath("shapelib/" + name + ".GRD");
}

std::int32_t writeToDisk(const double* samples, std::int32_t count, double startAmp,
                         double resolution, std::int32_t rollOut, const std::string& name)
{
    if (count < 0) count = 0;
    // Inputs a file was formed from passed the checks, which they pass again.
    const double slewLimit = systemSlewRate();
    const host::Digest digest = samplesDigest(samples, count);
    const Formed* f =
        formedFile(name, samples, count, digest, startAmp, resolution, rollOut, slewLimit);
    if (!f) {
        if (checkSlewRate(samples, count, startAmp, resolution) != 0) {
            markShapeWritten(name, false);
            ORV_REPORT(Err::SlewRate);
            return code(Err::SlewRate);
        }
        requireFinite(samples, count, startAmp, resolution, name);
    }

    const std::string path = gradShapePath(name);
    if (!acceptShapeName(name, path)) {
        markShapeWritten(name, false);
        ORV_REPORT(Err::FileOpen);
        return code(Err::FileOpen);
    }
    // The bytes of these inputs in place already: nothing to form or write.
    if (f && f->path == path && host::inputHoldsDigest(path, f->size, f->bytes)) {
        gradAdmin(path, GRAD_LIST_ADD);
        markShapeWritten(name, true);
        return 0;
    }
    ReplacingFile file(path);
    if (!file.isOpen()) {
        markShapeWritten(name, false);
        host::warn_message("Gradient shape file \"%s\" cannot be opened: %s",
                           host::printable(path).c_str(), file.why().c_str());
        ORV_REPORT(Err::FileOpen);
        return code(Err::FileOpen);
    }
    const bool newEntry = !gradListHolds(path);
    // A full list is reported (error 2) and the file is written all the same.
    gradAdmin(path, GRAD_LIST_ADD);

    std::string text;
    const bool scaled = shapeFileText(samples, count, startAmp, resolution, rollOut, name, text);
    if (!scaled || !file.write(text) || !file.commit()) {
        // The previous good file (if any) stays; no partial one is left.
        if (newEntry) dropGradListEntry(path);
        markShapeWritten(name, false);
        const std::string why =
            scaled ? file.why()
                   : sformat("its peak %g G/cm is too small to scale to DAC values",
                             findMax(samples, count, startAmp));
        host::warn_message("Gradient shape file \"%s\" could not be written: %s",
                           host::printable(path).c_str(), why.c_str());
        ORV_REPORT(Err::FileOpen);
        return code(Err::FileOpen);
    }
    markShapeWritten(name, true);
    keepFormed(path, name, samples, count, digest, startAmp, resolution, rollOut, slewLimit, text);
    return 0;
}

}  // namespace orv
