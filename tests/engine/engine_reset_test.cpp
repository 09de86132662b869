// Every engine test starts without registered shapes or listed files.
#include "engine/shapefile.h"
#include "support/support.h"

namespace {
const bool registered = orv::test::addResetHook([] { orv::resetEngineState(); });
}  // namespace
