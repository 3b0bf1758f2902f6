// A small file only its owner may read: a secret the monitor keeps across restarts.
#pragma once

#include <string>

namespace vantor::platform {

enum class PrivateFileRead {
  kRead,     // *text holds what it says
  kAbsent,   // no file of that name
  kRefused,  // *why says why: not a regular file, another user's, others may read it, or unreadable
};

// Reads at most maxBytes of the file when it is a regular file of this user that no one else may read
// or write (mode 0600 or stricter; on Windows its folder's access list decides).
PrivateFileRead ReadPrivateFile(const std::string& path, std::string* text, size_t maxBytes, std::string* why);

// Makes the file anew, mode 0600, holding text: never over a file or a link already there. False with
// *why saying why.
bool CreatePrivateFile(const std::string& path, const std::string& text, std::string* why);

}  // namespace vantor::platform
