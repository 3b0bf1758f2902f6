// Makes, keeps and checks the live page's token.
#include "serve/access_token.h"

#include "platform/private_file.h"
#include "platform/random_bytes.h"

namespace vantor {
namespace {

constexpr size_t kTokenBytes = 16;
constexpr size_t kTokenDigits = 2 * kTokenBytes;

bool IsTokenText(std::string_view text) {
  return text.size() == kTokenDigits && text.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

}  // namespace

std::optional<AccessToken> AccessToken::Fresh() {
  unsigned char bytes[kTokenBytes];
  if (!platform::RandomBytes(bytes, sizeof bytes)) return std::nullopt;
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  for (const unsigned char byte : bytes) {
    text += kDigits[byte >> 4];
    text += kDigits[byte & 15];
  }
  return AccessToken(std::move(text));
}

std::optional<AccessToken> AccessToken::Kept(const std::string& path, std::string* why) {
  std::string text;
  switch (platform::ReadPrivateFile(path, &text, 256, why)) {
    case platform::PrivateFileRead::kRefused:
      return std::nullopt;
    case platform::PrivateFileRead::kRead:
      while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
      if (!IsTokenText(text)) {
        *why = "it does not hold a token (32 lowercase hexadecimal digits)";
        return std::nullopt;
      }
      return AccessToken(std::move(text));
    case platform::PrivateFileRead::kAbsent:
      break;
  }
  std::optional<AccessToken> fresh = Fresh();
  if (!fresh) {
    *why = "the system's random source cannot be read";
    return std::nullopt;
  }
  if (!platform::CreatePrivateFile(path, fresh->Text() + "\n", why)) return std::nullopt;
  return fresh;
}

bool AccessToken::Matches(std::string_view shown) const {
  // Every byte is compared whatever the ones before were; only the length, which is public, ends it early.
  if (shown.size() != text_.size()) return false;
  unsigned difference = 0;
  for (size_t i = 0; i < text_.size(); ++i)
    difference |= static_cast<unsigned char>(shown[i]) ^ static_cast<unsigned char>(text_[i]);
  return difference == 0;
}

}  // namespace vantor
