#include "wexafoundation/io/Serializer.h"

#include <bit>

#include <Poco/ByteOrder.h>

#include "wexafoundation/collections/List.h"
#include "wexafoundation/collections/Map.h"
#include "wexafoundation/core/Exception.h"
#include "wexafoundation/io/StackBuffer.h"
#include "wexafoundation/system/Date.h"
#include "wexafoundation/text/Encoding.h"
#include "wexafoundation/values/Bool.h"
#include "wexafoundation/values/Data.h"
#include "wexafoundation/values/Null.h"
#include "wexafoundation/values/Number.h"

namespace wexafoundation {
namespace impl {
namespace {

enum class TypeCode : uint32_t { Null, Int, Bool, Double, String, Data, List, Map, Long, Date };

constexpr size_t kWordSize = sizeof(uint32_t);
constexpr int kWordBits = 32;
constexpr char kLossByte = '?';
constexpr double kMillisPerSecond = 1000;

size_t Padded(size_t size) {
    return (size + kWordSize - 1) / kWordSize * kWordSize;
}

class ValueWriter {
public:
    explicit ValueWriter(IWexaChannel& out) : m_out(out) {}

    void Write(const IWexaType* value) {
        WexaAssert::NotNull(value);
        if (const auto* string = dynamic_cast<const IWexaString*>(value))
            WriteString(*string);
        else if (const auto* data = dynamic_cast<const IWexaData*>(value))
            WriteBlock(TypeCode::Data, data->BytePtr(), data->Length());
        else if (const auto* number = dynamic_cast<const IWexaNumber*>(value))
            WriteNumber(*number);
        else if (const auto* flag = dynamic_cast<const IWexaBool*>(value))
            WriteWords(TypeCode::Bool, flag->BoolValue());
        else if (const auto* date = dynamic_cast<const IWexaDate*>(value))
            WriteWide(TypeCode::Date, static_cast<uint64_t>(date->GetMillis()));
        else if (const auto* list = dynamic_cast<const IWexaList*>(value))
            WriteList(*list);
        else if (const auto* map = dynamic_cast<const IWexaMap*>(value))
            WriteMap(*map);
        else if (dynamic_cast<const IWexaNull*>(value))
            WriteWords(TypeCode::Null);
        else
            WexaIllegalArgument::Throw("WexaSerialize unknown Type: %@", value);
    }

private:
    void WriteWords(auto... words) {
        const uint32_t wire[] = {Poco::ByteOrder::toBigEndian(static_cast<uint32_t>(words))...};
        m_out.WriteFully(wire, sizeof wire);
    }

    void WriteWide(TypeCode code, uint64_t bits) { WriteWords(code, bits >> kWordBits, bits); }

    void WriteBlock(TypeCode code, const void* bytes, size_t size) {
        if (size > IWexaSerializer::kMaxPayloadBytes)
            WexaIllegalArgument::Throw("WexaSerialize value too large: %lu bytes", size);
        constexpr uint32_t kPadding = 0;
        WriteWords(code, size);
        m_out.WriteFully(bytes, size);
        m_out.WriteFully(&kPadding, Padded(size) - size);
    }

    void WriteString(const IWexaString& string) {
        size_t size = 0;
        const auto convert = [&](char* out, size_t room) {
            return string.GetBytes(string.WholeRange(), IWexaEncoding::UTF8(), kLossByte, out, room, size);
        };
        WexaStackBuffer buffer;
        if (convert(buffer.Bytes(), buffer.Capacity()) < static_cast<size_t>(string.Length())) {
            convert(nullptr, 0);
            buffer.Grow(size);
            convert(buffer.Bytes(), buffer.Capacity());
        }
        WriteBlock(TypeCode::String, buffer.Bytes(), size);
    }

    void WriteNumber(const IWexaNumber& number) {
        if (number.IsFloat())
            WriteWide(TypeCode::Double, std::bit_cast<uint64_t>(number.DoubleValue()));
        else if (number.Is64Bit())
            WriteWide(TypeCode::Long, static_cast<uint64_t>(number.LongValue()));
        else
            WriteWords(TypeCode::Int, number.IntValue());
    }

    void WriteList(const IWexaList& list) {
        WriteWords(TypeCode::List, list.Count());
        for (int i = 0; i < list.Count(); ++i)
            Write(list.Get(i));
    }

    void WriteMap(const IWexaMap& map) {
        WriteWords(TypeCode::Map, map.Count());
        map.ForEach([&](const IWexaType* key, const IWexaType* value) {
            Write(key);
            Write(value);
        });
    }

    IWexaChannel& m_out;
};

// Reads one value. Each size that the peer names is taken from an allowance before anything is allocated for it.
class ValueReader {
public:
    explicit ValueReader(IWexaChannel& in) : m_in(in) {}

