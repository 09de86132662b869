/*
 * Installs inline parameter text; loading begins element 1, so only other elements are begun
 * explicitly.
 */
#include "host_support.h"

#include "host/standin.h"

namespace orv::test {

void loadHostParameters(const std::string& text, int element)
{
    host::loadParameterSet(host::ParameterSet::parseText(text, "test.par"));
    if (element != 1) host::beginElement(element);
}

}  // namespace orv::test
