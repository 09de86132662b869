#include "engine/shape_registry.h"

#include <cstddef>
#include <deque>
#include <functional>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "engine/shapefile.h"
#include "engine/written_files.h"

namespace orv {

constinit WrittenShapeNode* gradWListP = nullptr;

namespace {

// (base name, signature): a waveform's identity in the registry.
using ShapeKey = std::pair<std::string_view, std::string_view>;

struct ShapeKeyHash {
    std::size_t operator()(const ShapeKey& k) const noexcept
    {
        const std::size_t a = std::hash<std::string_view>{}(k.first);
        const std::size_t b = std::hash<std::string_view>{}(k.second);
        return a ^ (b + 0x9e3779b97f4a7c15ULL + (a << 6) + (a >> 2));
    }
};

// The list's nodes and an index over them, so that a lookup, a naming and a mark each cost the
// same however many waveforms an array has registered. The index answers what a walk of the
// list would: (base name, signature) pairs are unique, since a node is added only when none
// matches, and so are file names, since a new one is one no node holds. Its keys view the
// nodes' own texts, which stay in place: the deque never moves its elements, and nothing
// changes a node's texts once it is listed.
struct Registry {
    std::deque<WrittenShapeNode> nodes;
    std::unordered_map<ShapeKey, WrittenShapeNode*, ShapeKeyHash> byKey;
    std::unordered_map<std::string_view, WrittenShapeNode*> byFileName;
    // Per base name, the number its last new name got. Names are not given up before a reset,
    // so every number up to it is still taken and the next search starts above it.
    std::unordered_map<std::string_view, long> lastNumber;

    void clear()
    {
        byKey.clear();
        byFileName.clear();
        lastNumber.clear();
        nodes.clear();
    }
};

Registry& registry()
{
    static Registry r;
    return r;
}

}  // namespace

std::int32_t gradShapeWritten(const std::string& baseName, const std::string& signature,
                              std::string& outName)
{
    Registry& r = registry();
    if (const auto found = r.byKey.find(ShapeKey(baseName, signature)); found != r.byKey.end()) {
        outName = found->second->fileName;
        // A node whose file was never written (or failed) is written again under its name.
        return found->second->written ? 1 : 0;
    }
    // The first of baseName1, baseName2, ... that no node holds, whatever the node's base name.
    const auto last = r.lastNumber.find(baseName);
    long k = last == r.lastNumber.end() ? 1 : last->second + 1;
    std::string candidate = baseName + std::to_string(k);
    while (r.byFileName.count(candidate) != 0) candidate = baseName + std::to_string(++k);

    WrittenShapeNode& node = r.nodes.emplace_back();
    node.baseName = baseName;
    node.signature = signature;
    node.fileName = std::move(candidate);
    node.written = false;
    r.byKey.emplace(ShapeKey(node.baseName, node.signature), &node);
    r.byFileName.emplace(node.fileName, &node);
    if (last == r.lastNumber.end()) {
        r.lastNumber.emplace(node.baseName, k);
    } else {
        last->second = k;
    }
    if (r.nodes.size() == 1) {
        gradWListP = &node;
    } else {
        r.nodes[r.nodes.size() - 2].next = &node;
    }
    outName = node.fileName;
    return 0;
}

void markShapeWritten(const std::string& fileName, bool written)
{
    Registry& r = registry();
    if (const auto found = r.byFileName.find(fileName); found != r.byFileName.end())
        found->second->written = written;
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
    registry().clear();
    initGradFormList(gradList);
}

}  // namespace orv
