#pragma once
// The administrator password setting: an Argon2id hash string, with its salt and its cost
// inside it, so that the setting never holds the password.

#include <optional>
#include <string>
#include <string_view>

namespace qm {

// The setting's value for password, made at no less than the interactive cost; nothing when
// the hash cannot be made (out of memory).
std::optional<std::string> makeAdminPasswordHash(std::string_view password);

// Whether typed is the password of hash. An empty hash, or one that is not an Argon2id
// hash string, matches nothing.
bool adminPasswordMatches(const std::string& hash, std::string_view typed);

// Why hash can never match, or an empty text when it is a usable setting.
std::string adminPasswordHashProblem(const std::string& hash);

// Overwrites the characters of a typed password with zeros where they are kept, in a way
// the compiler may not leave out. The length stays.
void wipePassword(std::string& typed);

}  // namespace qm
