/*
 * Tests nucleo::calcular_huella, which turns an open descriptor and its path into a fingerprint: a
 * SHA-256 hex digest, a byte count, the path, the final name component and an optional
 * modification time in milliseconds. Every test works on files inside a per-process temporary
 * directory that the fixture creates and removes. The tests also cover progress reports,
 * operating-system errors, symlinks, FIFOs, character devices and reading from the descriptor's
 * current offset. The last test covers the JSON form written by escribir_huella_json.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <thread>

#include "nucleo/huella.hpp"

namespace {

namespace fs = std::filesystem;

// The fingerprint of the file at `ruta`, opened here as the host would.
base::Resultado<nucleo::Huella> huella_de(const std::string& ruta, const nucleo::ReportarHuella& reportar = {}) {
  int fd = ::open(ruta.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return base::Resultado<nucleo::Huella>::fallo("open failed");
  // calcular_huella leaves the descriptor open, so it is closed here after the call, whatever the
  // result.
  auto r = nucleo::calcular_huella(fd, ruta, reportar);
  ::close(fd);
  return r;
}

class Huella : public testing::Test {
 protected:
  void SetUp() override {
    // The process id in the name keeps separate test processes from sharing or deleting each
    // other's directory.
    dir_ = fs::temp_directory_path() / ("nucleo_huella_" + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string escribir(const std::string& nombre, const std::string& contenido) {
    fs::path p = dir_ / nombre;
    // Binary mode writes the bytes exactly as given, so the expected digests and sizes hold.
    std::ofstream(p, std::ios::binary) << contenido;
    return p.string();
  }
  fs::path dir_;
};

TEST_F(Huella, DigestoTamanoYNombre) {
  struct Caso {
    std::string contenido, sha256;
  };
  const Caso casos[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const auto& c : casos) {
    // Each case rewrites the same file, so the name check below stays fixed while the content
    // changes.
    std::string ruta = escribir("datos.csv", c.contenido);
    auto r = huella_de(ruta);
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(r.valor().sha256, c.sha256);
    EXPECT_EQ(r.valor().bytes, c.contenido.size());
    EXPECT_EQ(r.valor().ruta, ruta);
    EXPECT_EQ(r.valor().nombre, "datos.csv");
  }
}

TEST_F(Huella, ElInformanteVeCadaLecturaConBytes) {
  struct Caso {
    size_t largo;
    std::vector<uint64_t> llamadas;
  };
  // The reporter gets the running total after each read of up to 262144 bytes. For example, 600000
  // bytes gives 262144, 524288 and 600000. An empty file gives no call, and an exact multiple ends
  // without an extra call for the zero-byte read.
  const Caso casos[] = {
      {0, {}}, {1, {1}}, {262144, {262144}}, {262145, {262144, 262145}}, {600000, {262144, 524288, 600000}},
  };
  for (const auto& c : casos) {
    std::string ruta = escribir("f.bin", std::string(c.largo, 'z'));
    std::vector<uint64_t> vistas;
    auto r = huella_de(ruta, [&](uint64_t n) { vistas.push_back(n); });
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(vistas, c.llamadas) << c.largo;
  }
}

TEST_F(Huella, Modificado) {
  std::string ruta = escribir("t.csv", "x");
  struct Caso {
    time_t s;
    long ns;
    std::optional<uint64_t> ms;
  };
  // Milliseconds are seconds times 1000 plus nanoseconds divided by 1000000, so (1, 1500000) gives
  // 1001. Times before the epoch give no value.
  const Caso casos[] = {
      {0, 0, 0},
      {1700000000, 999999999, 1700000000999ull},
      {1, 1500000, 1001},
      {-1, 0, std::nullopt},
      {-86400, 500000000, std::nullopt},
  };
  for (const auto& c : casos) {
    // Both the access and the modification time are set to the same value.
    struct timespec t[2] = {{c.s, c.ns}, {c.s, c.ns}};
    ASSERT_EQ(::utimensat(AT_FDCWD, ruta.c_str(), t, 0), 0);
    auto r = huella_de(ruta);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r.valor().modificado, c.ms) << c.s;
  }
}

TEST_F(Huella, ErroresDelSistema) {
  // A descriptor of -1 fails before any path is used. The error text is the system message
  // followed by "(os error N)".
  auto cerrado = nucleo::calcular_huella(-1, "x.csv");
  ASSERT_FALSE(cerrado.ok());
  EXPECT_EQ(cerrado.error(), "Bad file descriptor (os error 9)");
  // A directory opens read-only without trouble, so this error comes from calcular_huella itself.
  auto carpeta = huella_de(dir_.string());
  ASSERT_FALSE(carpeta.ok());
  EXPECT_EQ(carpeta.error(), "Is a directory (os error 21)");
}

TEST_F(Huella, EnlaceSimbolicoSeSigue) {
  std::string destino = escribir("real.bin", "12345");
  fs::create_symlink(destino, dir_ / "x.csv");
  auto r = huella_de((dir_ / "x.csv").string());
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r.valor().bytes, 5u);
  // The name comes from the link's own path, while the size comes from the target.
  EXPECT_EQ(r.valor().nombre, "x.csv");
}

TEST_F(Huella, DeUnaTuberiaCuentaLosBytesLeidos) {
  const std::string ruta = (dir_ / "tubo.csv").string();
  ASSERT_EQ(::mkfifo(ruta.c_str(), 0600), 0);
  const std::string datos(1048576, 'a');
  // Opening a FIFO for reading blocks until a writer opens it, so the writer runs on its own
  // thread and is joined only after the read ends.
  std::thread escritor([&] { std::ofstream(ruta, std::ios::binary) << datos; });
  auto r = huella_de(ruta);
  escritor.join();
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r.valor().bytes, datos.size());
  EXPECT_EQ(r.valor().sha256, "9bc1b2a288b26af7257a36277ae3816a7d4f16e89c1e7e77d0a5c48bad62b360");
}

TEST_F(Huella, UnDispositivoDeCaracteresSeRechazaSinLeerlo) {
  // calcular_huella refuses the device up front, since reading it would never end.
  auto r = huella_de("/dev/zero");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "Invalid argument (os error 22)");
}

TEST_F(Huella, LeeDesdeLaPosicionDelDescriptorYLoDejaAbierto) {
  const std::string ruta = escribir("d.csv", "xxabc");
  int fd = ::open(ruta.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::lseek(fd, 2, SEEK_SET), 2);
  auto r = nucleo::calcular_huella(fd, ruta);
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r.valor().sha256, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  // The digest covers only "abc" from offset 2, yet the byte count is the whole file size.
  EXPECT_EQ(r.valor().bytes, 5u);
  // The fcntl call must still succeed with FD_CLOEXEC set, which shows the descriptor stays open
  // with its flags intact.
  EXPECT_EQ(::fcntl(fd, F_GETFD), FD_CLOEXEC);
  ::close(fd);
}

TEST(HuellaJson, ModificadoAusenteEsClaveAusente) {
  nucleo::Huella h{"/d/a.csv", "a.csv", 3, std::string(64, 'f'), std::nullopt};
  std::string s;
  base::EscritorJson w(s);
  nucleo::escribir_huella_json(w, h);
  // Keys come out in alphabetical order, and a missing modification time omits the key entirely.
  EXPECT_EQ(s, R"({"bytes":3,"nombre":"a.csv","ruta":"/d/a.csv","sha256":")" + std::string(64, 'f') + "\"}");
  h.modificado = 12;
  s.clear();
  base::EscritorJson w2(s);
  nucleo::escribir_huella_json(w2, h);
  EXPECT_NE(s.find(R"("bytes":3,"modificado":12,"nombre")"), std::string::npos);
}

}  // namespace
