// The list of written files (gradList) and its administration: adding, deleting one file or all.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

namespace orv {

// Capacity of the list of written files.
inline constexpr int kGradListCapacity = 20000;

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

// Whether the list holds `path` (an empty path is never held).
bool gradListHolds(const std::string& path);
// Drops the entry of `path`, if held, without touching its file: for a path added by a write
// that then failed (the list names existing files).
void dropGradListEntry(const std::string& path);

}  // namespace orv
