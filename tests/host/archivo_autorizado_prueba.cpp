// Opening a granted file or folder and proving what was opened: links swapped in,
// links leaving a folder, FIFOs and devices, and reads bounded by their limit.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "archivo.hpp"
#include "armadel/fin.hpp"
#include "autorizadas.hpp"
#include "base/error_os.hpp"

namespace fs = std::filesystem;

namespace {

using zurvo::Archivo;
using zurvo::CarpetaAutorizada;

// The failure texts expected for a missing file and for refused access, as the code under test
// formats them.
constexpr const char* NO_EXISTE = "No such file or directory (os error 2)";
constexpr const char* SIN_PERMISO = "Permission denied (os error 13)";

// Each test gets a new temp directory holding proyecto/sub and fuera. dir_ is the root that all
// relative names are built from.
class Abrir : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string plantilla = (fs::temp_directory_path() / "archivo-autorizado-XXXXXX").string();
    // mkdtemp fills in the XXXXXX in place, so it needs the string's writable buffer.
    ASSERT_NE(mkdtemp(plantilla.data()), nullptr);
    // canonical resolves any links in the temp path itself, so no link lies in the paths the tests
    // build apart from those a case creates.
    dir_ = fs::canonical(plantilla);
    fs::create_directories(dir_ / "proyecto" / "sub");
    fs::create_directories(dir_ / "fuera");
  }
  void TearDown() override { fs::remove_all(dir_); }

  // The temporary ofstream is flushed and closed at the end of the statement, before the path is
  // returned.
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

  // Reads up to 1 MiB with previsto 0. A failure comes back wrapped in "<...>", so it cannot be
  // mistaken for content.
  static std::string todo(const Archivo& a) {
    auto r = a.leer_hasta(1 << 20, 0);
    return r ? r.valor() : "<" + r.error() + ">";
  }

  // `nombre` in the folder opened for reading, as the project's read does it.
  static std::string leer_en(const CarpetaAutorizada& c, const std::string& nombre) {
    // The two steps of a read: point at the name inside the folder, then reopen that for reading.
    // Either step's failure text is returned as is.
    auto senalado = c.senalar(nombre);
    if (!senalado) return senalado.error();
    auto a = senalado.valor().reabrir_para_leer();
    return a ? todo(a.valor()) : a.error();
  }

  // What the folder holds, sorted: a write leaves no other name behind.
  std::vector<std::string> nombres(const std::string& carpeta) const {
    std::vector<std::string> n;
    for (const auto& e : fs::directory_iterator(dir_ / carpeta)) n.push_back(e.path().filename().string());
    std::sort(n.begin(), n.end());
    return n;
  }

  // Opens the project folder and proves it is the folder at that path. It uses EXPECT because
  // ASSERT only works in functions returning void.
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
    std::string abierta;   // the path given (relative to the temp dir)
    std::string esperado;  // content read, or the failure text
  };
  // A path that passes through ".." names the same file but is still expected to be refused.
  // Swapping a link into the file or into a folder of the path is also refused, and a missing file
  // reports ENOENT.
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
    // The whole directory is rebuilt between cases, because the preparations rename folders and
    // replace files with links. SetUp makes a new dir_.
    fs::remove_all(dir_);
    SetUp();
  }
}

// A doubled separator on its own is accepted.
TEST_F(Abrir, LaMismaRutaConOtrosSeparadoresPasa) {
  escribir("datos.csv", "propio");
  auto a = zurvo::abrir_autorizada(dir_.string() + "//datos.csv");
  ASSERT_TRUE(a.ok()) << a.error();
  EXPECT_EQ(todo(a.valor()), "propio");
}

// A writer that comes late, as `cmd > tubo` does, blocked in its own open
// until a reader is there.
void escribir_tarde(const std::string& fifo, std::string datos, std::chrono::milliseconds tarde) {
  // The delay lets abrir_autorizada block in its open of the FIFO before the writer arrives.
  std::this_thread::sleep_for(tarde);
  // Opening a FIFO for writing blocks until a reader has it open. If the open fails, the writer
  // just returns.
  int fd = ::open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) return;
  (void)!::write(fd, datos.data(), datos.size());
  ::close(fd);
}

