// The granted-path set: canonical forms, membership by components, the 512
// rule, the unusable lock and the drop handler.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "armadel/headless.hpp"
#include "autorizadas.hpp"
#include "estado_de_prueba.hpp"

namespace fs = std::filesystem;

namespace {

using zurvo::Autorizadas;

// Each test gets a fresh directory under the system temp path, stored in canonical form so that
// paths built from dir_ equal the canonical paths the set returns; it is removed with its contents
// afterwards.
class Carpeta : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string plantilla = (fs::temp_directory_path() / "autorizadas-XXXXXX").string();
    ASSERT_NE(mkdtemp(plantilla.data()), nullptr);
    dir_ = fs::canonical(plantilla);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Writes a small CSV so the path resolves; ruta only builds a path and creates nothing.
  std::string archivo(const std::string& nombre) {
    fs::path p = dir_ / nombre;
    std::ofstream(p) << "a,b\n1,2\n";
    return p.string();
  }
  std::string ruta(const std::string& nombre) const { return (dir_ / nombre).string(); }

  fs::path dir_;
};

// Repeated and trailing separators and "." components are dropped, but ".." is kept as written, so
// "/a/../b" is not shortened. A leading "./" stays, while an inner one goes, so "./a" stays and
// "a/./b" becomes "a/b". The empty string stays empty and "/" stays "/".
TEST(PorComponentes, SeparadoresYPuntosNoCuentan) {
  struct Caso {
    const char* ruta;
    const char* forma;
  };
  const Caso casos[] = {
      {"/a/b", "/a/b"},     {"/a//b", "/a/b"},      {"/a/b/", "/a/b"}, {"//a///b//", "/a/b"},
      {"/a/./b/.", "/a/b"}, {"/a/../b", "/a/../b"}, {"/", "/"},        {"a/b/", "a/b"},
      {"./a", "./a"},       {"a/./b", "a/b"},       {".", "."},        {"", ""},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.ruta);
    EXPECT_EQ(zurvo::por_componentes(c.ruta), c.forma);
  }
}

TEST_F(Carpeta, UnConjuntoNuevoLoRechazaTodo) {
  Autorizadas a;
  EXPECT_FALSE(a.esta_autorizada(archivo("datos.csv")));
  EXPECT_FALSE(a.esta_autorizada(ruta("no-existe.csv")));
  EXPECT_FALSE(a.esta_autorizada(""));
  EXPECT_FALSE(a.esta_autorizada("/"));
}

// Five spellings of one file all pass and each returns f. Granting again under another spelling
// leaves tam at 1, so spellings of one resolving path share a single entry.
TEST_F(Carpeta, CualquierFormaDeLaMismaRutaPasaYDevuelveLaCanonica) {
  const std::string f = archivo("datos.csv");
  fs::create_directory(dir_ / "sub");
  Autorizadas a;
  a.autorizar(f);
  for (const std::string& pedida : {f, ruta("./datos.csv"), ruta("sub/../datos.csv"), dir_.string() + "//datos.csv",
                                    (dir_ / "sub" / ".." / "." / "datos.csv").string()}) {
    SCOPED_TRACE(pedida);
    auto r = a.esta_autorizada(pedida);
    ASSERT_TRUE(r);
    EXPECT_EQ(*r, f);
  }
  a.autorizar(ruta("sub/../datos.csv"));
  EXPECT_EQ(a.tam(), 1u);
}

// Whichever of link or target is granted, both names pass and the answer is the target's path.
TEST_F(Carpeta, EnlacesSimbolicosEnLosDosSentidos) {
  const std::string destino = archivo("destino.csv");
  fs::create_symlink(destino, dir_ / "enlace.csv");
  const std::string enlace = ruta("enlace.csv");
  {
    Autorizadas a;
    a.autorizar(enlace);
    EXPECT_EQ(a.esta_autorizada(destino), destino);
    EXPECT_EQ(a.esta_autorizada(enlace), destino);
  }
  {
    Autorizadas a;
    a.autorizar(destino);
    EXPECT_EQ(a.esta_autorizada(enlace), destino);
  }
}

// A granted directory matches only itself, trailing slash included; a file inside it does not
// pass, so no prefix matching takes place.
TEST_F(Carpeta, UnaCarpetaAutorizadaNoAutorizaLoQueContiene) {
  fs::create_directory(dir_ / "proyecto");
  const std::string dentro = archivo("proyecto/datos.csv");
  Autorizadas a;
  a.autorizar(ruta("proyecto"));
  EXPECT_EQ(a.esta_autorizada(ruta("proyecto/")), ruta("proyecto"));
  EXPECT_FALSE(a.esta_autorizada(dentro));
}

TEST_F(Carpeta, RutasQueNoResuelven) {
  Autorizadas a;
  a.autorizar(archivo("otro.csv"));
  EXPECT_FALSE(a.esta_autorizada(ruta("nunca.csv")));

  // Granted while it did not resolve: checked by components, answered as asked.
  const std::string falta = ruta("todavia-no.csv");
  a.autorizar(falta);
  EXPECT_EQ(a.esta_autorizada(falta), falta);
  const std::string otra_forma = dir_.string() + "//todavia-no.csv/";
  EXPECT_EQ(a.esta_autorizada(otra_forma), otra_forma);
}

