/*
 * Tests pedir_bloque and soltar_bloque, which hand out zeroed, writable memory and align blocks of
 * at least BLOQUE_GRANDE to 2 MiB, and AlocadorGrande, which lets standard containers allocate
 * through them. mapeada uses mincore to tell whether an address is still mapped once a block is
 * given back.
 */
#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <string>
#include <vector>

#include "base/memoria.hpp"

namespace {

constexpr size_t MIB = size_t{1} << 20;

bool mapeada(const void* p) {
  unsigned char v;
  const auto pagina = reinterpret_cast<uintptr_t>(p) & ~uintptr_t{4095};
  // The address is first rounded down to the start of its 4096-byte page; mincore fails with
  // ENOMEM only for unmapped memory, so any other result counts as mapped.
  return ::mincore(reinterpret_cast<void*>(pagina), 1, &v) == 0 || errno != ENOMEM;
}

TEST(PedirBloque, CeroEscribibleEnteroYAlineadoSiEsGrande) {
  const size_t tamanos[] = {0, 1, 4095, base::BLOQUE_GRANDE - 1, base::BLOQUE_GRANDE, 2 * MIB, 3 * MIB + 5};
  for (size_t n : tamanos) {
    auto* p = static_cast<unsigned char*>(base::pedir_bloque(n));
    ASSERT_NE(p, nullptr) << n;
    size_t no_cero = 0;
    for (size_t i = 0; i < n; ++i) no_cero += p[i] != 0;
    EXPECT_EQ(no_cero, 0u) << n;
    // One byte in each 4096-byte page and the last byte are written, so a block that is too short
    // or not writable faults.
    for (size_t i = 0; i < n; i += 4096) p[i] = 1;
    if (n > 0) p[n - 1] = 1;
    if (n >= base::BLOQUE_GRANDE) {
      EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % (2 * MIB), 0u) << n;
    }
    base::soltar_bloque(p, n);
  }
}

TEST(PedirBloque, UnBloqueGrandeSeDevuelveEntero) {
  // Whole huge pages are mapped: giving the block back unmaps all of them,
  // up to the last byte of its last page.
  for (size_t n : {base::BLOQUE_GRANDE, 2 * MIB, 5 * MIB + 1}) {
    auto* p = static_cast<unsigned char*>(base::pedir_bloque(n));
    // Rounds n up to a whole number of 2 MiB pages: 5 MiB + 1 gives 6 MiB, and the last byte of
    // that is checked too.
    const size_t redondeado = (n + 2 * MIB - 1) / (2 * MIB) * (2 * MIB);
    ASSERT_TRUE(mapeada(p) && mapeada(p + redondeado - 1)) << n;
    base::soltar_bloque(p, n);
    EXPECT_FALSE(mapeada(p)) << n;
    EXPECT_FALSE(mapeada(p + redondeado - 1)) << n;
  }
}

TEST(AlocadorGrande, LosContenedoresCrecenDeLaPilaALosBloquesGrandesSinPerderNada) {
  std::vector<uint64_t, base::AlocadorGrande<uint64_t>> v;
  std::basic_string<char, std::char_traits<char>, base::AlocadorGrande<char>> s;
  // 600000 elements make the containers reallocate many times; the assertion below shows the
  // vector's buffer reached BLOQUE_GRANDE.
  for (uint64_t i = 0; i < 600000; ++i) {
    v.push_back(i * 7);
    s.append(1, static_cast<char>('a' + i % 26));
  }
  ASSERT_GE(v.capacity() * sizeof(uint64_t), base::BLOQUE_GRANDE);
  size_t malos = 0;
  for (uint64_t i = 0; i < v.size(); ++i) malos += v[i] != i * 7 || s[i] != static_cast<char>('a' + i % 26);
  EXPECT_EQ(malos, 0u);
  // Shrinking moves the contents into a smaller block, and the values kept must survive the move.
  v.shrink_to_fit();
  s.resize(10);
  s.shrink_to_fit();
  EXPECT_EQ(s, "abcdefghij");
  EXPECT_EQ(v.back(), 599999u * 7);
}

}  // namespace
