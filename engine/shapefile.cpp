#include "engine/shapefile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>

#include "engine/dump.h"
#include "engine/primitive.h"
#include "base/files.h"
#include "host/host.h"
#include "base/error.h"
#include "base/state.h"

namespace orv {

constinit WrittenShapeNode* gradWListP = nullptr;
constinit GradFormList gradList;

namespace {

// Owner of the registry's nodes; addresses stay stable as it grows.
std::deque<WrittenShapeNode>& registryNodes() {
    static std::deque<WrittenShapeNode> nodes;
    return nodes;
}

std::unordered_set<std::string>& heldPaths() {
    if (!gradList.held) gradList.held = std::make_unique<std::unordered_set<std::string>>();
    return *gradList.held;
}

bool listHolds(const std::string& path) { return !path.empty() && heldPaths().count(path) != 0; }

// Drop the entry of a path added by a write that then failed (the list names existing files).
void dropEntry(const std::string& path) {
    for (std::size_t i = 0; i < gradList.entries.size(); ++i) {
        if (gradList.entries[i] == path) {
            heldPaths().erase(path);
            gradList.entries.erase(gradList.entries.begin() + static_cast<long>(i));
            gradList.count = static_cast<std::int16_t>(gradList.entries.size());
            return;
        }
    }
}

void appendLine(std::string& out, long value, long repeat) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%ld\t%ld\n", value, repeat);
    out += buf;
}

// Reads one whitespace-separated token. Returns false at the end of the file; `tooLong` is set
// (and the token cut) when it has more than kMaxTextLength characters.
bool readToken(std::FILE* file, std::string& token, bool& tooLong) {
    token.clear();
    tooLong = false;
    int c = std::fgetc(file);
    while (c != EOF && std::isspace(static_cast<unsigned char>(c))) c = std::fgetc(file);
    if (c == EOF) return false;
    while (c != EOF && !std::isspace(static_cast<unsigned char>(c))) {
        if (token.size() < kMaxTextLength)
            token.push_back(static_cast<char>(c));
        else
            tooLong = true;
        c = std::fgetc(file);
    }
    return true;
}

bool parseInt32(const std::string& text, std::int32_t& out) {
    if (text.empty()) return false;
    errno = 0;
    char* end = nullptr;
    const long v = std::strtol(text.c_str(), &end, 10);
    if (end == text.c_str() || *end != '\0' || errno == ERANGE || v < -2147483647L - 1 ||
        v > 2147483647L)
        return false;
    out = static_cast<std::int32_t>(v);
    return true;
}

bool parseFinite(const std::string& text, double& out) {
    if (text.empty()) return false;
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    if (end == text.c_str() || *end != '\0' || !std::isfinite(v)) return false;
    out = v;
    return true;
}

// A name that may become a shape file: not empty, no path separator, no "..", and a full path
// that fits the host's buffers. Warns with the reason when not.
bool acceptShapeName(const std::string& name, const std::string& path) {
    bool control = false;
    for (char c : name) control = control || static_cast<unsigned char>(c) < 0x20;
    if (name.empty() || !safeName(name) || control) {
        // A line break or other control character would also break the file's NAME line.
        host::warn_message("Gradient shape name \"%s\" refused: it must not be empty or contain '/', "
                           "\"..\" or control characters",
                           name.c_str());
        return false;
    }
    if (path.size() > kMaxTextLength) {
        host::warn_message("Gradient shape file path \"%s\" refused: longer than %zu characters",
                           path.c_str(), kMaxTextLength);
        return false;
    }
    return true;
}

}  // namespace

std::string gradShapePath(const std::string& name) {
    return host::userdir + "/shapelib/" + name + ".GRD";
}

