// What /proc says of a process a test started or looks for: its state, parent and group.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace orv::test {

// What /proc/PID/stat says after the command's name: the state letter and then the numbers
// (ppid, pgrp, ...); empty when there is no such process.
inline std::string statAfterName(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return "";
    const std::size_t close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() ? line.substr(close + 2) : "";
}

// Whether the process runs (a zombie has ended: only its parent has not waited for it yet).
inline bool alive(pid_t pid)
{
    const std::string s = statAfterName(pid);
    return !s.empty() && s[0] != 'Z' && s[0] != 'X';
}

// The state letter of /proc/PID/stat ('T' stopped), or 0 when there is no such process.
inline char stateOf(pid_t pid)
{
    const std::string s = statAfterName(pid);
    return s.empty() ? 0 : s[0];
}

// The inotify instances this process holds (as /proc shows its descriptors).
inline int inotifyInstances()
{
    int n = 0;
    for (const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        if (std::filesystem::read_symlink(e.path(), error).string() == "anon_inode:inotify") ++n;
    }
    return n;
}

// The parent and the process group of a process ({0, 0} when there is no such process).
inline std::pair<pid_t, pid_t> parentAndGroupOf(pid_t pid)
{
    std::istringstream s(statAfterName(pid));
    char state = 0;
    long ppid = 0, group = 0;
    return s >> state >> ppid >> group
               ? std::pair{static_cast<pid_t>(ppid), static_cast<pid_t>(group)}
               : std::pair<pid_t, pid_t>{0, 0};
}

inline pid_t groupOf(pid_t pid)
{
    return parentAndGroupOf(pid).second;
}

// The processes that still run and of which `of` says true.
template <class Test>
std::vector<pid_t> runningProcesses(Test of)
{
    std::vector<pid_t> found;
    for (const auto& e : std::filesystem::directory_iterator("/proc")) {
        const std::string name = e.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        const auto pid = static_cast<pid_t>(std::stol(name));
        if (of(pid) && alive(pid)) found.push_back(pid);
    }
    return found;
}

}  // namespace orv::test
