// Opening a granted file or folder and proving what was opened: links swapped in,
// links leaving a folder, FIFOs and devices, and reads bounded by their limit.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>

#include "archivo.hpp"
#include "armadel/fin.hpp"
#include "autorizadas.hpp"
#include "base/error_os.hpp"

namespace fs = std::filesystem;

namespace {

using zurvo::Archivo;
using zurvo::CarpetaAutorizada;

constexpr const char* NO_EXISTE = "No such file or directory (os error 2)";
constexpr const char* SIN_PERMISO = "Permission denied (os error 13)";

class Abrir : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string plantilla = (fs::temp_directory_path() / "archivo-autorizado-XXXXXX").string();
    ASSERT_NE(mkdtemp(plantilla.data()), nullptr);
    dir_ = fs::canonical(plantilla);
    fs::create_directories(dir_ / "proyecto" / "sub");
    fs::create_directories(dir_ / "fuera");
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string escribir(const std::string& nombre, const std::string& contenido) {
    fs::path p = dir_ / nombre;
    std::ofstream(p, std::ios::binary) << contenido;
    return p.string();
  }
  std::string leer(const std::string& nombre) {
    std::ifstream f(dir_ / nombre, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
  }
  std::string ruta(const std::string& nombre) const { return (dir_ / nombre).string(); }

  static std::string todo(const Archivo& a) {
    auto r = a.leer_hasta(1 << 20, 0);
    return r ? r.valor() : "<" + r.error() + ">";
  }

  CarpetaAutorizada proyecto() {
    auto dir = Archivo::abrir_carpeta(ruta("proyecto"));
    EXPECT_TRUE(dir.ok());
    auto c = CarpetaAutorizada::probar(std::move(dir).valor(), ruta("proyecto"));
    EXPECT_TRUE(c.has_value());
    return std::move(*c);
  }

  fs::path dir_;
};

TEST_F(Abrir, SoloElArchivoQueEstaEnLaRutaPasa) {
  struct Caso {
    const char* nombre;
    std::function<void()> preparar;
    std::string abierta;  // the path given (relative to the temp dir)
    std::string esperado;  // content read, or the failure text
  };
  const Caso casos[] = {
      {"un archivo normal", [] {}, "datos.csv", "propio"},
      {"separadores de mas", [] {}, "proyecto/..//datos.csv", zurvo::NO_AUTORIZADA},
      {"la ruta se volvio un enlace a otro archivo",
       [&] {
         fs::remove(ruta("datos.csv"));
         fs::create_symlink(ruta("secreto.txt"), ruta("datos.csv"));
       },
       "datos.csv", zurvo::NO_AUTORIZADA},
      {"una carpeta de la ruta se volvio un enlace",
       [&] {
         escribir("fuera/datos.csv", "ajeno");
         fs::rename(ruta("proyecto"), ruta("apartada"));
         fs::create_symlink(ruta("fuera"), ruta("proyecto"));
       },
       "proyecto/datos.csv", zurvo::NO_AUTORIZADA},
      {"el archivo se fue", [&] { fs::remove(ruta("datos.csv")); }, "datos.csv", NO_EXISTE},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nombre);
    escribir("datos.csv", "propio");
    escribir("proyecto/datos.csv", "propio");
    escribir("secreto.txt", "ajeno");
    c.preparar();
    auto a = zurvo::abrir_autorizada(ruta(c.abierta));
    EXPECT_EQ(a ? todo(a.valor()) : a.error(), c.esperado);
    fs::remove_all(dir_);
    SetUp();
  }
}

TEST_F(Abrir, LaMismaRutaConOtrosSeparadoresPasa) {
  escribir("datos.csv", "propio");
  auto a = zurvo::abrir_autorizada(dir_.string() + "//datos.csv");
  ASSERT_TRUE(a.ok()) << a.error();
  EXPECT_EQ(todo(a.valor()), "propio");
}

TEST_F(Abrir, UnaFifoSinEscritorNoBloqueaYQuedaEnModoBloqueante) {
  ASSERT_EQ(::mkfifo(ruta("tubo.csv").c_str(), 0600), 0);
  auto a = zurvo::abrir_autorizada(ruta("tubo.csv"));
  ASSERT_TRUE(a.ok()) << a.error();
  EXPECT_EQ(::fcntl(a.valor().fd(), F_GETFL) & O_NONBLOCK, 0);
  EXPECT_EQ(::fcntl(a.valor().fd(), F_GETFD) & FD_CLOEXEC, FD_CLOEXEC);
  EXPECT_EQ(todo(a.valor()), "");
}

