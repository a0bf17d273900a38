#pragma once
// A file descriptor closed on every path out of its scope.

#include <unistd.h>

namespace zorvel::plateforme {

class Descripteur {
public:
    explicit Descripteur(int fd) : fd_(fd) {}
    ~Descripteur() {
        if (fd_ >= 0) ::close(fd_);
    }
    Descripteur(const Descripteur&) = delete;
    Descripteur& operator=(const Descripteur&) = delete;
    int get() const { return fd_; }
    bool valide() const { return fd_ >= 0; }

private:
    int fd_;
};

}  // namespace zorvel::plateforme