TEST_F(Abrir, UnaFifoEsperaASuEscritorYLeeLoQueEscribe) {
  ASSERT_EQ(::mkfifo(ruta("tubo.csv").c_str(), 0600), 0);
  std::thread escritor(escribir_tarde, ruta("tubo.csv"), "a,b\n1,2\n", std::chrono::milliseconds(400));
  auto a = zurvo::abrir_autorizada(ruta("tubo.csv"));
  ASSERT_TRUE(a.ok()) << a.error();
  // The handed-back descriptor is in blocking mode and close-on-exec.
  EXPECT_EQ(::fcntl(a.valor().fd(), F_GETFL) & O_NONBLOCK, 0);
  EXPECT_EQ(::fcntl(a.valor().fd(), F_GETFD) & FD_CLOEXEC, FD_CLOEXEC);
  EXPECT_EQ(todo(a.valor()), "a,b\n1,2\n");
  escritor.join();
  // A writer that comes and goes without a byte: the FIFO is empty, and said so at once.
  std::thread vacio(escribir_tarde, ruta("tubo.csv"), "", std::chrono::milliseconds(100));
  auto b = zurvo::abrir_autorizada(ruta("tubo.csv"));
  ASSERT_TRUE(b.ok()) << b.error();
  EXPECT_EQ(todo(b.valor()), "");
  vacio.join();
}

