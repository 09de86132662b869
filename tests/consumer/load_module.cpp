// Loads the shared object consumer_module as a host loads a sequence (dlopen, every symbol
// resolved at once) and calls it: `load_module PATH`.
#include <dlfcn.h>

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fputs("usage: load_module PATH\n", stderr);
        return 2;
    }
    void* module = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (!module) {
        std::fprintf(stderr, "load_module: %s\n", dlerror());
        return 1;
    }
    using Trapezoid = int (*)(double, double, double*);
    const auto trapezoid = reinterpret_cast<Trapezoid>(dlsym(module, "consumer_module_trapezoid"));
    if (!trapezoid) {
        std::fprintf(stderr, "load_module: %s\n", dlerror());
        return 1;
    }
    double amp = 0;
    const int error = trapezoid(1e-4, 1e-3, &amp);
    std::printf("module: %.4f G/cm, error %d\n", amp, error);
    dlclose(module);
    return error;
}
