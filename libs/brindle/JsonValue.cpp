#include "brindle/JsonValue.h"

#include <cmath>
#include <limits>
#include <stdexcept>
#include <type_traits>

#include "brindle/Math.h"

namespace brindle::serialize {
namespace {

template <typename Wanted, typename Payload>
auto& held(Payload& payload) {
    auto* content = std::get_if<Wanted>(&payload);
    if (!content)
        throw MismatchedType();
    return *content;
}

template <typename List>
auto& elementOf(List& list, int index) {
    if (index < 0 || std::cmp_greater_equal(index, list.size()))
        throw std::out_of_range("Index into JsonValue array is out of bounds");
    return list[static_cast<std::size_t>(index)];
}

template <typename Integer>
Integer saturated(double number) {
    using Limits = std::numeric_limits<Integer>;
    if (std::isnan(number))
        return 0;
    if (number <= static_cast<double>(Limits::min()))
        return Limits::min();
    if (number >= static_cast<double>(Limits::max()))
        return Limits::max();
    return static_cast<Integer>(number);
}

}  // namespace

MismatchedType::MismatchedType()
    : Exception("Require failure: The invoked JsonValue method assumes a value type does not match the object's actual "
                "type") {}

JsonValue::JsonValue() noexcept = default;

JsonValue::JsonValue(Type type) {
    switch (type) {
    case Type::Map:
        m_payload.emplace<Map>();
        break;
    case Type::List:
        m_payload.emplace<List>();
        break;
    case Type::String:
        m_payload.emplace<std::string>();
        break;
    case Type::Number:
        m_payload.emplace<double>();
        break;
    case Type::Boolean:
        m_payload.emplace<bool>();
        break;
    case Type::Null:
        break;
    }
}

JsonValue::JsonValue(Map map) : m_payload(std::move(map)) {}
JsonValue::JsonValue(List list) : m_payload(std::move(list)) {}
JsonValue::JsonValue(std::string text) : m_payload(std::move(text)) {}
JsonValue::JsonValue(const char* text) : m_payload(std::string(text ? text : "")) {}
JsonValue::JsonValue(double number) : m_payload(number) {}
JsonValue::JsonValue(int number) : m_payload(number) {}
JsonValue::JsonValue(unsigned int number) : m_payload(number) {}
JsonValue::JsonValue(long long number) : m_payload(number) {}

JsonValue::JsonValue(const JsonValue& other) = default;

JsonValue& JsonValue::operator=(const JsonValue& other) {
    // Copied first, since `other` may be a part of this value.
    if (this != &other)
        JsonValue(other).Swap(*this);
    return *this;
}

static_assert(std::is_nothrow_move_constructible_v<JsonValue::Map> &&
              std::is_nothrow_move_constructible_v<JsonValue::List>);

// NOLINTNEXTLINE(bugprone-exception-escape): every alternative moves without throwing, as asserted above
JsonValue::JsonValue(JsonValue&& other) noexcept : m_payload(std::move(other.m_payload)) {
    other.m_payload = std::monostate();
}

JsonValue& JsonValue::operator=(JsonValue&& other) noexcept {
    Swap(other);
    return *this;
}

JsonValue::~JsonValue() = default;

void JsonValue::Swap(JsonValue& other) noexcept {
    m_payload.swap(other.m_payload);
}

const JsonValue& JsonValue::True() {
    static const JsonValue kTrue(true);
    return kTrue;
}

const JsonValue& JsonValue::False() {
    static const JsonValue kFalse(false);
    return kFalse;
}

const JsonValue& JsonValue::Null() {
    static const JsonValue kNull;
    return kNull;
}

void JsonValue::SetBool(bool flag) {
    m_payload.emplace<bool>(flag);
}

JsonValue::Type JsonValue::GetType() const {
    if (std::holds_alternative<Map>(m_payload))
        return Type::Map;
    if (std::holds_alternative<List>(m_payload))
        return Type::List;
    if (std::holds_alternative<std::string>(m_payload))
        return Type::String;
    if (std::holds_alternative<bool>(m_payload))
        return Type::Boolean;
    return std::holds_alternative<std::monostate>(m_payload) ? Type::Null : Type::Number;
}

void JsonValue::RequireType(Type type) const {
    if (GetType() != type)
        throw MismatchedType();
}

JsonValue::Map& JsonValue::GetMap() {
    return held<Map>(m_payload);
}

const JsonValue::Map& JsonValue::GetMap() const {
    return held<Map>(m_payload);
}

JsonValue::List& JsonValue::GetList() {
    return held<List>(m_payload);
}

const JsonValue::List& JsonValue::GetList() const {
    return held<List>(m_payload);
}

std::string& JsonValue::GetString() {
    return held<std::string>(m_payload);
}

const std::string& JsonValue::GetString() const {
    return held<std::string>(m_payload);
}

bool JsonValue::GetBool() const {
    return held<bool>(m_payload);
}

template <typename Number>
Number JsonValue::GetNumericValue() const {
    return std::visit(
        []<typename Stored>(const Stored& stored) -> Number {
            if constexpr (!std::is_arithmetic_v<Stored> || std::is_same_v<Stored, bool>)
                throw MismatchedType();
            else if constexpr (std::is_floating_point_v<Stored> && std::is_integral_v<Number>)
                return saturated<Number>(stored);
            else
                return static_cast<Number>(stored);
        },
        m_payload);
}

double JsonValue::GetNumber() const {
    return GetNumericValue<double>();
}

int JsonValue::GetInt32() const {
    return GetNumericValue<int>();
}

unsigned int JsonValue::GetUInt32() const {
    return GetNumericValue<unsigned int>();
}

long long JsonValue::GetInt64() const {
    return GetNumericValue<long long>();
}

JsonValue& JsonValue::operator[](const std::string& key) {
    return GetMap()[key];
}

JsonValue& JsonValue::operator[](int index) {
    return elementOf(GetList(), index);
}

const JsonValue& JsonValue::operator[](int index) const {
    return elementOf(GetList(), index);
}

bool JsonValue::operator==(const JsonValue& other) const {
    return m_payload == other.m_payload;
}

JsonValue::Map::iterator Find(JsonValue& value, const std::string& key) {
    return Find(value.GetMap(), key);
}

JsonValue::Map::const_iterator Find(const JsonValue& value, const std::string& key) {
    return Find(value.GetMap(), key);
}

JsonValue::Map::iterator Find(JsonValue::Map& map, const std::string& key) {
    return map.find(key);
}

JsonValue::Map::const_iterator Find(const JsonValue::Map& map, const std::string& key) {
    return map.find(key);
}

long long GetIntegerValue(const JsonValue& value) {
    return saturated<long long>(Round(value.GetNumber(), RoundMode::Nearest));
}

}  // namespace brindle::serialize
