#pragma once
// A byte source over memory for the parser's tests: hands out the bytes in pieces of a chosen size,
// optionally waiting before each piece, and honours the deadline as a socket would.

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "lan/http/requete.hpp"

namespace zorvel::essais {

class SourceMemoire final : public SourceOctets {
public:
    explicit SourceMemoire(std::string octets, std::size_t morceau = 1 << 20,
                           std::chrono::milliseconds attente = std::chrono::milliseconds{0})
        : octets_(std::move(octets)), morceau_(morceau), attente_(attente) {}

    std::size_t lire(char* tampon, std::size_t taille, Echeance echeance) override {
        ++lectures;
        if (attente_.count() > 0) std::this_thread::sleep_for(attente_);
        if (std::chrono::steady_clock::now() >= echeance) return 0;
        const std::size_t n = std::min({taille, morceau_, octets_.size() - position_});
        std::memcpy(tampon, octets_.data() + position_, n);
        position_ += n;
        return n;
    }

    std::size_t lectures = 0;

private:
    std::string octets_;
    std::size_t morceau_;
    std::chrono::milliseconds attente_;
    std::size_t position_ = 0;
};

}  // namespace zorvel::essais
