// The host scanner runtime's operations and parameter globals, as the program calls them.
// On this machine they are implemented by our own stand-in (see host/README.md).
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

namespace host {

// Thrown by abort_message: the run ends; the runner catches it at the entry point.
struct RunAborted : std::runtime_error {
    explicit RunAborted(const std::string& message) : std::runtime_error(message) {}
};

// Thrown where the library ends the whole process (string handles and kernel summaries that
// could not get memory); the runner turns it into a non-zero exit status.
struct ProcessExit : std::runtime_error {
    int status;
    ProcessExit(int exitStatus, const std::string& why) : std::runtime_error(why), status(exitStatus) {}
};

// ---- parameter globals (loaded afresh from the parameter set at the start of every run) ----
extern double gmax, trise, rof1, rof2, np, nt, nv, nv2, nv3, ns, sw, at, tr, te, thk, lro, lpe, pro,
    ppe, psi, phi, theta, p1, tep, gpropdelay, roff, ticks, alfa, arraydim;
extern int ix;
extern std::string seqcon, seqfil, orient, userdir, systemdir, ir, petable;

// ---- parameter access by name ----
double getval(const char* name);       // warns and returns 0 when missing
double getvalnwarn(const char* name);  // returns 0 silently when missing
// Copy a text parameter into buf (capacity cap, including the terminator); warns when cut.
int getstr(const char* name, char* buf, std::size_t cap);
int getstrnwarn(const char* name, char* buf, std::size_t cap);
// Copy up to sizeBytes / sizeof(double) values; returns the number of values the parameter has.
int S_getarray(const char* name, double* buf, int sizeBytes);
int getRealSetDefault(int tree, const char* name, double* address, double def);
int option_check(const char* name);

// ---- command channel and messages ----
void putCmd(const char* format, ...) __attribute__((format(printf, 1, 2)));
[[noreturn]] void abort_message(const char* format, ...) __attribute__((format(printf, 1, 2)));
void warn_message(const char* format, ...) __attribute__((format(printf, 1, 2)));
void text_message(const char* format, ...) __attribute__((format(printf, 1, 2)));

// ---- physics figures ----
double nuc_gamma();  // Hz/G of the observed nucleus

}  // namespace host
