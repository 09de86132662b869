// The written-shape registry: which waveforms have a shape file, under which numbered name.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orv {

struct WrittenShapeNode {
    std::string baseName;
    std::string signature;  // any length, compared exactly
    std::string fileName;   // baseName followed by the decimal number k
    bool written = false;   // false until writeToDisk succeeded for fileName (or after it failed)
    WrittenShapeNode* next = nullptr;
};

// Head of the registry (oldest first); nodes live until resetEngineState. Read it, never change
// it: the registry's index is keyed on the nodes' texts.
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

// Clear the registry and the list of written files.
void resetEngineState();

}  // namespace orv
