#include "wexafoundation/collections/List.h"

#include <algorithm>
#include <span>

#include "wexafoundation/collections/Storage.h"
#include "wexafoundation/core/Exception.h"
#include "wexafoundation/values/Null.h"

namespace wexafoundation {
namespace {

using Element = WexaRef<IWexaType>;

std::span<IWexaType* const> checkedObjects(int count, IWexaType* const* objects) {
    WexaAssert::Block(count, objects);
    const std::span all(objects, count);
    std::ranges::for_each(all, WexaAssert::NotNull<IWexaType>);
    return all;
}

impl::Vector<IWexaType*> elementsOf(const IWexaCollection* collection) {
    impl::Vector<IWexaType*> elements(WexaAssert::NotNull(collection)->Count());
    collection->Get(elements.data());
    return elements;
}

}  // namespace

namespace impl {

// The queries of a list whose elements lie in one array.
template <class Interface>
class ArrayList : public Interface {
public:
    int Count() const final { return static_cast<int>(Elements().size()); }

    IWexaType* Get(int index) const final {
        WexaAssert::Bounds(index, Count());
        return Elements()[index];
    }

    void Get(IWexaType** out, WexaRange range) const final {
        WexaAssert::Bounds(range, Count());
        WexaAssert::Block(range.length, out);
        std::ranges::transform(Elements().subspan(range.start, range.length), out, &Element::get);
    }

private:
    virtual std::span<const Element> Elements() const = 0;
};

// The elements follow the object in its own allocation.
class List final : public ArrayList<IWexaList> {
public:
    static WexaRef<IWexaList> Of(std::span<IWexaType* const> objects) {
        return WexaRef<IWexaList>::Adopt(new (objects.size() * sizeof(Element), zerofill) List(objects));
    }

    ~List() override { std::destroy_n(reinterpret_cast<Element*>(this + 1), m_count); }

private:
    explicit List(std::span<IWexaType* const> objects) : m_count(objects.size()) {
        std::uninitialized_copy(objects.begin(), objects.end(), reinterpret_cast<Element*>(this + 1));
    }

    std::span<const Element> Elements() const override { return {reinterpret_cast<const Element*>(this + 1), m_count}; }
    WexaRef<IWexaCloning> MakeCopy() const override { return Self(); }

    const size_t m_count;
};

class MutableList final : public ArrayList<IWexaMutableList> {
public:
    IWexaMutableList* Add(int count, IWexaType* const* objects) override {
        const auto added = checkedObjects(count, objects);
        m_elements.insert(m_elements.end(), added.begin(), added.end());
        return this;
    }

    IWexaMutableList* Insert(int index, IWexaType* object) override {
        WexaAssert::Bounds(index, m_elements.size() + 1);
        m_elements.emplace(m_elements.begin() + index, WexaAssert::NotNull(object));
        return this;
    }

    IWexaMutableList* Set(int index, IWexaType* object) override {
        WexaAssert::Bounds(index, m_elements.size());
        m_elements[index] = WexaAssert::NotNull(object);
        return this;
    }

    IWexaMutableList* Remove(WexaRange range) override {
        WexaAssert::Bounds(range, m_elements.size());
        m_elements.erase(m_elements.begin() + range.start, m_elements.begin() + range.End());
        return this;
    }

private:
    std::span<const Element> Elements() const override { return m_elements; }

    Vector<Element> m_elements;
};

class ListIter final : public IWexaIterator {
public:
    ListIter(const IWexaList* list, int first, int limit, int step)
        : m_list(list), m_current(first), m_limit(limit), m_step(step) {}

    bool HasNext() const override { return m_current != m_limit; }