std::int32_t writeToDisk(const double* samples, std::int32_t count, double startAmp,
                         double resolution, std::int32_t rollOut, const std::string& name) {
    if (count < 0) count = 0;
    if (checkSlewRate(samples, count, startAmp, resolution) != 0) {
        markShapeWritten(name, false);
        ORV_REPORT_AS(13, "orvCommon");
        return 13;
    }
    // No number that is not finite reaches a shape file.
    if (!std::isfinite(startAmp))
        host::abort_message("Gradient shape \"%s\": start amplitude is not a finite number (%g)",
                            name.c_str(), startAmp);
    if (!std::isfinite(resolution))
        host::abort_message("Gradient shape \"%s\": resolution is not a finite number (%g)",
                            name.c_str(), resolution);
    for (std::int32_t i = 0; i < count; ++i)
        if (!std::isfinite(samples[i]))
            host::abort_message("Gradient shape \"%s\": sample %d is not a finite number (%g)",
                                name.c_str(), static_cast<int>(i + 1), samples[i]);

    const std::string path = gradShapePath(name);
    if (!acceptShapeName(name, path)) {
        markShapeWritten(name, false);
        ORV_REPORT_AS(15, "orvCommon");
        return 15;
    }
    ReplacingFile file(path);
    if (!file.isOpen()) {
        markShapeWritten(name, false);
        host::warn_message("Gradient shape file \"%s\" cannot be opened: %s", path.c_str(),
                           file.why().c_str());
        ORV_REPORT_AS(15, "orvCommon");
        return 15;
    }
    const bool newEntry = !listHolds(path);
    // A full list is reported (error 2) and the file is written all the same.
    gradAdmin(path, GRAD_LIST_ADD);

    const double peak = findMax(samples, count, startAmp);
    const double scale = peak == 0.0 ? 0.0 : 32767.0 / peak;

    std::string text;
    text.reserve(96 + static_cast<std::size_t>(count) * 12);
    text += "#\n";
    text += "# NAME:       " + name + "\n";
    char buf[96];
    std::snprintf(buf, sizeof buf, "# POINTS:     %ld\n", static_cast<long>(count));
    text += buf;
    std::snprintf(buf, sizeof buf, "# RESOLUTION: %1.8e\n", resolution);
    text += buf;
    std::snprintf(buf, sizeof buf, "# STRENGTH:   %1.8e\n", peak);
    text += buf;
    text += "#:\n";

    auto dac = [scale](double v) { return static_cast<long>(std::floor(v * scale + 0.5)); };
    if (rollOut != 0) {
        for (std::int32_t i = 0; i < count; ++i) appendLine(text, dac(samples[i]), 1);
    } else {
        long run = 1;
        for (std::int32_t i = 0; i < count; ++i) {
            const long v = dac(samples[i]);
            const bool last = (i + 1 == count);
            if (last || v != dac(samples[i + 1])) {
                appendLine(text, v, run);
                run = 1;
            } else if (run == 255) {
                appendLine(text, v, 255);
                run = 1;
            } else {
                ++run;
            }
        }
    }

    if (!file.write(text) || !file.commit()) {
        // The previous good file (if any) stays; no partial one is left.
        if (newEntry) dropEntry(path);
        markShapeWritten(name, false);
        host::warn_message("Gradient shape file \"%s\" could not be written: %s", path.c_str(),
                           file.why().c_str());
        ORV_REPORT_AS(15, "orvCommon");
        return 15;
    }
    markShapeWritten(name, true);
    return 0;
}

std::int32_t gradShapeWritten(const std::string& baseName, const std::string& signature,
                              std::string& outName) {
    for (WrittenShapeNode* n = gradWListP; n; n = n->next) {
        if (n->baseName == baseName && n->signature == signature) {
            outName = n->fileName;
            // A node whose file was never written (or failed) is written again under its name.
            return n->written ? 1 : 0;
        }
    }
    std::deque<WrittenShapeNode>& nodes = registryNodes();
    std::string candidate;
    for (long k = 1;; ++k) {
        candidate = baseName + std::to_string(k);
        bool taken = false;
        for (const WrittenShapeNode* n = gradWListP; n && !taken; n = n->next)
            taken = (n->fileName == candidate);
        if (!taken) break;
    }
    WrittenShapeNode& node = nodes.emplace_back();
    node.baseName = baseName;
    node.signature = signature;
    node.fileName = candidate;
    node.written = false;
    if (nodes.size() == 1) {
        gradWListP = &node;
    } else {
        nodes[nodes.size() - 2].next = &node;
    }
    outName = candidate;
    return 0;
}

void markShapeWritten(const std::string& fileName, bool written) {
    for (WrittenShapeNode* n = gradWListP; n; n = n->next)
        if (n->fileName == fileName) n->written = written;
}

std::optional<std::int32_t> writeRegisteredShape(std::string& name, const std::string& signature,
                                                 const std::vector<double>& samples,
                                                 std::int32_t count, double resolution,
                                                 std::int32_t rollOut) {
    std::string fileName;
    const std::int32_t known = gradShapeWritten(name, signature, fileName);
    // A registry that could not name the waveform has reported why; nothing is written under a
    // name the record was not given.
    if (fileName.empty()) return std::nullopt;
    name = fileName;
    if (known != 0) return std::nullopt;
    return writeToDisk(samples, count, 0.0, resolution, rollOut, name);
}

void initGradFormList(GradFormList& list) {
    list.entries.clear();
    if (list.held) list.held->clear();
    list.count = 0;
}

std::int32_t deleteFile(const std::string& path) {
    FilePtr probe(std::fopen(path.c_str(), "r"));
    if (!probe) {
        ORV_REPORT_AS(51, "orvCommon");
        return 51;
    }
    probe.reset();
    if (std::remove(path.c_str()) != 0) {
        ORV_REPORT_AS(51, "orvCommon");
        return 51;
    }
    return 0;
}

