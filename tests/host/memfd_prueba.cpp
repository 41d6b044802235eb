// The reply memfd written again and again through a kept mapping: each body is
// whole, with its zero bytes after it, whatever the bodies before it were; the
// process it is lent to can neither cut it nor seal it against the writer.

#include <gtest/gtest.h>
#include <sys/mman.h>

#include <string>
#include <vector>

#include "gtk/memfd.hpp"

namespace {

using armadel::memfd::Reutilizable;

std::string contenido(int fd, std::size_t n) {
  std::string s(n, '\xff');
  EXPECT_TRUE(armadel::memfd::leer(fd, s.data(), n));
  return s;
}

std::string cuerpo(std::size_t n, char semilla) {
  std::string s(n, '\0');
  for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>(semilla + i % 23);
  return s;
}

TEST(MemfdReutilizable, CadaCuerpoQuedaEnteroConSusCerosDetras) {
  struct Escritura {
    std::size_t tam;
    std::size_t ceros;
  };
  // Larger, smaller, equal, empty and again larger: leftovers of a longer body
  // must never show inside the next one or its zero bytes.
  const std::vector<Escritura> escrituras = {
      {0, 0}, {100, 1}, {3 << 20, 1}, {7, 1}, {7, 0}, {0, 1}, {(3 << 20) + 4097, 64}, {65536, 1}, {(3 << 20) + 4097, 0},
  };
  auto m = Reutilizable::crear();
  ASSERT_TRUE(m);
  char semilla = 'a';
  for (const auto& e : escrituras) {
    SCOPED_TRACE(std::to_string(e.tam) + " bytes, " + std::to_string(e.ceros) + " ceros");
    const std::string datos = cuerpo(e.tam, semilla++);
    ASSERT_TRUE(m->escribir(datos, e.ceros));
    auto tam = armadel::memfd::tam(m->fd());
    ASSERT_TRUE(tam);
    ASSERT_GE(*tam, e.tam + e.ceros);
    EXPECT_EQ(contenido(m->fd(), e.tam + e.ceros), datos + std::string(e.ceros, '\0'));
  }
}

TEST(MemfdReutilizable, QuienLoRecibeVeLoEscritoYNoPuedeCortarloNiSellarlo) {
  auto m = Reutilizable::crear();
  ASSERT_TRUE(m);
  const std::string primero = cuerpo(1 << 20, 'k');
  ASSERT_TRUE(m->escribir(primero, 1));

  // The other side: its own mapping sees each new body in place.
  void* visto = mmap(nullptr, primero.size() + 1, PROT_READ, MAP_SHARED, m->fd(), 0);
  ASSERT_NE(visto, MAP_FAILED);
  EXPECT_EQ(std::string(static_cast<const char*>(visto), primero.size()), primero);
  const std::string segundo = cuerpo(1 << 20, 'q');
  ASSERT_TRUE(m->escribir(segundo, 1));
  EXPECT_EQ(std::string(static_cast<const char*>(visto), segundo.size()), segundo);
  munmap(visto, primero.size() + 1);

  // Cutting it under the writer's mapping, or sealing it against writes, is refused.
  EXPECT_NE(ftruncate(m->fd(), 10), 0);
  EXPECT_EQ(errno, EPERM);
  EXPECT_NE(fcntl(m->fd(), F_ADD_SEALS, F_SEAL_WRITE), 0);
  EXPECT_NE(fcntl(m->fd(), F_ADD_SEALS, F_SEAL_GROW), 0);

  // Growing it is harmless: the writer goes on, into the larger file too.
  ASSERT_EQ(ftruncate(m->fd(), 8 << 20), 0);
  const std::string grande = cuerpo(5 << 20, 'x');
  ASSERT_TRUE(m->escribir(grande, 1));
  EXPECT_EQ(contenido(m->fd(), grande.size() + 1), grande + std::string(1, '\0'));
  const std::string pequeno = cuerpo(10, 'z');
  ASSERT_TRUE(m->escribir(pequeno, 1));
  EXPECT_EQ(contenido(m->fd(), 11), pequeno + std::string(1, '\0'));
}

}  // namespace
