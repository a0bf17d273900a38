#pragma once
// Large bytes shared by many replies (the page's own files, the copy of the generation of the owner's
// data read the most), held in a memory file, so that a reply sends them with sendfile: the kernel
// takes the file's pages as they are instead of copying every byte out of this process for every
// device, which once left one thread copying gigabytes a second into sockets.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace zorvel {

/// A sealed memory file holding a copy of some shared bytes; never written after it is made, so the
/// pages a socket still holds keep what was sent.
class CorpsFichier {
public:
    CorpsFichier(int fd, std::size_t taille) : fd_(fd), taille_(taille) {}
    ~CorpsFichier();
    CorpsFichier(const CorpsFichier&) = delete;
    CorpsFichier& operator=(const CorpsFichier&) = delete;

    int fd() const { return fd_; }
    std::size_t taille() const { return taille_; }

private:
    int fd_;
    std::size_t taille_;
};

/// Bytes from this size on are worth a memory file; below it one copy costs less than the file.
inline constexpr std::size_t TAILLE_MIN_CORPS_FICHIER = 256 * 1024;

/// A memory file written piece by piece, for bytes that need not exist anywhere else first (the
/// snapshot's data: held once, in the file, rather than in this process's heap as well).
class EcritureCorpsFichier {
public:
    EcritureCorpsFichier();
    ~EcritureCorpsFichier();
    EcritureCorpsFichier(const EcritureCorpsFichier&) = delete;
    EcritureCorpsFichier& operator=(const EcritureCorpsFichier&) = delete;

    /// False once the system refused the file or a write: the caller keeps its bytes in memory.
    bool valide() const { return fd_ >= 0; }
    void ajouter(std::string_view octets);
    /// The sealed file of everything added, or nothing when a write failed.
    std::shared_ptr<const CorpsFichier> sceller();

private:
    void vider();
    int fd_ = -1;
    std::size_t taille_ = 0;
    std::string tampon_;
};

/// The memory file of `octets`: made once for these very bytes (the first caller writes it, the
/// others wait for it) and kept while the bytes live. Nothing when the bytes are smaller than
/// TAILLE_MIN_CORPS_FICHIER or the system refuses the file: the reply then copies them.
std::shared_ptr<const CorpsFichier> corps_fichier_de(const std::shared_ptr<const std::string>& octets);

}  // namespace zorvel
