// The one way packet bytes are read: every field read checks the bytes are there first.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vantor {

// A bounded view of captured bytes. A read past the end returns false and leaves the output alone.
struct ByteReader {
  const uint8_t* data = nullptr;
  size_t size = 0;

  bool Has(size_t offset, size_t count) const { return offset <= size && count <= size - offset; }
  bool u8(size_t offset, uint8_t* out) const {
    if (!Has(offset, 1)) return false;
    *out = data[offset];
    return true;
  }
  bool be16(size_t offset, uint16_t* out) const {
    if (!Has(offset, 2)) return false;
    *out = static_cast<uint16_t>(data[offset] << 8 | data[offset + 1]);
    return true;
  }
  bool le16(size_t offset, uint16_t* out) const {
    if (!Has(offset, 2)) return false;
    *out = static_cast<uint16_t>(data[offset + 1] << 8 | data[offset]);
    return true;
  }
  bool be24(size_t offset, uint32_t* out) const {
    if (!Has(offset, 3)) return false;
    *out = static_cast<uint32_t>(data[offset]) << 16 | static_cast<uint32_t>(data[offset + 1]) << 8 |
           data[offset + 2];
    return true;
  }
  bool le32(size_t offset, uint32_t* out) const {
    if (!Has(offset, 4)) return false;
    *out = static_cast<uint32_t>(data[offset + 3]) << 24 | static_cast<uint32_t>(data[offset + 2]) << 16 |
           static_cast<uint32_t>(data[offset + 1]) << 8 | data[offset];
    return true;
  }
  bool be32(size_t offset, uint32_t* out) const {
    if (!Has(offset, 4)) return false;
    *out = static_cast<uint32_t>(data[offset]) << 24 | static_cast<uint32_t>(data[offset + 1]) << 16 |
           static_cast<uint32_t>(data[offset + 2]) << 8 | data[offset + 3];
    return true;
  }
};

}  // namespace vantor
