// The token a device from elsewhere must show to read the live page: 128 random bits, new for each start
// or kept in a private file across restarts.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vantor {

class AccessToken {
 public:
  // A new random token; nothing when the system's random source cannot be read.
  static std::optional<AccessToken> Fresh();
  // The token kept in path (--serve-token-file): read when the file is there (a regular file of this
  // user, mode 0600, holding 32 hexadecimal digits), else made and kept there. Nothing, with *why.
  static std::optional<AccessToken> Kept(const std::string& path, std::string* why);

  // 32 lowercase hexadecimal digits.
  const std::string& Text() const { return text_; }

  // Whether shown is the token. The time it takes does not depend on where the two differ, so a client
  // cannot find the token a digit at a time.
  bool Matches(std::string_view shown) const;

 private:
  explicit AccessToken(std::string text) : text_(std::move(text)) {}
  std::string text_;
};

}  // namespace vantor
