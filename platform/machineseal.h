// Sealing a secret to the machine. Any account seals with the machine's public key; only the
// system opens what was sealed, with the private key kept beside the CredProtect key. A sealed box
// of libsodium (X25519 and XSalsa20-Poly1305, a fresh key pair per box), so two seals of one text
// differ and a box that was changed does not open.
//
//   <machine>/seal.pub          the public key, 32 bytes: every account reads it, the administrator writes it
//   <machine>/secrets/seal.key  the private key, 32 bytes: the system's alone (folder 0700, file 0600)
#pragma once

#include <string>

namespace platform {

constexpr size_t kMachineSealOverhead = 48;  // bytes a sealed box adds to its content

std::string machineSealPublicKeyPath();
std::string machineSealPrivateKeyPath();

// Makes the key pair when it is missing (an installer's step; it needs the administrator's
// rights), and the public key again from the private one when it is missing or does not match.
// True when a matching pair is in place.
bool createMachineSealKeys(std::string* error = nullptr);

// Seals plain with the machine's public key. When the machine has no key pair yet and this
// process may make one, it is made first. False with *error when there is no public key.
bool sealToMachine(const std::string& plain, std::string* sealed, std::string* error = nullptr);

// Opens a box sealed to this machine. False when this process cannot read the private key or the
// box was not sealed to this machine's key or was changed.
bool openSealedToMachine(const std::string& sealed, std::string* plain);

}  // namespace platform