// The end of the run ends a wait for a writer that never comes. (In a child
// process: the end is for good.)
TEST_F(Abrir, ElFinDelRecorridoTerminaLaEsperaDeUnaFifo) {
  ASSERT_EQ(::mkfifo(ruta("tubo.csv").c_str(), 0600), 0);
  // The end is run in a child so that the test process itself stays usable.
  pid_t hijo = fork();
  ASSERT_GE(hijo, 0);
  if (hijo == 0) {
    std::atomic<bool> volvio{false};
    std::string error;
    std::thread lector([&] {
      auto a = zurvo::abrir_autorizada(ruta("tubo.csv"));
      if (!a) error = a.error();
      volvio = true;
    });
    // 300 ms for the reader to be blocked in its open. If it has already returned, it did not
    // wait, and the child exits with 2.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    if (volvio) _exit(2);
    armadel::fin::empezar();
    // Up to 200 × 10 ms = 2 s for the end to wake the blocked open.
    for (int i = 0; i < 200 && !volvio; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (!volvio) _exit(3);
    lector.join();
    _exit(error == base::texto_error_os(EINTR) ? 0 : 4);
  }
  int estado = 0;
  ASSERT_EQ(waitpid(hijo, &estado, 0), hijo);
  ASSERT_TRUE(WIFEXITED(estado));
  EXPECT_EQ(WEXITSTATUS(estado), 0) << "2: did not wait; 3: the end did not end the wait; 4: another answer";
}

// Each case gives the limit, the expected size, and the bytes expected back. Traced: the ten-byte
// file with limit 3 gives 4 bytes, limit + 1. With limits 9 and 10 the file ends at 10. /dev/zero
// never ends, so limit 0 gives 1 byte and limit 1000000 gives 1000001.
TEST_F(Abrir, LaLecturaParaUnByteDespuesDelLimite) {
  struct Caso {
    std::string ruta;
    uint64_t limite, previsto;
    size_t leidos;
  };
  escribir("diez.bin", std::string(10, 'x'));
  const Caso casos[] = {
      {ruta("diez.bin"), 10, 10, 10},     {ruta("diez.bin"), 9, 10, 10}, {ruta("diez.bin"), 3, 0, 4},
      {"/dev/zero", 1000000, 0, 1000001}, {"/dev/zero", 0, 0, 1},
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

// abrir_carpeta follows the new link and succeeds. probar is expected to find that what was opened
// is not the folder at that path.
TEST_F(Abrir, UnaCarpetaQueSeVolvioEnlaceNoSeTomaPorLaAutorizada) {
  fs::rename(ruta("proyecto"), ruta("apartada"));
  fs::create_symlink(ruta("fuera"), ruta("proyecto"));
  auto dir = Archivo::abrir_carpeta(ruta("proyecto"));
  ASSERT_TRUE(dir.ok());
  EXPECT_FALSE(CarpetaAutorizada::probar(std::move(dir).valor(), ruta("proyecto")).has_value());
}

// Links that stay inside the folder are read, whether relative, absolute, or leaving and coming
// back through ../proyecto. Links that lead out, directly or through the sub/salida folder link,
// or to /dev/zero, get EACCES. A missing name gets ENOENT.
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
      {"datos.csv", "propio"},           {"enlace.csv", "propio"},         {"abajo.csv", "de la subcarpeta"},
      {"absoluto_dentro.csv", "propio"}, {"sale_y_vuelve.csv", "propio"},  {"relativo.csv", SIN_PERMISO},
      {"absoluto.csv", SIN_PERMISO},     {"por_carpeta.csv", SIN_PERMISO}, {"cero.csv", SIN_PERMISO},
      {"falta.csv", NO_EXISTE},
  };
  CarpetaAutorizada c = proyecto();
  for (const auto& [nombre, esperado] : casos) {
    SCOPED_TRACE(nombre);
    EXPECT_EQ(leer_en(c, nombre), esperado);
  }
}

// A FIFO outside the folder, reached through a link, is never opened: a writer
// blocked in its open stays blocked.
TEST_F(Abrir, UnaFifoDeFueraNoSeAbreNiParaRechazarla) {
  // This FIFO lies outside the folder, and both links below reach it.
  ASSERT_EQ(::mkfifo(ruta("fuera/tubo").c_str(), 0600), 0);
  fs::create_symlink(ruta("fuera/tubo"), ruta("proyecto/absoluto.csv"));
  fs::create_symlink("../fuera/tubo", ruta("proyecto/relativo.csv"));
  std::atomic<bool> abierto{false};
  // The writer stays blocked in open until some reader opens the FIFO. `abierto` turns true only
  // then.
  std::thread escritor([&] {
    int fd = ::open(ruta("fuera/tubo").c_str(), O_WRONLY | O_CLOEXEC);
    abierto = true;
    if (fd >= 0) ::close(fd);
  });
  CarpetaAutorizada c = proyecto();
  for (const char* nombre : {"absoluto.csv", "relativo.csv"}) {
    SCOPED_TRACE(nombre);
    EXPECT_EQ(leer_en(c, nombre), SIN_PERMISO);
    EXPECT_EQ(c.escribir(nombre, "x").error(), SIN_PERMISO);
  }
  // 200 ms for any open by the read or write above to have released the writer.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_FALSE(abierto);
  // Release the writer: this test's own reader.
  int lector = ::open(ruta("fuera/tubo").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  escritor.join();
  ::close(lector);
}

TEST_F(Abrir, EnLaCarpetaSoloSeEscribeDentro) {
  struct Caso {
    const char* nombre;
    // The errno whose text is expected, or nullopt for success.
    std::optional<int> error;
    const char* dentro;  // the file (relative to the temp dir) that must hold the new content, if any
  };
  escribir("proyecto/datos.csv", "viejo contenido largo");
  escribir("proyecto/sub/otro.csv", "viejo");
  escribir("victima.txt", "intacta");
  // Links in every form: relative and absolute, inside and out, dangling inside and dangling
  // outside, a chain of two, and one into a missing folder. There is also a folder named like a
  // file.
  fs::create_symlink("datos.csv", ruta("proyecto/enlace.csv"));
  fs::create_symlink("sub/otro.csv", ruta("proyecto/abajo.csv"));
  fs::create_symlink("../victima.txt", ruta("proyecto/afuera.csv"));
  fs::create_symlink(ruta("nueva.txt"), ruta("proyecto/colgante.csv"));
  fs::create_symlink("nada.csv", ruta("proyecto/colgante_dentro.csv"));
  fs::create_symlink("sub/nueva.csv", ruta("proyecto/colgante_abajo.csv"));
  fs::create_symlink(ruta("proyecto/colgante_dentro.csv"), ruta("proyecto/cadena.csv"));
  fs::create_symlink("falta/x.csv", ruta("proyecto/sin_carpeta.csv"));
  fs::create_directory(ruta("proyecto/carpeta.csv"));
  fs::create_symlink(ruta("proyecto/sub/otro.csv"), ruta("proyecto/absoluto_dentro.csv"));
  fs::create_symlink(ruta("victima.txt"), ruta("proyecto/absoluto_fuera.csv"));
  // A dangling link whose target would be made inside the folder is followed and the file is
  // created there. A dangling link to a place outside, or into a missing folder, gets EEXIST. A
  // target outside gets EACCES, and a folder gets EISDIR.
  const Caso casos[] = {
      {"absoluto_dentro.csv", std::nullopt, "proyecto/sub/otro.csv"},
      {"absoluto_fuera.csv", EACCES, nullptr},
      {"nuevo.csv", std::nullopt, "proyecto/nuevo.csv"},
      {"datos.csv", std::nullopt, "proyecto/datos.csv"},
      {"enlace.csv", std::nullopt, "proyecto/datos.csv"},
      {"abajo.csv", std::nullopt, "proyecto/sub/otro.csv"},
      {"afuera.csv", EACCES, nullptr},
      {"colgante.csv", EEXIST, nullptr},
      {"cadena.csv", std::nullopt, "proyecto/nada.csv"},  // through two links to nothing
      {"colgante_dentro.csv", std::nullopt, "proyecto/nada.csv"},
      {"colgante_abajo.csv", std::nullopt, "proyecto/sub/nueva.csv"},
      {"sin_carpeta.csv", EEXIST, nullptr},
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
    // A link written through is still the link it was.
    EXPECT_EQ(fs::is_symlink(ruta(std::string("proyecto/") + caso.nombre)),
              std::string_view(caso.nombre) != "nuevo.csv" && std::string_view(caso.nombre) != "datos.csv" &&
                  std::string_view(caso.nombre) != "carpeta.csv");
  }
  // Nothing outside the folder changed: the victim keeps its text, and neither the outside target
  // nor the missing folder was created.
  EXPECT_EQ(leer("victima.txt"), "intacta");
  EXPECT_FALSE(fs::exists(fs::symlink_status(ruta("nueva.txt"))));
  EXPECT_FALSE(fs::exists(ruta("proyecto/falta")));
  // The only new names are nuevo.csv, nada.csv and sub/nueva.csv. A write leaves no temporary file
  // behind.
  const std::vector<std::string> quedan = {"abajo.csv",    "absoluto_dentro.csv", "absoluto_fuera.csv",
                                           "afuera.csv",   "cadena.csv",          "carpeta.csv",
                                           "colgante.csv", "colgante_abajo.csv",  "colgante_dentro.csv",
                                           "datos.csv",    "enlace.csv",          "nada.csv",
                                           "nuevo.csv",    "sin_carpeta.csv",     "sub"};
  EXPECT_EQ(nombres("proyecto"), quedan);
  EXPECT_EQ(nombres("proyecto/sub"), (std::vector<std::string>{"nueva.csv", "otro.csv"}));
}

// The new content takes the old file's place whole: a new file (another inode)
// with the old one's permissions. Where that cannot be done nothing changes
// and the caller writes in place.
TEST_F(Abrir, ReemplazarAlLado) {
  struct Caso {
    const char* nombre;
    std::function<void()> preparar;
    zurvo::Reemplazo esperado;
  };
  // Plain files, including a missing one, are replaced (hecho). A file with a second hard link, or
  // a FIFO, is left for the caller to write in place (en_sitio).
  const Caso casos[] = {
      {"un archivo",
       [&] {
         escribir("proyecto/a.md", "viejo");
         fs::permissions(ruta("proyecto/a.md"), fs::perms(0640));
       },
       zurvo::Reemplazo::hecho},
      {"uno nuevo", [] {}, zurvo::Reemplazo::hecho},
      {"uno de dos nombres",
       [&] {
         escribir("proyecto/a.md", "viejo");
         fs::create_hard_link(ruta("proyecto/a.md"), ruta("proyecto/otro_nombre.md"));
       },
       zurvo::Reemplazo::en_sitio},
      {"una FIFO", [&] { ASSERT_EQ(::mkfifo(ruta("proyecto/a.md").c_str(), 0600), 0); }, zurvo::Reemplazo::en_sitio},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.nombre);
    // A fresh, empty project folder for each case.
    fs::remove_all(ruta("proyecto"));
    fs::create_directory(ruta("proyecto"));
    caso.preparar();
    struct stat antes {};
    // lstat rather than stat, so a link would be described and not its target. The old file's
    // description is passed only when one exists.
    const bool habia = ::lstat(ruta("proyecto/a.md").c_str(), &antes) == 0;
    auto carpeta = Archivo::senalar(ruta("proyecto"));
    ASSERT_TRUE(carpeta.ok());
    auto r = zurvo::reemplazar_al_lado(carpeta.valor(), "a.md", habia ? &antes : nullptr, "nuevo");
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(r.valor(), caso.esperado);
    struct stat despues {};
    ASSERT_EQ(::lstat(ruta("proyecto/a.md").c_str(), &despues), 0);
    if (caso.esperado == zurvo::Reemplazo::hecho) {
      EXPECT_EQ(leer("proyecto/a.md"), "nuevo");
      if (habia) {
        // A new inode whose mode and owner are copied from the old file.
        EXPECT_NE(despues.st_ino, antes.st_ino);
        EXPECT_EQ(despues.st_mode, antes.st_mode);
        EXPECT_EQ(despues.st_uid, antes.st_uid);
      }
    } else {
      // With en_sitio, the same inode stays. A regular file keeps its old content because this
      // call does not write it.
      EXPECT_EQ(despues.st_ino, antes.st_ino);
      if (S_ISREG(antes.st_mode)) {
        EXPECT_EQ(leer("proyecto/a.md"), "viejo");
      }
    }
    // Only a.md, plus the second hard link where one exists: no temporary name is left behind.
    std::vector<std::string> esperados = {"a.md"};
    if (fs::exists(ruta("proyecto/otro_nombre.md"))) esperados.push_back("otro_nombre.md");
    EXPECT_EQ(nombres("proyecto"), esperados);
  }
}

// Once the end of the run has begun, a write that has not started never
// starts, and leaves the file as it was: not cut, not made. (In a child
// process: the end is for good, and the writing threads wait there.)
TEST_F(Abrir, TrasEmpezarElFinUnaEscrituraNoTocaElArchivo) {
  escribir("proyecto/datos.csv", "viejo contenido");
  escribir("fuera/guardado.txt", "lo guardado");
  // The folder is opened before the fork, so the child inherits the open descriptor.
  CarpetaAutorizada c = proyecto();
  pid_t hijo = fork();
  ASSERT_GE(hijo, 0);
  if (hijo == 0) {
    // The end starts before any write thread exists, so none of these writes has started.
    armadel::fin::empezar();
    // The threads are detached and the child ends with _exit after 300 ms, so writes blocked by
    // the end cannot keep the child alive.
    std::thread([&] { (void)c.escribir("datos.csv", "nuevo"); }).detach();
    std::thread([&] { (void)c.escribir("nuevo.csv", "nuevo"); }).detach();
    std::thread([&] { (void)zurvo::escribir_todo(ruta("fuera/guardado.txt"), "nuevo"); }).detach();
    std::thread([&] { (void)zurvo::guardar_reemplazando(ruta("fuera/guardado.txt"), "nuevo"); }).detach();
    std::thread([&] { (void)zurvo::guardar_reemplazando(ruta("fuera/nuevo.txt"), "nuevo"); }).detach();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    _exit(0);
  }
  int estado = 0;
  ASSERT_EQ(waitpid(hijo, &estado, 0), hijo);
  EXPECT_TRUE(WIFEXITED(estado) && WEXITSTATUS(estado) == 0);
  // The parent checks that nothing was cut, created or left behind, in the folder or outside it.
  EXPECT_EQ(leer("proyecto/datos.csv"), "viejo contenido");
  EXPECT_EQ(leer("fuera/guardado.txt"), "lo guardado");
  EXPECT_FALSE(fs::exists(ruta("proyecto/nuevo.csv")));
  EXPECT_EQ(nombres("proyecto"), (std::vector<std::string>{"datos.csv", "sub"}));
  EXPECT_EQ(nombres("fuera"), (std::vector<std::string>{"guardado.txt"}));
}

TEST_F(Abrir, LaCarpetaAbiertaNoCambiaSiSuRutaPasaAOtraCarpeta) {
  CarpetaAutorizada c = proyecto();
  // After the rename, the path names a link to fuera. The folder already opened still refers to
  // the renamed one.
  fs::rename(ruta("proyecto"), ruta("apartada"));
  fs::create_symlink(ruta("fuera"), ruta("proyecto"));
  auto escrito = c.escribir("datos.csv", "nuevo");
  EXPECT_TRUE(escrito.ok()) << escrito.error();
  // The write landed in the original folder, now named apartada, and nothing reached fuera.
  EXPECT_EQ(leer("apartada/datos.csv"), "nuevo");
  EXPECT_FALSE(fs::exists(ruta("fuera/datos.csv")));
  EXPECT_EQ(leer_en(c, "datos.csv"), "nuevo");
}

}  // namespace
