#include "engine/shape_registry.h"

#include <deque>

#include "engine/shapefile.h"
#include "engine/written_files.h"

namespace orv {

constinit WrittenShapeNode* gradWListP = nullptr;

namespace {

// Owner of the registry's nodes; addresses stay stable as it grows.
std::deque<WrittenShapeNode>& registryNodes()
{
    static std::deque<WrittenShapeNode> nodes;
    return nodes;
}

}  // namespace

std::int32_t gradShapeWritten(const std::string& baseName, const std::string& signature,
                              std::string& outName)
{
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

void markShapeWritten(const std::string& fileName, bool written)
{
    for (WrittenShapeNode* n = gradWListP; n; n = n->next)
        if (n->fileName == fileName) n->written = written;
}

std::optional<std::int32_t> writeRegisteredShape(std::string& name, const std::string& signature,
                                                 const std::vector<double>& samples,
                                                 std::int32_t count, double resolution,
                                                 std::int32_t rollOut)
{
    std::string fileName;
    const std::int32_t known = gradShapeWritten(name, signature, fileName);
    // A registry that could not name the waveform has reported why; nothing is written under a
    // name the record was not given.
    if (fileName.empty()) return std::nullopt;
    name = fileName;
    if (known != 0) return std::nullopt;
    return writeToDisk(samples, count, 0.0, resolution, rollOut, name);
}

void resetEngineState()
{
    gradWListP = nullptr;
    registryNodes().clear();
    initGradFormList(gradList);
}

}  // namespace orv
