// An address of either family as its bytes: what the capture saw, compared without text. The text is
// made where an address is shown, looked up or tested against this machine's own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace vantor {

// Room for the longest address text either family gives, terminator included.
inline constexpr size_t kAddressTextSize = 46;

// The monitor tells the families apart in its texts by their length, as it always has: a dotted IPv4 text
// has at most 15 characters. A text longer than 17 is shown in brackets before its port and looked up
// with the IPv6 tool; a short IPv6 text (fe80::1) goes the IPv4 way.
inline constexpr size_t kLongestUnbracketedText = 17;
inline bool IsLongAddressText(const char* text) {
  return strnlen(text, kLongestUnbracketedText + 1) > kLongestUnbracketedText;
}
// Pairing and relayed messages from a sender whose text is longer than this (only an IPv6 sender's can
// be) are left alone.
inline constexpr size_t kLongestMatchSenderText = 20;

// An address's text, held by value so that it can be made and passed on without a buffer to manage.
struct AddressText {
  AddressText() { text[0] = '\0'; }
  const char* c_str() const { return text; }
  char text[kAddressTextSize];  // written up to its terminator only: it is made for nearly every game message
  size_t length = 0;
};

class Address {
 public:
  enum class Family : uint8_t { kNone, kIPv4, kIPv6 };

  // No address: its text is empty.
  Address() = default;
  // From the 4 bytes of an IPv4 header's address field, or the 16 of an IPv6 one.
  static Address IPv4(const uint8_t* bytes) {
    Address address;
    address.family_ = Family::kIPv4;
    std::memcpy(address.bytes_, bytes, 4);
    return address;
  }
  static Address IPv6(const uint8_t* bytes) {
    Address address;
    address.family_ = Family::kIPv6;
    std::memcpy(address.bytes_, bytes, 16);
    return address;
  }
  // From a numeric text of either family; no address when the text is none.
  static Address FromText(const char* text);

  Family family() const { return family_; }
  bool IsNone() const { return family_ == Family::kNone; }
  bool IsIPv6() const { return family_ == Family::kIPv6; }
  // Its 4 or 16 bytes.
  const uint8_t* bytes() const { return bytes_; }

  // The C library's numeric text: dotted decimal, or lowercase IPv6 groups with the longest zero run as
  // "::" (see WriteAddressText); "" for no address.
  AddressText Text() const;

  // The family and its bytes: an IPv4 address compares its four only, as the capture has just written them.
  bool operator==(const Address& other) const {
    if (family_ != other.family_) return false;
    switch (family_) {
      case Family::kIPv4: return std::memcmp(bytes_, other.bytes_, 4) == 0;
      case Family::kIPv6: return std::memcmp(bytes_, other.bytes_, 16) == 0;
      case Family::kNone: break;
    }
    return true;
  }

 private:
  Family family_ = Family::kNone;
  // Only the family's bytes count (4 or 16, none without an address): the rest is never read, and left
  // as it is, since the capture makes two addresses for every datagram.
  uint8_t bytes_[16];
};

// Writes the text of address into out (kAddressTextSize bytes), without the name service, and returns
// its length: every address the monitor shows or tests comes through here.
size_t WriteAddressText(const Address& address, char* out);

// Whether a pairing or relayed message from sender is left alone: its text is longer than
// kLongestMatchSenderText.
bool HasLongMatchSenderText(const Address& sender);

}  // namespace vantor
