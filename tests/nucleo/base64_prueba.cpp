/*
 * Checks the base64 encoder three ways: against the RFC 4648 vectors, and against a bit-by-bit
 * reference on random data of every length from 0 to 199 and on all 256 byte values. It also
 * checks that the appending form leaves the text already in the string untouched.
 */
#include <gtest/gtest.h>

#include <random>

#include "nucleo/base64.hpp"

namespace {

// Views the bytes of the string without copying them, so the span is valid only while `s`'s
// storage lives.
std::span<const uint8_t> b(std::string_view s) { return {reinterpret_cast<const uint8_t*>(s.data()), s.size()}; }

TEST(Base64, VectoresDeLaRfc4648) {
  const std::pair<std::string, std::string> casos[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
  };
  for (const auto& [entrada, salida] : casos) EXPECT_EQ(nucleo::codificar_base64(b(entrada)), salida);
}

// Bit-by-bit encoder: the plain definition of the alphabet and padding.
std::string por_bits(const std::vector<uint8_t>& d) {
  const char* A = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string s;
  uint32_t acc = 0;
  int bits = 0;
  for (uint8_t x : d) {
    acc = (acc << 8) | x;
    bits += 8;
    while (bits >= 6) s += A[(acc >> (bits -= 6)) & 63];
  }
  // Leftover bits are padded with zeros on the right to make 6. For "f" (0x66), 011001 gives 'Z';
  // the leftover 10 becomes 100000, which is 'g'; padding then gives "Zg==".
  if (bits) s += A[(acc << (6 - bits)) & 63];
  while (s.size() % 4) s += '=';
  return s;
}

TEST(Base64, TodosLosLargosYBytesComoLaDefinicion) {
  // The fixed seed means every run tests the same data.
  std::mt19937 g(7);
  for (size_t n = 0; n < 200; ++n) {
    std::vector<uint8_t> d(n);
    for (auto& x : d) x = static_cast<uint8_t>(g());
    EXPECT_EQ(nucleo::codificar_base64(d), por_bits(d)) << n;
  }
  std::vector<uint8_t> todos(256);
  for (int i = 0; i < 256; ++i) todos[i] = static_cast<uint8_t>(i);
  EXPECT_EQ(nucleo::codificar_base64(todos), por_bits(todos));
}

TEST(Base64, AnadeSinTocarLoPrevio) {
  std::string s = "x:";
  nucleo::anadir_base64(s, b("foobar"));
  EXPECT_EQ(s, "x:Zm9vYmFy");
}

}  // namespace
