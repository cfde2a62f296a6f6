#pragma once

#include <utility>

namespace CORVANE_KIVO {

// Runs an action, which must not throw, when the scope ends by whatever way.
template <typename Action>
class ScopeExit {
public:
    explicit ScopeExit(Action action) : m_action(std::move(action)) {}
    ScopeExit(const ScopeExit&) = delete;
    ScopeExit& operator=(const ScopeExit&) = delete;
    ~ScopeExit() { m_action(); }

private:
    Action m_action;
};

}  // namespace CORVANE_KIVO
