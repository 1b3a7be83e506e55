#pragma once

#include <array>
#include <cstddef>

// Decoder tables of the WHATWG Encoding Standard, generated at build time from its index data
// (tools/gen_whatwg_tables). An entry is the code point of a pointer, 0 where the index has none:
// no pointer of these indexes maps to U+0000 and every code point they hold is in the BMP.
namespace teroa::text::whatwg_tables {

inline constexpr std::size_t single_byte_size = 128;  // pointers 0..127, for bytes 0x80..0xFF
inline constexpr std::size_t euc_kr_size = 23940;     // (0xFE - 0x81 + 1) * 190

using SingleByteTable = std::array<char16_t, single_byte_size>;

extern const SingleByteTable windows_874;
extern const SingleByteTable windows_1250;
extern const SingleByteTable windows_1251;
extern const SingleByteTable windows_1252;
extern const SingleByteTable windows_1253;
extern const SingleByteTable windows_1254;
extern const SingleByteTable windows_1255;
extern const SingleByteTable windows_1256;
extern const SingleByteTable windows_1257;
extern const SingleByteTable windows_1258;
extern const std::array<char16_t, euc_kr_size> euc_kr;

}  // namespace teroa::text::whatwg_tables
