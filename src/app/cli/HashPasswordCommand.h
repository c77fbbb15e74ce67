#pragma once
// quillmark hash-password: makes the administrator password setting. It reads the password
// from standard input (without echo at a terminal; a plain line otherwise, so that it can
// be piped) and prints the Argon2id hash string that --admin-password-hash or
// QUILLMARK_ADMIN_PASSWORD_HASH takes.

namespace CLI {
class App;
}

namespace qm {

void addHashPasswordCommand(CLI::App& app);
// 0 when the setting was printed; 1 when no password could be read or hashed.
int runHashPassword();

}  // namespace qm
