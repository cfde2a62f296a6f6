#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <type_traits>

#include "KivoCoreLib.h"
#include "api/Buffers.h"
#include "files/HelperFolders.h"
#include "platform/MachineDescription.h"
#include "platform/PathWalk.h"
#include "privileged/ProcessMutex.h"

namespace CORVANE_KIVO {

// The frame of an exported function:
//
//     return Export(__func__).require(count).run([&] { ... });
//
// It logs the call, refuses a missing pointer, waits for the library's other thread and for other processes, and lets
// no exception out. A function that yields no status answers a refusal or an exception with false, null or nothing.
class Export {
public:
    explicit Export(const char* name) : m_name(name), m_entryLine(name) {}

    // Logs this line instead of the name; null logs none.
    Export& announce(const char* line) {
        m_entryLine = line;
        return *this;
    }

    // The call does not wait for other processes.
    Export& withoutProcessLock() {
        m_locksProcesses = false;
        return *this;
    }

    // When one of these is null the work is not done, and the status is kErrMissingArgument.
    Export& require(const auto*... pointers) {
        m_hasArguments = m_hasArguments && (... && pointers);
        return *this;
    }

    // The same when both are null.
    Export& requireEither(const char* buffer, const unsigned long* length) {
        m_hasArguments = m_hasArguments && (buffer || length);
        return *this;
    }

    template <typename Work>
    std::invoke_result_t<Work> run(const Work& work) const {
        using Answer = std::invoke_result_t<Work>;
        try {
            logEntry();
            if (!m_hasArguments)
                return failure<Answer>(kErrMissingArgument);
            const Turn turn(m_locksProcesses);
            return work();
        } catch (...) {
            return failure<Answer>(logCaughtException());
        }
    }

    // For work that yields a Result<std::string>, which the host gets as returnText hands it out. It needs the
    // buffer or the length.
    KivoStatus runForText(unsigned long size, char* buffer, unsigned long* length, const auto& work) {
        return requireEither(buffer, length).run([&] { return returnText(work(), size, buffer, length); });
    }

    // Logs the exception in flight and yields its status. Only for use inside a catch block.
    KivoStatus logCaughtException() const;

private:
    // The process lock belongs to the whole process, so it is taken only by the thread whose turn it is.
    class Turn {
    public:
        explicit Turn(bool locksProcesses);
        Turn(const Turn&) = delete;
        Turn& operator=(const Turn&) = delete;
        ~Turn();

    private:
        static inline int s_depth = 0;  // of the thread whose turn it is: an exported call may make another

        std::scoped_lock<std::recursive_mutex> m_threads;
        // A call reads the machine's description once; the host or a test may change it between calls.
        platform::DescriptionMemory m_description;
        // A call finds once per pair of folders that the helper must act there.
        HelperFolders::Memory m_helperFolders;
        std::optional<CKivoProcessMutex> m_processes;
        // A call acts on many items in few folders; between calls the host may move or unmount them.
        platform::WalkMemory m_walks;
    };

    template <typename Answer>
    static Answer failure([[maybe_unused]] KivoStatus status) {
        if constexpr (std::is_same_v<Answer, KivoStatus>)
            return status;
        else
            return Answer();
    }

    void logEntry() const;

    const char* m_name;
    const char* m_entryLine;
    bool m_locksProcesses = true;
    bool m_hasArguments = true;
};

}  // namespace CORVANE_KIVO
