// Gradient shape files (".GRD" in <userdir>/shapelib/), the written-shape registry, the list of
// written files and the shape-file header record.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "base/files.h"

namespace orv {

// Capacity of the list of written files.
inline constexpr int kGradListCapacity = 20000;

// ---- files -------------------------------------------------------------------------------

// <userdir>/shapelib/<name>.GRD (no checks).
std::string gradShapePath(const std::string& name);

// Write one sampled waveform as <userdir>/shapelib/<name>.GRD. Returns 0, 13 (slew rate: no
// file touched) or 15 (name unsafe or too long, file could not be written). The path is added
// to gradList. Non-finite samples end the run with a message. A failed write marks the
// registry node of that file name as not written, a successful one as written.
std::int32_t writeToDisk(const double* samples, std::int32_t count, double startAmp,
                         double resolution, std::int32_t rollOut, const std::string& name);
inline std::int32_t writeToDisk(const std::vector<double>& samples, std::int32_t count,
                                double startAmp, double resolution, std::int32_t rollOut,
                                const std::string& name) {
    if (count > static_cast<std::int32_t>(samples.size()))
        count = static_cast<std::int32_t>(samples.size());
    return writeToDisk(samples.data(), count, startAmp, resolution, rollOut, name);
}

// ---- written-shape registry ----------------------------------------------------------------

struct WrittenShapeNode {
    std::string baseName;
    std::string signature;  // any length, compared exactly
    std::string fileName;   // baseName followed by the decimal number k
    bool written = false;   // false until writeToDisk succeeded for fileName (or after it failed)
    WrittenShapeNode* next = nullptr;
};

// Head of the registry (oldest first); nodes live until resetEngineState.
extern WrittenShapeNode* gradWListP;

// 1: an identical waveform (same base name and signature) was written; its file name is copied
// to outName and the caller writes nothing. 0: the waveform got outName (a new unique name, or
// the name of an identical request whose file was not written) and the caller writes it.
std::int32_t gradShapeWritten(const std::string& baseName, const std::string& signature,
                              std::string& outName);

// Record the outcome of writing fileName (writeToDisk calls this itself).
void markShapeWritten(const std::string& fileName, bool written);

// A calculated waveform's file through the registry: `name` (the base name) becomes the file name
// the registry gives, and the waveform (starting from 0) is written unless an identical one was.
// The writer's status when it wrote; nothing when an identical waveform's file stands (or the
// registry gave no name, and `name` stays).
std::optional<std::int32_t> writeRegisteredShape(std::string& name, const std::string& signature,
                                                 const std::vector<double>& samples,
                                                 std::int32_t count, double resolution,
                                                 std::int32_t rollOut);

// ---- list of written files ---------------------------------------------------------------

struct GradFormList {
    std::vector<std::string> entries;  // used entries first; size() == count
    std::int16_t count = 0;
    // The non-empty entries, for the duplicate test; made on first use so that the list can be
    // a zero-initialised (constinit) global.
    std::unique_ptr<std::unordered_set<std::string>> held;
};
extern GradFormList gradList;

enum GradAdminAction : std::int32_t {
    GRAD_LIST_CLEAR = 0,
    GRAD_LIST_ADD = 1,
    GRAD_LIST_DELETE_ONE = 2,
    GRAD_LIST_DELETE_ALL = 3,
};
// 0 clear; 1 add (a path already held is not added again; 2 when full); 2 delete one (26 not
// held, 51 delete failed); 3 delete all (51 at the first failure); other actions 27.
std::int32_t gradAdmin(const std::string& path, std::int32_t action);
// Remove the file; 0, or 51 when it cannot be opened or removed.
std::int32_t deleteFile(const std::string& path);
// gradAdmin action 3.
std::int32_t removeFiles();
void initGradFormList(GradFormList& list);

// ---- shape-file header -------------------------------------------------------------------

struct GradientHeader {
    std::int32_t error = 0;
    std::string name;
    std::int32_t numPoints = 0;  // 100 after init
    double resolution = 0;       // s, 4e-6 after init
    double strength = 0;         // G/cm, 2.3 after init
};

void initGradientHeader(GradientHeader& header);
// Reads NAME:, POINTS:, RESOLUTION:, STRENGTH: (each searched from the file's start). A missing
// keyword, a missing value or an over-long or malformed token stores and reports 25.
void readGradientHeader(GradientHeader& header, std::FILE* file);
// The six header lines ("%f" for resolution and strength). Returns false when a write failed.
bool writeGradientHeader(const GradientHeader& header, std::FILE* file);
// The same six lines as text (for writing through writeFileReplacing).
std::string formatGradientHeader(const GradientHeader& header);

// First free numbered name: name becomes name + k and outPath its full .GRD path, for the first
// k whose file cannot be opened. Returns 0, or 15 when the name is unsafe or the path too long
// (name and outPath are then unchanged / empty).
std::int32_t checkForFilename(std::string& name, std::string& outPath);

// ---- tests -------------------------------------------------------------------------------

// Clear the registry and the list of written files.
void resetEngineState();

}  // namespace orv
