#include "wexafoundation/collections/Collection.h"

#include "wexafoundation/core/Assert.h"

namespace wexafoundation {

bool IWexaCollection::ContainsAll(const IWexaCollection* other) const {
    for (auto* elements = WexaAssert::NotNull(other)->Iterator(); elements->HasNext();) {
        if (!Contains(elements->Next()))
            return false;
    }
    return true;
}

}  // namespace wexafoundation
