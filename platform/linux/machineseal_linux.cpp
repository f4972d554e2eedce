#include "platform/machineseal.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/files.h"
#include "platform/inifile.h"
#include "platform/machine.h"

namespace platform {

namespace {

static_assert(crypto_box_SEALBYTES == kMachineSealOverhead, "sealed box overhead");

// A key held in memory that libsodium wipes when it goes.
struct Key {
  unsigned char bytes[crypto_box_SECRETKEYBYTES];
  Key() { sodium_memzero(bytes, sizeof bytes); }
  ~Key() { sodium_memzero(bytes, sizeof bytes); }
};

bool readKey(const std::string& path, unsigned char* out, size_t length) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return false;
  struct stat st {};
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size == static_cast<off_t>(length) &&
            ::read(fd, out, length) == static_cast<ssize_t>(length);
  ::close(fd);
  return ok;
}

bool writeKey(const std::string& path, const unsigned char* key, size_t length, mode_t mode) {
  std::string content(reinterpret_cast<const char*>(key), length);
  bool ok = replaceFile(path, content, mode);
  sodium_memzero(&content[0], content.size());
  return ok;
}

}  // namespace

std::string machineSealPublicKeyPath() { return machinePath("seal.pub"); }
std::string machineSealPrivateKeyPath() { return machinePath("secrets/seal.key"); }

bool createMachineSealKeys(std::string* error) {
  auto failed = [&](const std::string& what) {
    if (error) *error = what;
    return false;
  };
  if (sodium_init() < 0) return failed("libsodium cannot start");
  if (!makeFolderWithMode(machinePath("secrets"), kModePrivateFolder, error)) return false;
  const std::string priv = machineSealPrivateKeyPath(), pub = machineSealPublicKeyPath();
  return withFileLock(priv, [&] {
    Key secret;
    unsigned char publicKey[crypto_box_PUBLICKEYBYTES];
    struct stat st {};
    if (::lstat(priv.c_str(), &st) == 0) {
      if (!readKey(priv, secret.bytes, sizeof secret.bytes)) return failed("cannot read the key " + priv);
      if (crypto_scalarmult_base(publicKey, secret.bytes) != 0) return failed(priv + " holds no usable key");
    } else if (errno != ENOENT) {
      return failed("cannot reach " + priv + ": " + std::strerror(errno));
    } else {
      if (crypto_box_keypair(publicKey, secret.bytes) != 0) return failed("cannot make a key pair");
      if (!writeKey(priv, secret.bytes, sizeof secret.bytes, kModePrivateFile))
        return failed("cannot write " + priv + ": " + std::strerror(errno));
    }
    unsigned char present[crypto_box_PUBLICKEYBYTES];
    if (readKey(pub, present, sizeof present) && sodium_memcmp(present, publicKey, sizeof present) == 0) return true;
    if (!writeKey(pub, publicKey, sizeof publicKey, kModePublicFile))
      return failed("cannot write " + pub + ": " + std::strerror(errno));
    return true;
  });
}

bool sealToMachine(const std::string& plain, std::string* sealed, std::string* error) {
  if (sodium_init() < 0) {
    if (error) *error = "libsodium cannot start";
    return false;
  }
  unsigned char publicKey[crypto_box_PUBLICKEYBYTES];
  if (!readKey(machineSealPublicKeyPath(), publicKey, sizeof publicKey)) {
    // A machine set up before sealing existed: whoever may make the pair makes it now.
    std::string why;
    if (!createMachineSealKeys(&why) || !readKey(machineSealPublicKeyPath(), publicKey, sizeof publicKey)) {
      if (error) *error = "the machine has no sealing key (" + machineSealPublicKeyPath() + "): " + why;
      return false;
    }
  }
  sealed->assign(plain.size() + crypto_box_SEALBYTES, '\0');
  if (crypto_box_seal(reinterpret_cast<unsigned char*>(&(*sealed)[0]),
                      reinterpret_cast<const unsigned char*>(plain.data()), plain.size(), publicKey) != 0) {
    sealed->clear();
    if (error) *error = "sealing failed";
    return false;
  }
  return true;
}

bool openSealedToMachine(const std::string& sealed, std::string* plain) {
  if (sodium_init() < 0 || sealed.size() < crypto_box_SEALBYTES) return false;
  Key secret;
  unsigned char publicKey[crypto_box_PUBLICKEYBYTES];
  if (!readKey(machineSealPrivateKeyPath(), secret.bytes, sizeof secret.bytes) ||
      crypto_scalarmult_base(publicKey, secret.bytes) != 0)
    return false;
  std::string out(sealed.size() - crypto_box_SEALBYTES, '\0');
  if (crypto_box_seal_open(reinterpret_cast<unsigned char*>(&out[0]),
                           reinterpret_cast<const unsigned char*>(sealed.data()), sealed.size(), publicKey,
                           secret.bytes) != 0) {
    sodium_memzero(&out[0], out.size());
    return false;
  }
  *plain = std::move(out);
  return true;
}

}  // namespace platform
