#pragma once

#include <concepts>
#include <map>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "brindle/Exception.h"

namespace brindle::serialize {

// Thrown by an accessor that meets a value of another type.
class MismatchedType : public Exception {
public:
    MismatchedType();
};

// A JSON value that owns its whole tree. The constructors are implicit, so that a document can be written out as
// JsonValue::Map{{"name", name}, {"ids", JsonValue::List{1, 2}}}.
class JsonValue {
public:
    enum class Type : unsigned char { Map, List, String, Number, Boolean, Null };

    // Members are kept, and encoded, in the byte order of their keys.
    using Map = std::map<std::string, JsonValue>;
    using List = std::vector<JsonValue>;

    JsonValue() noexcept;
    // The empty value of a type: {}, [], "", 0.0, false or null.
    explicit JsonValue(Type type);
    JsonValue(Map map);
    JsonValue(List list);
    JsonValue(std::string text);
    // A null pointer gives the empty string.
    JsonValue(const char* text);
    // A number keeps the kind that it was given.
    JsonValue(double number);
    JsonValue(int number);
    JsonValue(unsigned int number);
    JsonValue(long long number);
    // A template, so that no pointer turns into a flag.
    JsonValue(std::same_as<bool> auto flag) : JsonValue() { SetBool(flag); }

    JsonValue(const JsonValue& other);
    JsonValue& operator=(const JsonValue& other);
    // Leaves `other` null.
    JsonValue(JsonValue&& other) noexcept;  // NOLINT(bugprone-exception-escape): see its definition
    // Swaps the two values, so `other` must not be a part of this one.
    JsonValue& operator=(JsonValue&& other) noexcept;
    ~JsonValue();

    void Copy(const JsonValue& other) { *this = other; }
    void Swap(JsonValue& other) noexcept;

    static const JsonValue& True();
    static const JsonValue& False();
    static const JsonValue& Null();

    void SetMap(Map map) { *this = std::move(map); }
    void SetList(List list) { *this = std::move(list); }
    void SetString(std::string text) { *this = std::move(text); }
    void SetNumber(double number) { *this = number; }
    void SetNumber(int number) { *this = number; }
    void SetNumber(unsigned int number) { *this = number; }
    void SetNumber(long long number) { *this = number; }
    void SetBool(bool flag);
    void SetNull() { Clear(); }
    void Clear() { *this = JsonValue(); }

    Type GetType() const;

    // All from here to the comparison throw MismatchedType for a value of another type.
    void RequireType(Type type) const;

    Map& GetMap();
    const Map& GetMap() const;
    List& GetList();
    const List& GetList() const;
    std::string& GetString();
    const std::string& GetString() const;
    bool GetBool() const;

    double GetNumber() const;
    // A double is truncated and saturated, with 0 for NaN; an integer of another kind gives its low bits.
    int GetInt32() const;
    unsigned int GetUInt32() const;
    long long GetInt64() const;

    // An absent member is inserted as null.
    JsonValue& operator[](const std::string& key);
    // An index outside the list throws std::out_of_range.
    JsonValue& operator[](int index);
    const JsonValue& operator[](int index) const;

    // Numbers of different kinds are unequal, whatever their values.
    bool operator==(const JsonValue& other) const;

private:
    template <typename Number>
    Number GetNumericValue() const;

    std::variant<std::monostate, Map, List, std::string, bool, double, int, unsigned int, long long> m_payload;
};

inline void swap(JsonValue& first, JsonValue& second) noexcept {
    first.Swap(second);
}

// The member with that key, or the map's end. A value that is no map throws MismatchedType.
JsonValue::Map::iterator Find(JsonValue& value, const std::string& key);
JsonValue::Map::const_iterator Find(const JsonValue& value, const std::string& key);
JsonValue::Map::iterator Find(JsonValue::Map& map, const std::string& key);
JsonValue::Map::const_iterator Find(const JsonValue::Map& map, const std::string& key);

// The number rounded to the nearest integer, halves away from zero.
long long GetIntegerValue(const JsonValue& value);

}  // namespace brindle::serialize
