#include "wexafoundation/io/Buffered.h"

#include <algorithm>
#include <span>

#include "wexafoundation/core/Allocator.h"
#include "wexafoundation/core/Exception.h"

namespace wexafoundation {
namespace impl {
namespace {

struct PageDeleter {
    void operator()(std::byte* pages) const { IWexaAllocator::VM_Allocator()->Deallocate(pages); }
};

using Pages = std::unique_ptr<std::byte, PageDeleter>;

Pages AllocatePages(size_t size) {
    return Pages(static_cast<std::byte*>(IWexaAllocator::VM_Allocator()->Allocate(size)));
}

// What the reader and the writer share: the channel behind them, and being open.
template <class Interface>
class Layer : public Interface {
public:
    int OSHandle() const override { return IWexaChannel::kNoHandle; }
    int GetChannelId() const override { return m_channel->GetChannelId(); }

protected:
    Layer(IWexaChannel* channel, size_t size) : m_channel(WexaAssert::NotNull(channel)) {
        WexaAssert::Size(static_cast<long>(size));
    }

    void RequireOpen() const {
        if (!m_open)
            WexaIllegalState::Throw("Channel Closed");
    }

    WexaRef<IWexaChannel> m_channel;
    bool m_open = true;
};

class BufferedReader final : public Layer<IWexaBufferedReader> {
public:
    // A small buffer lies behind the object, in the same allocation.
    static size_t InlineSize(size_t size) { return size < kSmallestPagedSize ? size : 0; }

    BufferedReader(IWexaChannel* channel, size_t size)
        : Layer(channel, size),
          m_pages(size < kSmallestPagedSize ? nullptr : AllocatePages(size)),
          m_buffer(m_pages ? m_pages.get() : reinterpret_cast<std::byte*>(this + 1), size) {}

    ssize_t Read(void* buffer, size_t size) override {
        RequireOpen();
        size_t done = 0;
        while (done < size) {
            const size_t count = ReadSome(static_cast<std::byte*>(buffer) + done, size - done);
            if (count == 0)
                break;
            done += count;
        }
        return static_cast<ssize_t>(done);
    }

    ssize_t Write(const void*, size_t) override { WexaUnsupportedOperation::Throw("Write() not supported"); }

    void Close() override {
        m_open = false;
        m_channel->Close();
    }

private:
    static constexpr size_t kSmallestPagedSize = 8192;

    size_t ReadSome(std::byte* out, size_t wanted) {
        if (m_unread.empty()) {
            if (wanted >= m_buffer.size())
                return static_cast<size_t>(m_channel->Read(out, wanted));
            m_unread = m_buffer.first(static_cast<size_t>(m_channel->Read(m_buffer.data(), m_buffer.size())));
        }
        const size_t count = std::min(wanted, m_unread.size());
        std::copy_n(m_unread.data(), count, out);
        m_unread = m_unread.subspan(count);
        return count;
    }

    Pages m_pages;
    std::span<std::byte> m_buffer;
    std::span<std::byte> m_unread;
};

class BufferedWriter final : public Layer<IWexaBufferedWriter> {
public:
    BufferedWriter(IWexaChannel* channel, size_t size)
        : Layer(channel, size), m_buffer(AllocatePages(size)), m_capacity(size) {}

    ssize_t Read(void*, size_t) override { WexaUnsupportedOperation::Throw("Read() not supported"); }

    ssize_t Write(const void* buffer, size_t size) override {
        RequireOpen();
        if (size > m_capacity - m_waiting)
            WriteWaiting();
        if (size >= m_capacity) {
            m_channel->WriteFully(buffer, size);
        } else {
            std::copy_n(static_cast<const std::byte*>(buffer), size, m_buffer.get() + m_waiting);
            m_waiting += size;
        }
        return static_cast<ssize_t>(size);
    }

    void Flush() override {
        RequireOpen();
        WriteWaiting();
        m_channel->Flush();
    }

    void Close() override {
        if (!m_open)
            return;
        Flush();
        m_channel->Close();
        m_open = false;
    }

private:
    void WriteWaiting() {
        m_channel->WriteFully(m_buffer.get(), m_waiting);
        m_waiting = 0;
    }

    Pages m_buffer;
    size_t m_capacity;
    size_t m_waiting = 0;
};

}  // namespace
}  // namespace impl

IWexaBufferedReader* IWexaBufferedReader::Reader(IWexaChannel* channel, size_t size) {
    using impl::BufferedReader;
    return WexaRef<BufferedReader>::Adopt(new (BufferedReader::InlineSize(size), zerofill)
                                              BufferedReader(channel, size))
        .AutoRelease();
}

IWexaBufferedWriter* IWexaBufferedWriter::Writer(IWexaChannel* channel, size_t size) {
    return MakeAutoReleased<impl::BufferedWriter>(channel, size);
}

}  // namespace wexafoundation
