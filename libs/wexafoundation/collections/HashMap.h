#pragma once

#include "wexafoundation/collections/Map.h"
#include "wexafoundation/collections/Storage.h"

namespace wexafoundation::impl {

// The table behind the maps. Peers hash a request's parameters in the order in which it yields them, so the spreading
// of the hash, the bucket counts and the places that new and moved entries take must not change.
class HashMap {
public:
    explicit HashMap(int capacity);

    int Count() const { return m_count; }
    IWexaType* Get(const IWexaType* key) const;
    bool ContainsValue(const IWexaType* value) const;
    // The iterator retains the table's owner.
    WexaRef<IWexaMap::Iterator> CreateIterator(const IWexaType* owner) const;

    void Add(IWexaType* key, IWexaType* value);
    // Answers whether the key was present.
    bool Replace(const IWexaType* key, IWexaType* value);
    void Set(IWexaType* key, IWexaType* value);
    void Remove(const IWexaType* key);
    // The bucket count stays.
    void Clear();

private:
    class EntryIter;

    struct Entry {
        WexaRef<IWexaType> key;
        mutable WexaRef<IWexaType> value;
    };
    using Bucket = Chain<Entry>;

    const Entry* Find(const IWexaType* key) const;
    void Insert(IWexaType* key, IWexaType* value);
    void Grow();

    Vector<Bucket> m_buckets;  // a power of two of them
    int m_count = 0;
};

}  // namespace wexafoundation::impl
