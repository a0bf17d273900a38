#pragma once
// Which host threads (the accept loop, the discovery responder) are still running for a running
// flag. A start that follows a stop waits for them, so only one listener and one responder ever
// serve a host: otherwise the old threads would see the flag set again and serve beside the new ones.

#include <atomic>
#include <chrono>
#include <memory>

namespace zorvel {

/// Held by one host thread for its whole life; registered at creation, released when destroyed.
class PresenceFilHote {
public:
    explicit PresenceFilHote(std::shared_ptr<std::atomic<bool>> actif);
    ~PresenceFilHote();
    PresenceFilHote(PresenceFilHote&& autre) noexcept;
    PresenceFilHote& operator=(PresenceFilHote&&) = delete;
    PresenceFilHote(const PresenceFilHote&) = delete;
    PresenceFilHote& operator=(const PresenceFilHote&) = delete;

private:
    std::shared_ptr<std::atomic<bool>> actif_;
};

/// Waits until no host thread of `actif` is registered; false when `delai` passed first.
bool attendre_fin_fils_hote(const std::atomic<bool>* actif, std::chrono::milliseconds delai);

}  // namespace zorvel
