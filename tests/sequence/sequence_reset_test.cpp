// Every sequence-level test starts with zero global records, no parsed array, no written shapes.
#include "engine/shapefile.h"
#include "modules/globals.h"
#include "sequence/array.h"
#include "support/support.h"

namespace {
const bool registered = orv::test::addResetHook([] {
    orv::resetEngineState();
    orv::resetGlobalRecords();
    orv::arraypars = {};
});
}  // namespace
