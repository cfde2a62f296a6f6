#pragma once

#include "wexafoundation/core/Type.h"

namespace wexafoundation {

// The collection must not change while one of its iterators is in use.
class IWexaIterator : public IWexaType {
public:
    virtual bool HasNext() const = 0;
    // Throws WexaIllegalState at the end.
    virtual IWexaType* Next() = 0;
};

// Retains its elements, none of which is null, and compares them with Equals. Nothing is locked.
class IWexaCollection : public IWexaCloning {
public:
    virtual int Count() const = 0;
    bool IsEmpty() const { return Count() == 0; }

    virtual IWexaIterator* Iterator() const = 0;
    // Writes Count() pointers, without retaining them.
    virtual void Get(IWexaType** out) const = 0;

    virtual bool Contains(const IWexaType* object) const = 0;
    virtual bool ContainsAll(const IWexaCollection* other) const;
};

}  // namespace wexafoundation