std::int32_t gradAdmin(const std::string& path, std::int32_t action) {
    switch (action) {
    case GRAD_LIST_CLEAR:
        initGradFormList(gradList);
        return 0;
    case GRAD_LIST_ADD:
        // The same path again is not a new entry: builders rewrite their files on every run.
        if (listHolds(path)) return 0;
        if (gradList.count >= kGradListCapacity) {
            ORV_REPORT_AS(2, "orvCommon");
            return 2;
        }
        gradList.entries.push_back(path);
        if (!path.empty()) heldPaths().insert(path);
        gradList.count = static_cast<std::int16_t>(gradList.entries.size());
        return 0;
    case GRAD_LIST_DELETE_ONE: {
        std::size_t i = 0;
        while (i < gradList.entries.size() && gradList.entries[i] != path) ++i;
        if (i == gradList.entries.size() || path.empty()) {
            ORV_REPORT_AS(26, "orvCommon");
            return 26;
        }
        const std::int32_t status = deleteFile(path);
        if (status != 0) return status;
        heldPaths().erase(path);
        gradList.entries.erase(gradList.entries.begin() + static_cast<long>(i));
        gradList.count = static_cast<std::int16_t>(gradList.entries.size());
        return 0;
    }
    case GRAD_LIST_DELETE_ALL:
        for (std::string& entry : gradList.entries) {
            // Entries emptied by an earlier partial run have no file left to delete.
            if (entry.empty()) continue;
            if (deleteFile(entry) != 0) return 51;
            heldPaths().erase(entry);
            entry.clear();
        }
        initGradFormList(gradList);
        return 0;
    default:
        ORV_REPORT_AS(27, "orvCommon");
        return 27;
    }
}

std::int32_t removeFiles() { return gradAdmin(std::string(), GRAD_LIST_DELETE_ALL); }

void initGradientHeader(GradientHeader& header) {
    header.error = 0;
    header.name.clear();
    header.numPoints = 100;
    header.resolution = 4e-6;
    header.strength = 2.3;
}

void readGradientHeader(GradientHeader& header, std::FILE* file) {
    static const char* const kKeywords[] = {"NAME:", "POINTS:", "RESOLUTION:", "STRENGTH:"};
    if (!file) {
        ORV_ERROR(header, 25, "orvCommon");
        return;
    }
    std::string token;
    bool tooLong = false;
    for (int k = 0; k < 4; ++k) {
        std::rewind(file);
        bool found = false;
        bool bad = false;
        while (readToken(file, token, tooLong)) {
            if (tooLong) {
                bad = true;
                break;
            }
            if (token.find(kKeywords[k]) == std::string::npos) continue;
            std::string value;
            if (!readToken(file, value, tooLong) || tooLong) {
                bad = true;
                break;
            }
            switch (k) {
            case 0: header.name = value; break;
            case 1: bad = !parseInt32(value, header.numPoints); break;
            case 2: bad = !parseFinite(value, header.resolution); break;
            default: bad = !parseFinite(value, header.strength); break;
            }
            found = !bad;
            break;
        }
        if (!found || bad) {
            ORV_ERROR(header, 25, "orvCommon");
            return;
        }
    }
    if (orvdisplay == 3) displayGradientHeader(header);
}

std::string formatGradientHeader(const GradientHeader& header) {
    std::string text = "#\n# NAME:       " + header.name + "\n";
    char buf[400];
    std::snprintf(buf, sizeof buf, "# POINTS:     %ld\n", static_cast<long>(header.numPoints));
    text += buf;
    std::snprintf(buf, sizeof buf, "# RESOLUTION: %f\n", header.resolution);
    text += buf;
    std::snprintf(buf, sizeof buf, "# STRENGTH:   %f\n", header.strength);
    text += buf;
    text += "#:\n";
    return text;
}

bool writeGradientHeader(const GradientHeader& header, std::FILE* file) {
    if (!file) return false;
    const std::string text = formatGradientHeader(header);
    return std::fwrite(text.data(), 1, text.size(), file) == text.size();
}

std::int32_t checkForFilename(std::string& name, std::string& outPath) {
    const std::string base = name;
    for (long k = 1;; ++k) {
        const std::string candidate = base + std::to_string(k);
        const std::string path = gradShapePath(candidate);
        if (!acceptShapeName(candidate, path)) {
            outPath.clear();
            ORV_REPORT_AS(15, "orvCommon");
            return 15;
        }
        FilePtr probe(std::fopen(path.c_str(), "r"));
        if (!probe) {
            name = candidate;
            outPath = path;
            return 0;
        }
    }
}

void resetEngineState() {
    gradWListP = nullptr;
    registryNodes().clear();
    initGradFormList(gradList);
}

}  // namespace orv