TEST_F(Carpeta, ArchivoQueDesaparecioTrasAutorizarse) {
  const std::string directo = archivo("directo.csv");
  const std::string destino = archivo("destino.csv");
  fs::create_symlink(destino, dir_ / "enlace.csv");
  Autorizadas a;
  a.autorizar(directo);
  a.autorizar(ruta("enlace.csv"));
  fs::remove(directo);
  fs::remove(destino);
  // The same text still matches; the link no longer leads to what was granted.
  EXPECT_EQ(a.esta_autorizada(directo), directo);
  EXPECT_FALSE(a.esta_autorizada(ruta("enlace.csv")));
}

// The text is 16 bytes: "/tmp" (4), a NUL (1) and "/etc/passwd" (11). It is refused, so the full
// length is compared, not the text up to the NUL.
TEST(Autorizadas, UnNulNoAcortaLaRuta) {
  Autorizadas a;
  a.autorizar("/tmp");
  EXPECT_TRUE(a.esta_autorizada("/tmp"));
  EXPECT_FALSE(a.esta_autorizada(std::string("/tmp\0/etc/passwd", 16)));
}

// Paths under a directory that does not exist, so each is kept as asked and differs only by its
// number.
std::string inexistente(int i) { return "/no/existe/zurvo/" + std::to_string(i) + ".csv"; }

// 512 grants fit; the 513th empties the set and then stores only the new path, so tam goes from
// 512 to 1.
TEST(Autorizadas, LaConcesion513VaciaElConjunto) {
  Autorizadas a;
  for (int i = 0; i < 512; ++i) a.autorizar(inexistente(i));
  EXPECT_EQ(a.tam(), 512u);
  EXPECT_TRUE(a.esta_autorizada(inexistente(0)));
  EXPECT_TRUE(a.esta_autorizada(inexistente(511)));

  a.autorizar(inexistente(512));
  EXPECT_EQ(a.tam(), 1u);
  EXPECT_TRUE(a.esta_autorizada(inexistente(512)));
  for (int i : {0, 1, 300, 511}) EXPECT_FALSE(a.esta_autorizada(inexistente(i))) << i;
}

// At 512, even a grant already present empties the set, so being full is what triggers the
// emptying, not the path being new.
TEST(Autorizadas, Con512LaRutaYaPresenteTambienVacia) {
  Autorizadas a;
  for (int i = 0; i < 512; ++i) a.autorizar(inexistente(i));
  a.autorizar(inexistente(7));
  EXPECT_EQ(a.tam(), 1u);
  EXPECT_TRUE(a.esta_autorizada(inexistente(7)));
  EXPECT_FALSE(a.esta_autorizada(inexistente(8)));
}

// Below the limit, a repeat neither grows nor empties the set; the next new path brings it to
// exactly 512 without emptying.
TEST(Autorizadas, Con511UnaRepetidaNoVacia) {
  Autorizadas a;
  for (int i = 0; i < 511; ++i) a.autorizar(inexistente(i));
  a.autorizar(inexistente(3));
  EXPECT_EQ(a.tam(), 511u);
  a.autorizar(inexistente(511));
  EXPECT_EQ(a.tam(), 512u);
}

// Once the lock is made unusable, a path granted before no longer passes and a new grant is not
// stored: tam stays at 1.
TEST(Autorizadas, ConElCerrojoInutilizableNadaPasaNiSeGuarda) {
  Autorizadas a;
  a.autorizar("/tmp");
  zurvo::EstadoDePrueba::inutilizar(a);
  EXPECT_FALSE(a.esta_autorizada("/tmp"));
  a.autorizar("/");
  EXPECT_FALSE(a.esta_autorizada("/"));
  EXPECT_EQ(a.tam(), 1u);
}

TEST_F(Carpeta, SoltarAutorizaCadaRutaDespuesDeAvisarALaPagina) {
  const std::vector<std::string> rutas = {archivo("uno.csv"), archivo("dos.csv"), archivo("tres.csv")};
  auto autorizadas = std::make_shared<Autorizadas>();
  std::vector<bool> concedidas_al_avisar;
  std::vector<std::string> lineas;
  // Records each line sent and, at that instant, whether each path is already granted; all false
  // shows the grants come after the notice.
  armadel::AplicacionHeadless app([&](const std::string& l) {
    lineas.push_back(l);
    for (const auto& r : rutas) concedidas_al_avisar.push_back(autorizadas->esta_autorizada(r).has_value());
  });
  app.gestionar(autorizadas);
  app.al_evento_ventana(zurvo::autorizar_soltados);

  using T = armadel::EventoVentana::Tipo;
  for (T tipo : {T::arrastre_entra, T::arrastre_sobre, T::arrastre_sale, T::otro}) {
    armadel::EventoVentana e;
    e.tipo = tipo;
    e.rutas = rutas;
    app.entregar_evento_ventana("main", e);
  }
  EXPECT_EQ(autorizadas->tam(), 0u);

  armadel::EventoVentana soltar;
  soltar.tipo = T::soltar;
  soltar.rutas = rutas;
  app.entregar_evento_ventana("main", soltar);
  ASSERT_EQ(lineas.size(), 1u);
  EXPECT_NE(lineas[0].find("\"armadel://drag-drop\""), std::string::npos);
  EXPECT_EQ(concedidas_al_avisar, std::vector<bool>(3, false));
  for (const auto& r : rutas) EXPECT_EQ(autorizadas->esta_autorizada(r), r);
  EXPECT_EQ(autorizadas->tam(), 3u);
}

}  // namespace
