#include "wexafoundation/collections/HashMap.h"

#include <algorithm>
#include <bit>

#include "wexafoundation/core/Exception.h"

namespace wexafoundation::impl {
namespace {

constexpr size_t kMinBuckets = 8;
constexpr double kLoadFactor = 0.75;

size_t bucketCountFor(int capacity) {
    WexaAssert::Size(capacity);
    return std::max(kMinBuckets, std::bit_ceil(static_cast<size_t>(capacity / kLoadFactor)));
}

// The spreading needs 64 bits: what overflows 32 comes back down through the right shifts.
size_t bucketOf(const IWexaType* key, size_t bucketCount) {
    uint64_t spread = key->Hash();
    spread += ~(spread << 9);
    spread ^= spread >> 14;
    spread += spread << 4;
    spread ^= spread >> 10;
    return spread & (bucketCount - 1);
}

WexaRef<IWexaType> keyToStore(IWexaType* key) {
    if (const auto* cloning = dynamic_cast<const IWexaCloning*>(key))
        return cloning->Copy();
    return key;
}

}  // namespace

class HashMap::EntryIter final : public IWexaMap::Iterator {
public:
    EntryIter(const HashMap& table, const IWexaType* owner)
        : m_owner(owner), m_buckets(table.m_buckets), m_entry(m_buckets.front().begin()) {
        SkipSpentBuckets();
    }

    bool HasNext() const override { return m_entry != m_buckets[m_bucket].end(); }

    std::pair<IWexaType*, IWexaType*> Next() override {
        if (!HasNext())
            WexaIllegalState::Throw("Iterator at end");
        const Entry& entry = *m_entry++;
        SkipSpentBuckets();
        return {entry.key.get(), entry.value.get()};
    }

private:
    void SkipSpentBuckets() {
        while (!HasNext() && m_bucket + 1 < m_buckets.size())
            m_entry = m_buckets[++m_bucket].begin();
    }

    const WexaRef<const IWexaType> m_owner;
    const Vector<Bucket>& m_buckets;
    size_t m_bucket = 0;
    Bucket::const_iterator m_entry;
};

HashMap::HashMap(int capacity) : m_buckets(bucketCountFor(capacity)) {}

IWexaType* HashMap::Get(const IWexaType* key) const {
    const Entry* entry = Find(key);
    return entry ? entry->value.get() : nullptr;
}

bool HashMap::ContainsValue(const IWexaType* value) const {
    return value && std::ranges::any_of(m_buckets, [&](const Bucket& bucket) {
               return std::ranges::any_of(bucket, [&](const Entry& entry) { return value->Equals(entry.value); });
           });
}

WexaRef<IWexaMap::Iterator> HashMap::CreateIterator(const IWexaType* owner) const {
    return MakeRef<EntryIter>(*this, owner);
}

void HashMap::Add(IWexaType* key, IWexaType* value) {
    WexaAssert::NotNull(value);
    if (!Find(WexaAssert::NotNull(key)))
        Insert(key, value);
}

bool HashMap::Replace(const IWexaType* key, IWexaType* value) {
    WexaAssert::NotNull(value);
    const Entry* entry = Find(WexaAssert::NotNull(key));
    if (entry)
        entry->value = value;
    return entry != nullptr;
}

void HashMap::Set(IWexaType* key, IWexaType* value) {
    if (!Replace(key, value))
        Insert(key, value);
}

void HashMap::Remove(const IWexaType* key) {
    if (const Entry* found = Find(key)) {
        m_buckets[bucketOf(key, m_buckets.size())].remove_if([&](const Entry& entry) { return &entry == found; });
        --m_count;
    }
}

void HashMap::Clear() {
    for (Bucket& bucket : m_buckets)
        bucket.clear();
    m_count = 0;
}

const HashMap::Entry* HashMap::Find(const IWexaType* key) const {
    if (!key)
        return nullptr;
    for (const Entry& entry : m_buckets[bucketOf(key, m_buckets.size())]) {
        if (key->Equals(entry.key))
            return &entry;
    }
    return nullptr;
}

void HashMap::Insert(IWexaType* key, IWexaType* value) {
    if (m_count >= static_cast<double>(m_buckets.size()) * kLoadFactor)
        Grow();
    m_buckets[bucketOf(key, m_buckets.size())].push_front({keyToStore(key), value});
    ++m_count;
}

// Entries that stay together come out in the reverse of their former order.
void HashMap::Grow() {
    Vector<Bucket> grown(2 * m_buckets.size());
    for (Bucket& bucket : m_buckets) {
        while (!bucket.empty()) {
            Bucket& target = grown[bucketOf(bucket.front().key, grown.size())];
            target.splice_after(target.before_begin(), bucket, bucket.before_begin());
        }
    }
    m_buckets = std::move(grown);
}

}  // namespace wexafoundation::impl
