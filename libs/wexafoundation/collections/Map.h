#pragma once

#include <initializer_list>
#include <utility>

#include "wexafoundation/core/Type.h"

namespace wexafoundation {

class IWexaMutableMap;

// Keeps a copy of each key that can be copied, and retains the other keys and the values; none may be null.
// The order of the entries follows from the keys, the order in which they came and the capacity. It is part of the
// request protocol, which sends and hashes the entries in that order.
class IWexaMap : public IWexaCloning {
public:
    // The map must not change while one of its iterators is in use.
    class Iterator : public IWexaType {
    public:
        virtual bool HasNext() const = 0;
        // The key and its value. Throws WexaIllegalState at the end.
        virtual std::pair<IWexaType*, IWexaType*> Next() = 0;
    };

    // Of a repeated key the first value stays.
    static IWexaMap* Map(IWexaType* const* keys, IWexaType* const* values, int count);
    static IWexaMap* Map(const IWexaMap* source);
    static WexaRef<IWexaMap> Create(IWexaType* const* keys, IWexaType* const* values, int count);
    static WexaRef<IWexaMap> Create(const IWexaMap* source);

    // A map of the arguments key, value, key, value..., up to the first null one if there is any.
    template <class... Objects>
    static IWexaMap* MapWithArgs(const Objects&... keysAndValues) {
        return CreateWithArgs(keysAndValues...).AutoRelease();
    }
    template <class... Objects>
    static WexaRef<IWexaMap> CreateWithArgs(const Objects&... keysAndValues) {
        return CreateUpToNull({keysAndValues...});
    }

    virtual int Count() const = 0;
    // Null when the key is absent, or null itself.
    virtual IWexaType* Get(const IWexaType* key) const = 0;
    virtual bool ContainsValue(const IWexaType* value) const = 0;

    virtual WexaRef<Iterator> CreateEntryIterator() const = 0;
    Iterator* EntryIterator() const { return CreateEntryIterator().AutoRelease(); }
    // Calls visit(key, value) for each entry; needs no pool.
    template <class Visit>
    void ForEach(Visit visit) const {
        for (const auto entries = CreateEntryIterator(); entries->HasNext();) {
            const auto [key, value] = entries->Next();
            visit(key, value);
        }
    }

    IWexaMutableMap* MutableMap() const;
    WexaRef<IWexaMap> Copy() const { return CopyAs<IWexaMap>(); }

    bool Equals(const IWexaType* other) const override;
    uint32_t Hash() const override;
    void Describe(IWexaStringAppender& out) const override;

protected:
    WexaRef<IWexaCloning> MakeCopy() const override;

private:
    static WexaRef<IWexaMap> CreateUpToNull(std::initializer_list<IWexaType*> keysAndValues);
};

// A change answers the map itself. An entry whose value is replaced keeps its place.
class IWexaMutableMap : public IWexaMap {
public:
    // Allocates the buckets for that many entries at once, so a peer's count must be limited first.
    static IWexaMutableMap* Map(int capacity);
    static WexaRef<IWexaMutableMap> Create(int capacity);

    // Add leaves a present key alone, Replace an absent one, Set neither.
    virtual IWexaMutableMap* Add(IWexaType* key, IWexaType* value) = 0;
    virtual IWexaMutableMap* Replace(IWexaType* key, IWexaType* value) = 0;
    virtual IWexaMutableMap* Set(IWexaType* key, IWexaType* value) = 0;
    virtual IWexaMutableMap* Remove(const IWexaType* key) = 0;
    virtual IWexaMutableMap* Clear() = 0;
};

}  // namespace wexafoundation