TEST_F(Abrir, LaLecturaParaUnByteDespuesDelLimite) {
  struct Caso {
    std::string ruta;
    uint64_t limite, previsto;
    size_t leidos;
  };
  escribir("diez.bin", std::string(10, 'x'));
  const Caso casos[] = {
      {ruta("diez.bin"), 10, 10, 10},
      {ruta("diez.bin"), 9, 10, 10},
      {ruta("diez.bin"), 3, 0, 4},
      {"/dev/zero", 1000000, 0, 1000001},
      {"/dev/zero", 0, 0, 1},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.ruta + " " + std::to_string(c.limite));
    auto a = Archivo::abrir(c.ruta);
    ASSERT_TRUE(a.ok());
    auto r = a.valor().leer_hasta(c.limite, c.previsto);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r.valor().size(), c.leidos);
  }
}

TEST_F(Abrir, UnaCarpetaQueSeVolvioEnlaceNoSeTomaPorLaAutorizada) {
  fs::rename(ruta("proyecto"), ruta("apartada"));
  fs::create_symlink(ruta("fuera"), ruta("proyecto"));
  auto dir = Archivo::abrir_carpeta(ruta("proyecto"));
  ASSERT_TRUE(dir.ok());
  EXPECT_FALSE(CarpetaAutorizada::probar(std::move(dir).valor(), ruta("proyecto")).has_value());
}

TEST_F(Abrir, EnLaCarpetaSoloSeLeeLoQueQuedaDentro) {
  escribir("proyecto/datos.csv", "propio");
  escribir("proyecto/sub/otro.csv", "de la subcarpeta");
  escribir("secreto.txt", "ajeno");
  fs::create_symlink("datos.csv", ruta("proyecto/enlace.csv"));
  fs::create_symlink("sub/otro.csv", ruta("proyecto/abajo.csv"));
  fs::create_symlink("../secreto.txt", ruta("proyecto/relativo.csv"));
  fs::create_symlink(ruta("secreto.txt"), ruta("proyecto/absoluto.csv"));
  fs::create_symlink(ruta("fuera"), ruta("proyecto/sub/salida"));
  escribir("fuera/x.csv", "ajeno");
  fs::create_symlink("sub/salida/x.csv", ruta("proyecto/por_carpeta.csv"));
  fs::create_symlink("/dev/zero", ruta("proyecto/cero.csv"));
  fs::create_symlink(ruta("proyecto/datos.csv"), ruta("proyecto/absoluto_dentro.csv"));
  fs::create_symlink("../proyecto/datos.csv", ruta("proyecto/sale_y_vuelve.csv"));
  const std::pair<const char*, std::string> casos[] = {
      {"datos.csv", "propio"},          {"enlace.csv", "propio"},      {"abajo.csv", "de la subcarpeta"},
      {"absoluto_dentro.csv", "propio"}, {"sale_y_vuelve.csv", "propio"},
      {"relativo.csv", SIN_PERMISO},    {"absoluto.csv", SIN_PERMISO}, {"por_carpeta.csv", SIN_PERMISO},
      {"cero.csv", SIN_PERMISO},        {"falta.csv", NO_EXISTE},
  };
  CarpetaAutorizada c = proyecto();
  for (const auto& [nombre, esperado] : casos) {
    SCOPED_TRACE(nombre);
    auto a = c.abrir_para_leer(nombre);
    EXPECT_EQ(a ? todo(a.valor()) : a.error(), esperado);
  }
}

