#include "engine/written_files.h"

#include <cstdio>

#include "base/error.h"
#include "base/files.h"
#include "engine/source.h"
#include "host/host.h"

namespace orv {

constinit GradFormList gradList;

namespace {

std::unordered_set<std::string>& heldPaths()
{
    if (!gradList.held) gradList.held = std::make_unique<std::unordered_set<std::string>>();
    return *gradList.held;
}

// Removes entry i from the list (its path no longer held).
void eraseEntry(std::size_t i)
{
    heldPaths().erase(gradList.entries[i]);
    gradList.entries.erase(gradList.entries.begin() + static_cast<long>(i));
    gradList.count = static_cast<std::int16_t>(gradList.entries.size());
}

}  // namespace

bool gradListHolds(const std::string& path)
{
    return !path.empty() && heldPaths().count(path) != 0;
}

void dropGradListEntry(const std::string& path)
{
    for (std::size_t i = 0; i < gradList.entries.size(); ++i) {
        if (gradList.entries[i] == path) {
            eraseEntry(i);
            return;
        }
    }
}

void initGradFormList(GradFormList& list)
{
    list.entries.clear();
    if (list.held) list.held->clear();
    list.count = 0;
}

std::int32_t deleteFile(const std::string& path)
{
    // Only what can be opened for reading is removed; the probe never waits on a FIFO.
    if (!host::openableForReading(path)) {
        ORV_REPORT(Err::RemoveFailed);
        return code(Err::RemoveFailed);
    }
    if (std::remove(path.c_str()) != 0) {
        ORV_REPORT(Err::RemoveFailed);
        return code(Err::RemoveFailed);
    }
    return 0;
}

std::int32_t gradAdmin(const std::string& path, std::int32_t action)
{
    switch (action) {
    case GRAD_LIST_CLEAR: initGradFormList(gradList); return 0;
    case GRAD_LIST_ADD:
        // The same path again is not a new entry: builders rewrite their files on every run.
        if (gradListHolds(path)) return 0;
        if (gradList.count >= kGradListCapacity) {
            ORV_REPORT(Err::TooManyWaveformNames);
            return code(Err::TooManyWaveformNames);
        }
        gradList.entries.push_back(path);
        if (!path.empty()) heldPaths().insert(path);
        gradList.count = static_cast<std::int16_t>(gradList.entries.size());
        return 0;
    case GRAD_LIST_DELETE_ONE: {
        std::size_t i = 0;
        while (i < gradList.entries.size() && gradList.entries[i] != path) ++i;
        if (i == gradList.entries.size() || path.empty()) {
            ORV_REPORT(Err::GradientFileDeletion);
            return code(Err::GradientFileDeletion);
        }
        const std::int32_t status = deleteFile(path);
        if (status != 0) return status;
        eraseEntry(i);
        return 0;
    }
    case GRAD_LIST_DELETE_ALL:
        for (std::string& entry : gradList.entries) {
            // Entries emptied by an earlier partial run have no file left to delete.
            if (entry.empty()) continue;
            if (deleteFile(entry) != 0) return code(Err::RemoveFailed);
            heldPaths().erase(entry);
            entry.clear();
        }
        initGradFormList(gradList);
        return 0;
    default: ORV_REPORT(Err::UndefinedAdminAction); return code(Err::UndefinedAdminAction);
    }
}

std::int32_t removeFiles()
{
    return gradAdmin(std::string(), GRAD_LIST_DELETE_ALL);
}

}  // namespace orv
