#include "rf/writerf.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "host/host.h"
#include "base/output.h"
#include "base/state.h"

namespace orv {

namespace {

constexpr const char* kFileRule = "# ***************************************************\n";
constexpr double kVersion = 1.3;

// The generation-settings lines of a generator type; prefix "#" for the file, "" for the echo.
std::string settingsLines(const RfPulse& rf, const char* prefix)
{
    char line[512];
    std::string out;
    switch (rf.generatorType) {
    case RF_GAUSS:
        std::snprintf(line, sizeof line, "%s   Cutoff = %.3f %%\n", prefix, rf.cutoff);
        out += line;
        break;
    case RF_HS:
    case RF_HS_AFP:
        std::snprintf(line, sizeof line, "%s   Cutoff = %.3f %%\n", prefix, rf.cutoff);
        out += line;
        std::snprintf(line, sizeof line, "%s   HS beta = %.3f rad/s\n", prefix, rf.hsBeta);
        out += line;
        std::snprintf(line, sizeof line, "%s   HS mu = %.3f\n", prefix, rf.hsMu);
        out += line;
        break;
    case RF_MAO:
    case RF_SINC:
        std::snprintf(line, sizeof line, "%s   Lobes = %d\n", prefix, static_cast<int>(rf.lobes));
        out += line;
        break;
    default:
        break;
    }
    return out;
}

// The first value that the file would carry and that is not a finite number, or nullptr;
// `sample` is its 1-based sample number, 0 for a header value.
const char* firstNonFinite(const RfPulse& rf, std::size_t count, std::size_t& sample)
{
    sample = 0;
    const bool cutoffShown =
        rf.generatorType == RF_GAUSS || rf.generatorType == RF_HS || rf.generatorType == RF_HS_AFP;
    const bool hsShown = rf.generatorType == RF_HS || rf.generatorType == RF_HS_AFP;
    if (!std::isfinite(rf.rfDuration)) return "duration";
    if (!std::isfinite(rf.resolution)) return "resolution";
    if (!std::isfinite(rf.flip)) return "flip angle";
    if (!std::isfinite(rf.bandwidth)) return "bandwidth";
    if (cutoffShown && !std::isfinite(rf.cutoff)) return "cutoff";
    if (hsShown && !std::isfinite(rf.hsBeta)) return "HS beta";
    if (hsShown && !std::isfinite(rf.hsMu)) return "HS mu";
    if (!std::isfinite(rf.header.exciteWidth)) return "EXCITEWIDTH";
    if (!std::isfinite(rf.header.invertWidth)) return "INVERTWIDTH";
    if (!std::isfinite(rf.header.integral)) return "INTEGRAL";
    if (!std::isfinite(rf.header.rfFraction)) return "RF_FRACTION";
    for (std::size_t i = 0; i < count; ++i) {
        sample = i + 1;
        if (!std::isfinite(rf.phase[i])) return "phase";
        if (!std::isfinite(rf.amplitude[i])) return "amplitude";
    }
    sample = 0;
    return nullptr;
}

bool safeName(const std::string& name)
{
    return !name.empty() && name.find('/') == std::string::npos &&
           name.find("..") == std::string::npos && name.find('\0') == std::string::npos;
}

// A temporary file beside the target, removed again unless it was renamed into place.
class TempFile {
public:
    explicit TempFile(const std::string& target) : name_(target + ".XXXXXX")
    {
        const int fd = ::mkstemp(name_.data());
        if (fd < 0) {
            name_.clear();
            return;
        }
        const mode_t mask = ::umask(0);
        ::umask(mask);
        ::fchmod(fd, 0666 & ~mask);
        file_ = ::fdopen(fd, "w");
        if (!file_) ::close(fd);
    }
    ~TempFile()
    {
        if (file_) std::fclose(file_);
        if (!name_.empty()) std::remove(name_.c_str());
    }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;

