// The reply memfd written again and again through a kept mapping: each body is
// whole, with its zero bytes after it, whatever the bodies before it were; the
// process it is lent to can neither cut it nor seal it against the writer.
// A call's memfd, as the window receives it from the web process: only a
// sealed one of the channel's size, every page of it written, is mapped.

#include <gtest/gtest.h>
#include <sys/mman.h>

#include <functional>
#include <string>
#include <vector>

#include "gtk/canal_mensajes.hpp"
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

namespace cm = armadel::canal_mensajes;

// A memfd made by hand, as a web process of its own could make one.
struct MemfdAMano {
  int fd = memfd_create("prueba", MFD_CLOEXEC | MFD_ALLOW_SEALING);
  ~MemfdAMano() { close(fd); }
  bool escribir(std::size_t desde, const std::string& datos) const {
    return pwrite(fd, datos.data(), datos.size(), static_cast<off_t>(desde)) == static_cast<ssize_t>(datos.size());
  }
  bool tam(std::size_t n) const { return ftruncate(fd, static_cast<off_t>(n)) == 0; }
  bool sellar(int sellos = armadel::memfd::SELLOS_FIJOS) const { return fcntl(fd, F_ADD_SEALS, sellos) == 0; }
};

TEST(MemfdDeLlamada, SoloSeMapeaUnoSelladoDelTamanoDelCanalSinHuecos) {
  constexpr std::size_t PAGINA = 4096;
  const std::string texto = cuerpo(3 * PAGINA + 17, 'a');
  struct Caso {
    const char* nombre;
    std::function<bool(const MemfdAMano&)> hacer;
    bool mapeado;
  };
  const std::vector<Caso> casos = {
      {"text, then its zero bytes, sealed",
       [&](const MemfdAMano& m) { return m.escribir(0, texto + std::string(cm::RELLENO_LLAMADA, '\0')) && m.sellar(); },
       true},
      {"not sealed", [&](const MemfdAMano& m) { return m.escribir(0, texto + std::string(64, '\0')); }, false},
      {"sealed against shrinking and growing but not writing",
       [&](const MemfdAMano& m) {
         return m.escribir(0, texto + std::string(64, '\0')) && m.sellar(F_SEAL_SHRINK | F_SEAL_GROW);
       },
       false},
      {"shorter than its zero bytes",
       [&](const MemfdAMano& m) { return m.escribir(0, std::string(cm::RELLENO_LLAMADA - 1, '\0')) && m.sellar(); },
       false},
      {"empty", [&](const MemfdAMano& m) { return m.sellar(); }, false},
      {"text, then its zero bytes left as a hole",
       [&](const MemfdAMano& m) { return m.escribir(0, texto) && m.tam(4 * PAGINA + 64) && m.sellar(); }, false},
      {"a hole between two written pages",
       [&](const MemfdAMano& m) { return m.escribir(0, texto) && m.escribir(9 * PAGINA, texto) && m.sellar(); }, false},
      {"a gibibyte of holes", [&](const MemfdAMano& m) { return m.tam(std::size_t{1} << 30) && m.sellar(); }, false},
      {"holes past the largest argument",
       [&](const MemfdAMano& m) {
         return m.escribir(0, texto) && m.tam(cm::ARGUMENTO_MAX + cm::RELLENO_LLAMADA + 1) && m.sellar();
       },
       false},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nombre);
    MemfdAMano m;
    ASSERT_GE(m.fd, 0);
    ASSERT_TRUE(c.hacer(m));
    auto mapa = cm::mapa_de_llamada(m.fd);
    EXPECT_EQ(mapa != nullptr, c.mapeado);
    if (mapa && c.mapeado) {
      EXPECT_EQ(std::string(mapa->datos(), mapa->tam()), texto + std::string(cm::RELLENO_LLAMADA, '\0'));
    }
  }
}

TEST(MemfdDeLlamada, ElQueHaceLaLlamadaNoDejaHuecosNiCuandoElTextoLlenaSusPaginas) {
  // The zero bytes after a text that ends on a page boundary begin a page of
  // their own: written, it is no hole, and the window maps the call.
  for (std::size_t n : {std::size_t{4096}, std::size_t{16} << 20, std::size_t{70000}}) {
    SCOPED_TRACE(n);
    const std::string texto = cuerpo(n, 'm');
    base::Descriptor fd = armadel::memfd::crear_con(texto, cm::RELLENO_LLAMADA, true);
    ASSERT_TRUE(fd);
    auto mapa = cm::mapa_de_llamada(fd.fd());
    fd = {};
    ASSERT_TRUE(mapa);
    EXPECT_EQ(std::string(mapa->datos(), mapa->tam()), texto + std::string(cm::RELLENO_LLAMADA, '\0'));
  }
}

TEST(MemfdDeLlamada, ElTopeDeTamanoIncluyeSuUltimoByte) {
  MemfdAMano m;
  ASSERT_TRUE(m.escribir(0, cuerpo(10000, 't')) && m.sellar());
  EXPECT_TRUE(armadel::memfd::Mapa::de_sellado(m.fd, 10000));
  EXPECT_FALSE(armadel::memfd::Mapa::de_sellado(m.fd, 9999));
}

}  // namespace
