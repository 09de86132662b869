// A stand-in for the shape generator that reports the descriptors it was started with, as
// "Rudo: descriptors 0 1 2", and fails, so the run ends with that line in its message.
#include <dirent.h>

#include <cstdio>
#include <cstdlib>
#include <string>

int main()
{
    DIR* dir = ::opendir("/proc/self/fd");
    if (!dir) return 2;
    const int own = ::dirfd(dir);
    std::string list;
    while (const dirent* e = ::readdir(dir)) {
        if (e->d_name[0] == '.') continue;
        if (std::atoi(e->d_name) == own) continue;
        list += ' ';
        list += e->d_name;
    }
    ::closedir(dir);
    std::fprintf(stderr, "Rudo: descriptors%s\n", list.c_str());
    return 1;
}