    std::FILE* get() const { return file_; }
    // Closes the file and renames it to `target`; false when either step failed.
    bool commit(const std::string& target)
    {
        std::FILE* f = file_;
        file_ = nullptr;
        const bool closed = std::fclose(f) == 0;
        if (!closed || std::rename(name_.c_str(), target.c_str()) != 0) return false;
        name_.clear();
        return true;
    }

private:
    std::string name_;
    std::FILE* file_ = nullptr;
};

}  // namespace

void writeRf(const RfPulse& rf)
{
    const std::string path = host::userdir + "/shapelib/" + rf.shapeFile + ".RF";
    if (path.size() > kMaxTextLength || !safeName(rf.shapeFile))
        host::abort_message("ERROR: Unable to access %s\n", path.c_str());
    const std::size_t count = rf.numPoints > 0 ? static_cast<std::size_t>(rf.numPoints) : 0;
    if (rf.amplitude.size() < count || rf.phase.size() < count)
        host::abort_message("ERROR: RF shape %s: the record holds fewer than %ld samples\n",
                            path.c_str(), static_cast<long>(count));
    std::size_t sample = 0;
    if (const char* bad = firstNonFinite(rf, count, sample)) {
        if (sample > 0)
            host::abort_message("ERROR: RF shape %s: %s of sample %ld is not a finite number\n",
                                path.c_str(), bad, static_cast<long>(sample));
        host::abort_message("ERROR: RF shape %s: %s is not a finite number\n", path.c_str(),
                            bad);
    }

    bool ok = true;
    {
        TempFile tmp(path);
        std::FILE* f = tmp.get();
        if (!f) host::abort_message("ERROR: Unable to access %s\n", path.c_str());
        auto put = [&](const std::string& text) {
            if (ok && std::fputs(text.c_str(), f) < 0) ok = false;
        };
        char line[512];
        auto fmt = [&](const char* format, auto... values) {
            std::snprintf(line, sizeof line, format, values...);
            return std::string(line);
        };
        std::string head;
        head += fmt("# %s\n", path.c_str());
        head += kFileRule;
        head += "# Generation parameters:\n";
        head += fmt("#   Shape = %s\n", rf.pulseName.c_str());
        head += fmt("#   Duration = %.4f ms\n", rf.rfDuration * 1000);
        head += fmt("#   Resolution = %.1f usec\n", rf.resolution * 1e6);
        head += fmt("#   Flip = %.1f degrees\n", rf.flip);
        head += fmt("#   Bandwidth = %.1f Hz\n", rf.bandwidth);
        head += settingsLines(rf, "#");
        head += kFileRule;
        std::string keys;
        keys += fmt(" VERSION       KDQv%.1f\n", kVersion);
        keys += fmt(" TYPE          %s\n", rf.header.type.c_str());
        keys += fmt(" MODULATION    %s\n", rf.header.modulation.c_str());
        keys += fmt(" EXCITEWIDTH   %.4f\n", rf.header.exciteWidth);
        keys += fmt(" INVERTWIDTH   %.4f\n", rf.header.invertWidth);
        keys += fmt(" INTEGRAL      %.4f\n", rf.header.integral);
        keys += fmt(" RF_FRACTION   %.4f\n", rf.header.rfFraction);
        keys += fmt(" STEPS         %d\n", static_cast<int>(rf.numPoints));
        put(head);
        // The file's keyword lines are the echo's with a leading "#".
        std::size_t start = 0;
        while (start < keys.size()) {
            const std::size_t end = keys.find('\n', start);
            put("#" + keys.substr(start, end + 1 - start));
            start = end + 1;
        }
        put(kFileRule);

        if (orvdisplay != 0) {
            outputText("\n--------------------- PULSE ------------------------\n");
            outputf(" %s\n", path.c_str());
            outputText(" Generation parameters:\n");
            outputf("   Shape = %s\n", rf.pulseName.c_str());
            outputf("   Duration = %.4f ms\n", rf.rfDuration * 1000);
            outputf("   Resolution = %.1f usec\n", rf.resolution * 1e6);
            outputf("   Flip = %.1f degrees\n", rf.flip);
            outputf("   Bandwidth = %.1f Hz\n", rf.bandwidth);
            outputText(settingsLines(rf, ""));
            outputText(keys);
            outputText("----------------------------------------------------\n");
        }

        for (std::size_t i = 0; i < count && ok; ++i) {
            if (std::fprintf(f, " %11.1f %11.1f %11.1f\n", rf.phase[i], rf.amplitude[i], 1.0) < 0)
                ok = false;
        }
        if (ok) ok = tmp.commit(path);
    }
    if (!ok) host::abort_message("ERROR: Unable to access %s\n", path.c_str());
}

}  // namespace orv
