#include "wexafoundation/collections/Map.h"

#include <algorithm>

#include "wexafoundation/collections/HashMap.h"
#include "wexafoundation/core/Assert.h"
#include "wexafoundation/text/StringAppender.h"

namespace wexafoundation {
namespace impl {

// The queries of a map whose entries lie in a HashMap.
template <class Interface>
class TableMap : public Interface {
public:
    explicit TableMap(HashMap table) : m_table(std::move(table)) {}

    int Count() const final { return m_table.Count(); }
    IWexaType* Get(const IWexaType* key) const final { return m_table.Get(key); }
    bool ContainsValue(const IWexaType* value) const final { return m_table.ContainsValue(value); }
    WexaRef<IWexaMap::Iterator> CreateEntryIterator() const final { return m_table.CreateIterator(this); }

protected:
    HashMap m_table;
};

class Map final : public TableMap<IWexaMap> {
public:
    using TableMap::TableMap;

private:
    WexaRef<IWexaCloning> MakeCopy() const override { return Self(); }
};

class MutableMap final : public TableMap<IWexaMutableMap> {
public:
    using TableMap::TableMap;

    IWexaMutableMap* Add(IWexaType* key, IWexaType* value) override {
        m_table.Add(key, value);
        return this;
    }

    IWexaMutableMap* Replace(IWexaType* key, IWexaType* value) override {
        m_table.Replace(key, value);
        return this;
    }

    IWexaMutableMap* Set(IWexaType* key, IWexaType* value) override {
        m_table.Set(key, value);
        return this;
    }

    IWexaMutableMap* Remove(const IWexaType* key) override {
        m_table.Remove(key);
        return this;
    }

    IWexaMutableMap* Clear() override {
        m_table.Clear();
        return this;
    }
};

}  // namespace impl

namespace {

impl::HashMap tableOf(const IWexaMap& source, int capacity) {
    impl::HashMap table(capacity);
    source.ForEach([&](IWexaType* key, IWexaType* value) { table.Add(key, value); });
    return table;
}

}  // namespace

IWexaMap* IWexaMap::Map(IWexaType* const* keys, IWexaType* const* values, int count) {
    return Create(keys, values, count).AutoRelease();
}

IWexaMap* IWexaMap::Map(const IWexaMap* source) {
    return Create(source).AutoRelease();
}

WexaRef<IWexaMap> IWexaMap::Create(IWexaType* const* keys, IWexaType* const* values, int count) {
    WexaAssert::Block(count, keys);
    WexaAssert::Block(count, values);
    impl::HashMap table(count);
    for (int i = 0; i < count; ++i)
        table.Add(keys[i], values[i]);
    return MakeRef<impl::Map>(std::move(table));
}

WexaRef<IWexaMap> IWexaMap::Create(const IWexaMap* source) {
    WexaAssert::NotNull(source);
    return MakeRef<impl::Map>(tableOf(*source, source->Count()));
}

WexaRef<IWexaMap> IWexaMap::CreateUpToNull(std::initializer_list<IWexaType*> keysAndValues) {
    IWexaType* const* pair = keysAndValues.begin();
    const auto count = static_cast<int>((std::ranges::find(keysAndValues, nullptr) - pair) / 2);
    impl::HashMap table(count);
    for (int i = 0; i < count; ++i, pair += 2)
        table.Add(pair[0], pair[1]);
    return MakeRef<impl::Map>(std::move(table));
}

IWexaMutableMap* IWexaMap::MutableMap() const {
    return MakeAutoReleased<impl::MutableMap>(tableOf(*this, 0));
}

WexaRef<IWexaCloning> IWexaMap::MakeCopy() const {
    return Create(this);
}

bool IWexaMap::Equals(const IWexaType* other) const {
    if (other == this)
        return true;
    const auto* map = dynamic_cast<const IWexaMap*>(other);
    if (!map || map->Count() != Count())
        return false;
    bool equal = true;
    ForEach([&](const IWexaType* key, const IWexaType* value) { equal = equal && value->Equals(map->Get(key)); });
    return equal;
}

uint32_t IWexaMap::Hash() const {
    return Count();
}

void IWexaMap::Describe(IWexaStringAppender& out) const {
    IWexaType::Describe(out);
    out.AppendFormat(" { count = %u, pairs = (\n", Count());
    ForEach([&](const IWexaType* key, const IWexaType* value) { out.AppendFormat("\t%@ = %@\n", key, value); });
    out.AppendAscii(") }");
}

IWexaMutableMap* IWexaMutableMap::Map(int capacity) {
    return Create(capacity).AutoRelease();
}

WexaRef<IWexaMutableMap> IWexaMutableMap::Create(int capacity) {
    return MakeRef<impl::MutableMap>(impl::HashMap(capacity));
}

}  // namespace wexafoundation
