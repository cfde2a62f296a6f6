#include "wexafoundation/io/FileChannel.h"

#include <sys/mman.h>
#include <unistd.h>

#include "wexafoundation/io/Bsd.h"
#include "wexafoundation/system/Posix.h"
#include "wexafoundation/values/Data.h"

namespace wexafoundation {
namespace impl {

class PosixFileChannel : public IWexaFileChannel {
public:
    explicit PosixFileChannel(int descriptor)
        : m_file(descriptor), m_isSocket(S_ISSOCK(Posix::Fstat(descriptor).st_mode)) {}

    ssize_t Read(void* buffer, size_t size) override { return Posix::Read(OSHandle(), buffer, size); }

    ssize_t Write(const void* buffer, size_t size) override {
        return m_isSocket ? Bsd::Send(OSHandle(), buffer, size, MSG_NOSIGNAL) : Posix::Write(OSHandle(), buffer, size);
    }

    void Flush() override {
        if (!m_isSocket)
            Posix::FSync(OSHandle());
    }

    void Close() override { m_file.close(); }
    int OSHandle() const override { return m_file.get(); }

    long long Position() const override { return Posix::Lseek(OSHandle(), 0, SEEK_CUR); }

    long long Position(long long offset, Offset whence) override {
        const int origin = whence == Offset::FromEnd ? SEEK_END : whence == Offset::FromCurrent ? SEEK_CUR : SEEK_SET;
        return Posix::Lseek(OSHandle(), offset, origin);
    }

    long long Size() const override { return Posix::Fstat(OSHandle()).st_size; }
    void Truncate(long long length) override { Posix::Ftruncate(OSHandle(), length); }

    void AvoidCaching() {
        if (!m_file.avoidCaching())
            PosixError::Throw("posix_fadvise");
    }

private:
    platform::FileDescriptor m_file;
    bool m_isSocket;
};

class PosixMappedMemory : public IWexaData {
public:
    using MapMode = IWexaFileChannel::MapMode;

    PosixMappedMemory(int descriptor, MapMode mode, long long offset, size_t length)
        : m_mode(mode),
          m_address(Posix::Mmap(nullptr, length, mode == MapMode::ReadOnly ? PROT_READ : PROT_READ | PROT_WRITE,
                                mode == MapMode::Private ? MAP_PRIVATE : MAP_SHARED, descriptor, offset)),
          m_length(length) {}
    ~PosixMappedMemory() override { ::munmap(m_address, m_length); }

    const unsigned char* BytePtr() const override { return static_cast<const unsigned char*>(m_address); }
    size_t Length() const override { return m_length; }

private:
    WexaRef<IWexaCloning> MakeCopy() const override {
        return m_mode == MapMode::ReadOnly ? Self() : IWexaData::MakeCopy();
    }

    MapMode m_mode;
    void* m_address;
    size_t m_length;
};

}  // namespace impl

namespace {

int OpenFlags(int mode) {
    using File = IWexaFileChannel;
    int flags = O_RDONLY;
    if (mode & File::kWrite)
        flags = (mode & File::kRead) ? O_RDWR : O_WRONLY;
    if (mode & File::kAppend)
        flags |= O_APPEND;
    if (mode & File::kTruncate)
        flags |= O_TRUNC;
    if (mode & File::kCreate)
        flags |= O_CREAT;
    if (mode & File::kCreateExclusive)
        flags |= O_CREAT | O_EXCL;
    return flags;
}

template <int descriptor>
IWexaChannel* StandardChannel() {
    static const Immortal<impl::PosixFileChannel> channel(descriptor);
    return channel.get();
}

}  // namespace

IWexaChannel* IWexaChannel::StdInput() {
    return StandardChannel<STDIN_FILENO>();
}

IWexaChannel* IWexaChannel::StdOutput() {
    return StandardChannel<STDOUT_FILENO>();
}

IWexaChannel* IWexaChannel::StdError() {
    return StandardChannel<STDERR_FILENO>();
}

IWexaChannel* IWexaChannel::Wrap(int descriptor, bool duplicate) {
    return MakeAutoReleased<impl::PosixFileChannel>(duplicate ? Posix::Dup(descriptor) : descriptor);
}

WexaRef<IWexaFileChannel> IWexaFileChannel::Create(const IWexaString* path, int mode) {
    const std::string text = WexaAssert::NotNull(path)->ToStdString();
    auto channel = MakeRef<impl::PosixFileChannel>(Posix::Open(text.c_str(), OpenFlags(mode), ACCESSPERMS));
    if (mode & kNoCache)
        channel->AvoidCaching();
    return channel;
}

IWexaData* IWexaFileChannel::Map(MapMode mode, long long offset, size_t length) {
    return MakeAutoReleased<impl::PosixMappedMemory>(OSHandle(), mode, offset, length);
}

}  // namespace wexafoundation
