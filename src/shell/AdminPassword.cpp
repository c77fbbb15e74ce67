/*
 * Makes and checks Argon2id hash strings with libsodium, starting the library on first need.
 * Matching goes through adminPasswordHashProblem() first, so an unusable setting is refused before
 * any hashing is done.
 */
#include "shell/AdminPassword.h"

#include <sodium.h>

#include <cstring>

namespace qm {

namespace {

bool sodiumReady() {
  // The static initialiser runs sodium_init() once, and its result is kept, failure included. A
  // return of 1 means the library was already initialised, which also counts as ready.
  static const bool ready = sodium_init() >= 0;
  return ready;
}

}  // namespace

std::optional<std::string> makeAdminPasswordHash(std::string_view password) {
  if (!sodiumReady()) return std::nullopt;
  char out[crypto_pwhash_STRBYTES];
  if (crypto_pwhash_str_alg(out, password.data(), password.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                            crypto_pwhash_MEMLIMIT_INTERACTIVE, crypto_pwhash_ALG_ARGON2ID13) != 0)
    return std::nullopt;
  return std::string(out);
}

std::string adminPasswordHashProblem(const std::string& hash) {
  if (hash.empty()) return "no administrator password hash is set";
  if (!sodiumReady()) return "the password hashing library could not be started";
  if (hash.rfind(crypto_pwhash_argon2id_STRPREFIX, 0) != 0) return "the administrator password setting is not an Argon2id hash string";
  // crypto_pwhash_STRBYTES counts the terminating zero, so the longest accepted string is one
  // character shorter.
  if (hash.size() >= crypto_pwhash_STRBYTES) return "the administrator password setting is too long for a hash string";
  return {};
}

bool adminPasswordMatches(const std::string& hash, std::string_view typed) {
  if (!adminPasswordHashProblem(hash).empty()) return false;
  return crypto_pwhash_str_verify(hash.c_str(), typed.data(), typed.size()) == 0;
}

void wipePassword(std::string& typed) { sodium_memzero(typed.data(), typed.size()); }

}  // namespace qm
