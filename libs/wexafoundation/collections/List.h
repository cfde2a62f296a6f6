#pragma once

#include <initializer_list>

#include "wexafoundation/collections/Collection.h"
#include "wexafoundation/core/Range.h"

namespace wexafoundation {

// Lists with equal elements in the same order are equal, mutable or not.
class IWexaList : public IWexaCollection {
public:
    static IWexaList* List(int count, IWexaType* const* objects);
    static IWexaList* List(const IWexaCollection* collection);
    static WexaRef<IWexaList> Create(int count, IWexaType* const* objects);
    static WexaRef<IWexaList> Create(const IWexaCollection* collection);

    // A list of the arguments, up to the first null one if there is any.
    template <class... Objects>
    static IWexaList* ListWithArgs(const Objects&... objects) {
        return CreateWithArgs(objects...).AutoRelease();
    }
    template <class... Objects>
    static WexaRef<IWexaList> CreateWithArgs(const Objects&... objects) {
        return CreateUpToNull({objects...});
    }

    virtual IWexaType* Get(int index) const = 0;
    virtual void Get(IWexaType** out, WexaRange range) const = 0;
    void Get(IWexaType** out) const override { Get(out, WholeRange()); }
    WexaRange WholeRange() const { return {0, Count()}; }

    // These answer kNotFound when no element equals the object.
    int IndexOf(const IWexaType* object) const;
    int IndexOf(const IWexaType* object, WexaRange range) const;
    int LastIndexOf(const IWexaType* object) const;
    // Unlike IndexOf, counts from the start of the range.
    int LastIndexOf(const IWexaType* object, WexaRange range) const;
    bool Contains(const IWexaType* object) const override;

    IWexaIterator* Iterator() const override;
    IWexaIterator* ReverseIterator() const;
    IWexaList* SubArray(WexaRange range) const;
    WexaRef<IWexaList> Copy() const { return CopyAs<IWexaList>(); }

    bool Equals(const IWexaType* other) const override;
    uint32_t Hash() const override;
    void Describe(IWexaStringAppender& out) const override;

protected:
    WexaRef<IWexaCloning> MakeCopy() const override;

private:
    static WexaRef<IWexaList> CreateUpToNull(std::initializer_list<IWexaType*> objects);
};

// A change answers the list itself, and may take its elements from the list itself.
class IWexaMutableList : public IWexaList {
public:
    // The capacity must not be negative, but reserves nothing: it may be a peer's word.
    static IWexaMutableList* List(int capacity);
    static WexaRef<IWexaMutableList> Create(int capacity);

    virtual IWexaMutableList* Add(int count, IWexaType* const* objects) = 0;
    IWexaMutableList* Add(IWexaType* object) { return Add(1, &object); }
    IWexaMutableList* AddAll(const IWexaCollection* collection);
    virtual IWexaMutableList* Insert(int index, IWexaType* object) = 0;
    IWexaMutableList* InsertAll(int index, const IWexaCollection* collection);
    virtual IWexaMutableList* Set(int index, IWexaType* object) = 0;

    virtual IWexaMutableList* Remove(WexaRange range) = 0;
    // These remove every element that is equal.
    IWexaMutableList* Remove(const IWexaType* object);
    IWexaMutableList* RemoveInRange(const IWexaType* object, WexaRange range);
    IWexaMutableList* RemoveAll(const IWexaCollection* collection);

    // Cuts the list, or pads it with the null object.
    IWexaMutableList* SetSize(int size);
};

}  // namespace wexafoundation
