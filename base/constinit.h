// Zero at process start. Globals are constinit where the compiler can evaluate the standard
// library's constructors at compile time; clang 14 cannot evaluate libstdc++ 12's std::string
// constructor there, so under that pair they are initialised before main to the same zero state
// (nothing reads them during static initialisation).
#pragma once

// The standard library's own macros (__GLIBCXX__) are defined once one of its headers is in: the
// choice below must not depend on what an includer happened to include first.
#include <version>

#if defined(__clang__) && defined(__GLIBCXX__)
#define ORV_CONSTINIT
#else
#define ORV_CONSTINIT constinit
#endif
