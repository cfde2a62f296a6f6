// The library reads XML only through the guarded parser of the platform layer.
#pragma once

#include "platform/Xml.h"

namespace CORVANE_KIVO::xml {
using namespace ::platform::xml;
// Other folders overload it here.
using ::platform::xml::childElements;
}  // namespace CORVANE_KIVO::xml