    IWexaType* Next() override {
        if (!HasNext())
            WexaIllegalState::Throw("current_ == limit_");
        return m_list->Get(std::exchange(m_current, m_current + m_step));
    }

private:
    const WexaRef<const IWexaList> m_list;
    int m_current;
    const int m_limit;
    const int m_step;
};

}  // namespace impl

IWexaList* IWexaList::List(int count, IWexaType* const* objects) {
    return Create(count, objects).AutoRelease();
}

IWexaList* IWexaList::List(const IWexaCollection* collection) {
    return Create(collection).AutoRelease();
}

WexaRef<IWexaList> IWexaList::Create(int count, IWexaType* const* objects) {
    return impl::List::Of(checkedObjects(count, objects));
}

WexaRef<IWexaList> IWexaList::Create(const IWexaCollection* collection) {
    return impl::List::Of(elementsOf(collection));
}

WexaRef<IWexaList> IWexaList::CreateUpToNull(std::initializer_list<IWexaType*> objects) {
    return impl::List::Of({objects.begin(), std::ranges::find(objects, nullptr)});
}

int IWexaList::IndexOf(const IWexaType* object) const {
    return IndexOf(object, WholeRange());
}

int IWexaList::IndexOf(const IWexaType* object, WexaRange range) const {
    WexaAssert::Bounds(range, Count());
    for (auto index = static_cast<int>(range.start); index < range.End(); ++index) {
        if (Get(index)->Equals(object))
            return index;
    }
    return kNotFound;
}

int IWexaList::LastIndexOf(const IWexaType* object) const {
    return LastIndexOf(object, WholeRange());
}

int IWexaList::LastIndexOf(const IWexaType* object, WexaRange range) const {
    WexaAssert::Bounds(range, Count());
    for (auto offset = static_cast<int>(range.length) - 1; offset >= 0; --offset) {
        if (Get(static_cast<int>(range.start) + offset)->Equals(object))
            return offset;
    }
    return kNotFound;
}

bool IWexaList::Contains(const IWexaType* object) const {
    return IndexOf(object) != kNotFound;
}

IWexaIterator* IWexaList::Iterator() const {
    return MakeAutoReleased<impl::ListIter>(this, 0, Count(), 1);
}

IWexaIterator* IWexaList::ReverseIterator() const {
    return MakeAutoReleased<impl::ListIter>(this, Count() - 1, -1, -1);
}

IWexaList* IWexaList::SubArray(WexaRange range) const {
    WexaAssert::Bounds(range, Count());
    impl::Vector<IWexaType*> elements(range.length);
    Get(elements.data(), range);
    return impl::List::Of(elements).AutoRelease();
}

WexaRef<IWexaCloning> IWexaList::MakeCopy() const {
    return Create(this);
}

bool IWexaList::Equals(const IWexaType* other) const {
    if (other == this)
        return true;
    const auto* list = dynamic_cast<const IWexaList*>(other);
    if (!list || list->Count() != Count())
        return false;
    for (int index = 0; index < Count(); ++index) {
        if (!Get(index)->Equals(list->Get(index)))
            return false;
    }
    return true;
}

uint32_t IWexaList::Hash() const {
    return Count();
}

void IWexaList::Describe(IWexaStringAppender& out) const {
    IWexaType::Describe(out);
    out.AppendFormat(" { count = %u, values = (\n", Count());
    for (int index = 0; index < Count(); ++index)
        out.AppendFormat("\t%u : %@\n", index, Get(index));
    out.AppendAscii(") }");
}

IWexaMutableList* IWexaMutableList::List(int capacity) {
    return Create(capacity).AutoRelease();
}

WexaRef<IWexaMutableList> IWexaMutableList::Create(int capacity) {
    WexaAssert::Size(capacity);
    return MakeRef<impl::MutableList>();
}

IWexaMutableList* IWexaMutableList::AddAll(const IWexaCollection* collection) {
    return InsertAll(Count(), collection);
}

IWexaMutableList* IWexaMutableList::InsertAll(int index, const IWexaCollection* collection) {
    for (IWexaType* element : elementsOf(collection))
        Insert(index++, element);
    return this;
}

IWexaMutableList* IWexaMutableList::Remove(const IWexaType* object) {
    return RemoveInRange(object, WholeRange());
}

IWexaMutableList* IWexaMutableList::RemoveInRange(const IWexaType* object, WexaRange range) {
    WexaAssert::Bounds(range, Count());
    // The list may hold the object's only reference.
    const WexaRef<const IWexaType> sought = object;
    for (auto index = static_cast<int>(range.End()) - 1; index >= range.start; --index) {
        if (Get(index)->Equals(sought))
            Remove(WexaRange{index, 1});
    }
    return this;
}

IWexaMutableList* IWexaMutableList::RemoveAll(const IWexaCollection* collection) {
    const auto unwanted = IWexaList::Create(collection);
    for (int index = 0; index < unwanted->Count(); ++index)
        Remove(unwanted->Get(index));
    return this;
}

IWexaMutableList* IWexaMutableList::SetSize(int size) {
    WexaAssert::Size(size);
    while (Count() < size)
        Add(IWexaNull::Null());
    return Remove(WexaRange{size, Count() - size});
}

}  // namespace wexafoundation
