/*
 * Counts, per running flag, the host threads still alive, in one process-wide registry keyed by
 * the flag's address. Each PresenceFilHote adds one when built and takes one away when destroyed,
 * then wakes every waiter; attendre_fin_fils_hote sleeps on the same condition until the flag has
 * no entry or the delay runs out.
 */
#include "lan/fils_hote.hpp"

#include <condition_variable>
#include <map>
#include <mutex>
#include <utility>

namespace zorvel {

namespace {

struct Registre {
    std::mutex verrou;
    std::condition_variable fin;
    std::map<const std::atomic<bool>*, int> en_cours;
};

// Never destroyed: detached host threads may still release their presence while the process exits.
Registre& registre() {
    static auto* r = new Registre;
    return *r;
}

}  // namespace

PresenceFilHote::PresenceFilHote(std::shared_ptr<std::atomic<bool>> actif) : actif_(std::move(actif)) {
    auto& r = registre();
    std::lock_guard garde(r.verrou);
    ++r.en_cours[actif_.get()];
}

// The moved-from presence is left with an empty pointer, so only this one ever releases the count.
PresenceFilHote::PresenceFilHote(PresenceFilHote&& autre) noexcept : actif_(std::move(autre.actif_)) {}

PresenceFilHote::~PresenceFilHote() {
    if (!actif_) return;
    auto& r = registre();
    {
        std::lock_guard garde(r.verrou);
        if (--r.en_cours[actif_.get()] <= 0) r.en_cours.erase(actif_.get());
    }
    r.fin.notify_all();
}

bool attendre_fin_fils_hote(const std::atomic<bool>* actif, std::chrono::milliseconds delai) {
    auto& r = registre();
    std::unique_lock garde(r.verrou);
    return r.fin.wait_for(garde, delai, [&] { return !r.en_cours.contains(actif); });
}

}  // namespace zorvel