    // `depth` is the number of lists and maps around the value.
    WexaRef<IWexaType> Read(int depth) {
        if (depth > IWexaSerializer::kMaxDepth)
            IWexaException::Throw("WexaSerialize value nested too deeply");
        switch (const auto code = static_cast<TypeCode>(ReadInteger<uint32_t>())) {
        case TypeCode::Null:
            return IWexaNull::Null();
        case TypeCode::Int:
            return IWexaNumber::CreateInt(ReadInteger<int32_t>());
        case TypeCode::Bool:
            return IWexaBool::Bool(ReadInteger<uint32_t>() != 0);
        case TypeCode::Double:
            return IWexaNumber::CreateDouble(std::bit_cast<double>(ReadInteger<uint64_t>()));
        case TypeCode::String:
            return ReadString();
        case TypeCode::Data:
            return ReadData();
        case TypeCode::List:
            return ReadList(depth + 1);
        case TypeCode::Map:
            return ReadMap(depth + 1);
        case TypeCode::Long:
            return IWexaNumber::CreateLong(ReadInteger<int64_t>());
        case TypeCode::Date:
            return IWexaDate::Create(static_cast<double>(ReadInteger<int64_t>()) / kMillisPerSecond);
        default:
            IWexaException::Throw("%s: Unknown type id: %d",
                                  "wexafoundation::IWexaType *wexafoundation::io::Serializer::InternalDeserialize()",
                                  static_cast<int>(code));
        }
    }

private:
    template <class Integer>
    Integer ReadInteger() {
        Integer wire = 0;
        m_in.ReadFully(&wire, sizeof wire);
        return Poco::ByteOrder::fromBigEndian(wire);
    }

    int ReadSize(size_t& allowance) {
        const int size = ReadInteger<int32_t>();
        WexaAssert::Size(size);
        if (static_cast<size_t>(size) > allowance)
            IWexaException::Throw("WexaSerialize value too large: size %d", size);
        allowance -= static_cast<size_t>(size);
        return size;
    }

    void ReadPadded(void* out, size_t size) { m_in.ReadFully(out, static_cast<long>(Padded(size))); }

    WexaRef<IWexaString> ReadString() {
        const auto size = static_cast<size_t>(ReadSize(m_bytesLeft));
        WexaStackBuffer buffer;
        buffer.Grow(Padded(size));
        ReadPadded(buffer.Bytes(), size);
        return IWexaString::Create(buffer.Bytes(), size, IWexaEncoding::UTF8());
    }

    WexaRef<IWexaData> ReadData() {
        const auto size = static_cast<size_t>(ReadSize(m_bytesLeft));
        WexaDataBuilder builder(Padded(size));
        ReadPadded(builder.Buffer(), size);
        return builder.CreateData(size);
    }

    WexaRef<IWexaMutableList> ReadList(int depth) {
        const int count = ReadSize(m_elementsLeft);
        auto list = IWexaMutableList::Create(count);
        for (int i = 0; i < count; ++i)
            list->Add(Read(depth).get());
        return list;
    }

    WexaRef<IWexaMutableMap> ReadMap(int depth) {
        const int count = ReadSize(m_elementsLeft);
        auto map = IWexaMutableMap::Create(count);
        for (int i = 0; i < count; ++i) {
            const auto key = Read(depth);
            map->Add(key, Read(depth).get());
        }
        return map;
    }

    IWexaChannel& m_in;
    size_t m_bytesLeft = IWexaSerializer::kMaxPayloadBytes;
    size_t m_elementsLeft = IWexaSerializer::kMaxElements;
};

}  // namespace

class Serializer final : public IWexaSerializer {
public:
    Serializer(IWexaChannel* in, IWexaChannel* out) : m_in(WexaAssert::NotNull(in)), m_out(WexaAssert::NotNull(out)) {}

    void Serialize(const IWexaType* value) override { ValueWriter(*m_out).Write(value); }
    IWexaType* Deserialize() override { return ValueReader(*m_in).Read(0).AutoRelease(); }
    void Flush() override { m_out->Flush(); }

    int GetChannelId(ChannelType which) const override {
        switch (which) {
        case ChannelType::Input:
            return m_in->GetChannelId();
        case ChannelType::Output:
            return m_out->GetChannelId();
        }
        return 0;
    }

private:
    WexaRef<IWexaChannel> m_in;
    WexaRef<IWexaChannel> m_out;
};

}  // namespace impl

IWexaSerializer* IWexaSerializer::Orla4Serializer(IWexaChannel* in, IWexaChannel* out) {
    return MakeAutoReleased<impl::Serializer>(in, out);
}

IWexaSerializer* IWexaSerializer::Orla3Serializer(IWexaChannel* in, IWexaChannel* out) {
    return Orla4Serializer(in, out);
}

}  // namespace wexafoundation