TEST_F(Abrir, EnLaCarpetaSoloSeEscribeDentro) {
  struct Caso {
    const char* nombre;
    std::optional<int> error;
    const char* dentro;  // the file (relative to the temp dir) that must hold the new content, if any
  };
  escribir("proyecto/datos.csv", "viejo contenido largo");
  escribir("proyecto/sub/otro.csv", "viejo");
  escribir("victima.txt", "intacta");
  fs::create_symlink("datos.csv", ruta("proyecto/enlace.csv"));
  fs::create_symlink("sub/otro.csv", ruta("proyecto/abajo.csv"));
  fs::create_symlink("../victima.txt", ruta("proyecto/afuera.csv"));
  fs::create_symlink(ruta("nueva.txt"), ruta("proyecto/colgante.csv"));
  fs::create_symlink("nada.csv", ruta("proyecto/colgante_dentro.csv"));
  fs::create_directory(ruta("proyecto/carpeta.csv"));
  fs::create_symlink(ruta("proyecto/sub/otro.csv"), ruta("proyecto/absoluto_dentro.csv"));
  fs::create_symlink(ruta("victima.txt"), ruta("proyecto/absoluto_fuera.csv"));
  const Caso casos[] = {
      {"absoluto_dentro.csv", std::nullopt, "proyecto/sub/otro.csv"},
      {"absoluto_fuera.csv", EACCES, nullptr},
      {"nuevo.csv", std::nullopt, "proyecto/nuevo.csv"},
      {"datos.csv", std::nullopt, "proyecto/datos.csv"},
      {"enlace.csv", std::nullopt, "proyecto/datos.csv"},
      {"abajo.csv", std::nullopt, "proyecto/sub/otro.csv"},
      {"afuera.csv", EACCES, nullptr},
      {"colgante.csv", EEXIST, nullptr},
      {"colgante_dentro.csv", EEXIST, nullptr},
      {"carpeta.csv", EISDIR, nullptr},
  };
  CarpetaAutorizada c = proyecto();
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.nombre);
    auto escrito = c.escribir(caso.nombre, "nuevo");
    if (caso.error) {
      EXPECT_EQ(escrito.ok() ? "" : escrito.error(), base::texto_error_os(*caso.error));
    } else {
      EXPECT_TRUE(escrito.ok()) << escrito.error();
    }
    if (caso.dentro) {
      EXPECT_EQ(leer(caso.dentro), "nuevo");
    }
  }
  EXPECT_EQ(leer("victima.txt"), "intacta");
  EXPECT_FALSE(fs::exists(fs::symlink_status(ruta("nueva.txt"))));
  EXPECT_FALSE(fs::exists(fs::symlink_status(ruta("proyecto/nada.csv"))));
}

// Once the end of the run has begun, a write that has not started never
// starts, and leaves the file as it was: not cut, not made. (In a child
// process: the end is for good, and the writing threads wait there.)
TEST_F(Abrir, TrasEmpezarElFinUnaEscrituraNoTocaElArchivo) {
  escribir("proyecto/datos.csv", "viejo contenido");
  escribir("fuera/guardado.txt", "lo guardado");
  CarpetaAutorizada c = proyecto();
  pid_t hijo = fork();
  ASSERT_GE(hijo, 0);
  if (hijo == 0) {
    armadel::fin::empezar();
    std::thread([&] { (void)c.escribir("datos.csv", "nuevo"); }).detach();
    std::thread([&] { (void)c.escribir("nuevo.csv", "nuevo"); }).detach();
    std::thread([&] { (void)zurvo::escribir_todo(ruta("fuera/guardado.txt"), "nuevo"); }).detach();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    _exit(0);
  }
  int estado = 0;
  ASSERT_EQ(waitpid(hijo, &estado, 0), hijo);
  EXPECT_TRUE(WIFEXITED(estado) && WEXITSTATUS(estado) == 0);
  EXPECT_EQ(leer("proyecto/datos.csv"), "viejo contenido");
  EXPECT_EQ(leer("fuera/guardado.txt"), "lo guardado");
  EXPECT_FALSE(fs::exists(ruta("proyecto/nuevo.csv")));
}

TEST_F(Abrir, LaCarpetaAbiertaNoCambiaSiSuRutaPasaAOtraCarpeta) {
  CarpetaAutorizada c = proyecto();
  fs::rename(ruta("proyecto"), ruta("apartada"));
  fs::create_symlink(ruta("fuera"), ruta("proyecto"));
  auto escrito = c.escribir("datos.csv", "nuevo");
  EXPECT_TRUE(escrito.ok()) << escrito.error();
  EXPECT_EQ(leer("apartada/datos.csv"), "nuevo");
  EXPECT_FALSE(fs::exists(ruta("fuera/datos.csv")));
  auto a = c.abrir_para_leer("datos.csv");
  ASSERT_TRUE(a.ok()) << a.error();
  EXPECT_EQ(todo(a.valor()), "nuevo");
}

}  // namespace
