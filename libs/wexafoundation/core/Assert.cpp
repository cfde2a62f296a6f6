#include "wexafoundation/core/Assert.h"

#include "wexafoundation/core/Exception.h"

namespace wexafoundation::WexaAssert {

void BailNullPtr() {
    WexaNullPtr::Throw();
}

void BailBlock(long length, const void*) {
    if (length < 0)
        WexaIllegalArgument::Throw("length < 0");
    BailNullPtr();
}

void BailSize(long) {
    WexaIllegalArgument::Throw("size < 0");
}

void BailBounds(long index, size_t count) {
    WexaOutOfRange::Throw(index, static_cast<long>(count));
}

void BailBounds(const WexaRange& range, size_t count) {
    // Unsigned, since a faulty range may hold any two numbers.
    const auto start = static_cast<size_t>(range.start);
    BailBounds(static_cast<long>(start < count ? start + static_cast<size_t>(range.length) : start), count);
}

}  // namespace wexafoundation::WexaAssert
