// Names of gradient shape files: which names may become one, and the first free numbered name.
#pragma once

#include <cstdint>
#include <string>

namespace orv {

// A name that may become a shape file at `path`: a safe name (not empty, no path separator, no
// "..", no blank or control byte), and a full path that fits the host's buffers. Warns with the
// reason when not.
bool acceptShapeName(const std::string& name, const std::string& path);

// First free numbered name: name becomes name + k and outPath its full .GRD path, for the first
// k whose file cannot be opened. Returns 0, or 15 when the name is unsafe or the path too long
// (name and outPath are then unchanged / empty).
std::int32_t checkForFilename(std::string& name, std::string& outPath);

}  // namespace orv
