/*
 * Tests the owner of a descriptor number, the pipe helper, the full-write helper and the Propio
 * wrapper for C library objects. Each descriptor test opens real numbers, hands them to an owner
 * and uses fcntl to see whether the number is still open after a move, an assignment, a release or
 * a close. The write tests run escribir_entero against a pipe drained by a slower reader thread, a
 * socket, and descriptors that must fail, and compare the error text. The Propio tests count calls
 * to a release function to show that each object is freed once, including through the out-pointer
 * form that salida gives.
 */
#include "base/descriptor.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <thread>
#include <utility>

#include "base/propio.hpp"

namespace {

// fcntl with F_GETFD returns -1 when the number is not an open descriptor, so this probes it
// without reading or writing the file.
bool esta_abierto(int fd) { return fcntl(fd, F_GETFD) != -1; }

int abrir_nulo() { return open("/dev/null", O_RDONLY | O_CLOEXEC); }

TEST(Descriptor, CierraUnaVezCuandoSuDuenoSeVa) {
  int fd = abrir_nulo();
  ASSERT_GE(fd, 0);
  {
    base::Descriptor d(fd);
    base::Descriptor movido(std::move(d));
    // The moved-from owner must be empty, or both owners would close the same number when the
    // scope ends.
    EXPECT_FALSE(d.abierto());
    EXPECT_EQ(movido.fd(), fd);
    EXPECT_TRUE(esta_abierto(fd));
  }
  EXPECT_FALSE(esta_abierto(fd));
}

TEST(Descriptor, AsignarCierraElQueTeniaYTomaElOtro) {
  int primero = abrir_nulo(), segundo = abrir_nulo();
  base::Descriptor a(primero), b(segundo);
  a = std::move(b);
  EXPECT_FALSE(esta_abierto(primero));
  EXPECT_EQ(a.fd(), segundo);
  EXPECT_FALSE(b.abierto());
  // Assigning an owner to itself must not close what it holds; the next check finds segundo still
  // open.
  a = std::move(a);  // to itself: keeps it
  EXPECT_TRUE(esta_abierto(segundo));
}

TEST(Descriptor, SoltarloDejaElNumeroAbiertoParaQuienLoToma) {
  int fd = abrir_nulo();
  {
    base::Descriptor d(fd);
    // soltar returns the number and gives up ownership, so the destructor at the end of the scope
    // leaves it open and the test closes it.
    EXPECT_EQ(d.soltar(), fd);
  }
  EXPECT_TRUE(esta_abierto(fd));
  close(fd);
}

TEST(Descriptor, CerrarAhoraDejaElDuenoVacio) {
  int fd = abrir_nulo();
  base::Descriptor d(fd);
  EXPECT_TRUE(d.cerrar().ok());
  EXPECT_FALSE(d.abierto());
  EXPECT_FALSE(esta_abierto(fd));
  // A new file may take the number now: the holder must not close it again.
  int otro = abrir_nulo();
  // A second cerrar on an emptied holder still reports success and does nothing, so otro, which
  // may have the old number, stays open.
  EXPECT_TRUE(d.cerrar().ok());
  EXPECT_TRUE(esta_abierto(otro));
  close(otro);
  // A negative number is held as not open.
  EXPECT_FALSE(base::Descriptor(-5).abierto());
}

TEST(Descriptor, UnTuboLlevaDeUnExtremoAlOtroYNoPasaAUnExec) {
  auto t = base::abrir_tubo();
  ASSERT_TRUE(t.ok()) << t.error();
  ASSERT_EQ(write(t.valor().escritura.fd(), "hola", 4), 4);
  char buf[8] = {};
  EXPECT_EQ(read(t.valor().lectura.fd(), buf, sizeof buf), 4);
  EXPECT_EQ(std::string(buf), "hola");
  for (const auto* d : {&t.valor().lectura, &t.valor().escritura}) {
    // Both ends carry close-on-exec, so a program started later does not inherit them.
    EXPECT_TRUE(fcntl(d->fd(), F_GETFD) & FD_CLOEXEC);
  }
}

TEST(EscribirEntero, LlegaCadaByteAUnTuboQueLeeMasDespacio) {
  // Far more than a pipe holds: the writes come back short and are taken up again.
  const std::string datos = [] {
    // 3 << 20 is 3 MiB, far beyond what one write into a pipe takes; each byte is i*7 cut to a
    // char, so the contents are not all the same.
    std::string s(3 << 20, '\0');
    for (size_t i = 0; i < s.size(); ++i) s[i] = static_cast<char>(i * 7);
    return s;
  }();
  auto t = base::abrir_tubo();
  ASSERT_TRUE(t.ok());
  std::string leido;
  // The reader needs its own thread: once the pipe is full the writer blocks until someone reads,
  // and without it escribir_entero would never return.
  std::thread lector([&] {
    char buf[1000];
    ssize_t n;
    while ((n = read(t.valor().lectura.fd(), buf, sizeof buf)) > 0) leido.append(buf, static_cast<size_t>(n));
  });
  auto r = base::escribir_entero(t.valor().escritura.fd(), datos);
  // Assigning an empty owner closes the write end, which gives the reader end of file and lets
  // join return.
  t.valor().escritura = {};
  lector.join();
  EXPECT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(leido, datos);
}

TEST(EscribirEntero, LosFallosDanElTextoDelSistema) {
  int par[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, par), 0);
  base::Descriptor propio(par[0]);
  // With the peer gone, a write on propio fails with the broken-pipe error, and the process must
  // survive it for the test to compare the text.
  close(par[1]);
  auto t = base::abrir_tubo();
  ASSERT_TRUE(t.ok());
  base::Descriptor lectura_del_tubo = std::move(t.valor().lectura);
  lectura_del_tubo = {};
  int nulo = abrir_nulo();  // open for reading only
  base::Descriptor solo_lectura(nulo);
  struct Caso {
    const char* nombre;
    int fd;
    std::string esperado;
  };
  // This process keeps SIGPIPE's default: a socket or a pipe that raised it would end the test.
  const Caso casos[] = {
      {"un socket cuyo par se fue", propio.fd(), "Broken pipe (os error 32)"},
      {"un número que no está abierto", 1 << 20, "Bad file descriptor (os error 9)"},
      {"un archivo abierto sólo para leer", solo_lectura.fd(), "Bad file descriptor (os error 9)"},
  };
  for (const Caso& c : casos) {
    // One byte is enough: each case fails on its first write.
    auto r = base::escribir_entero(c.fd, "x");
    ASSERT_FALSE(r.ok()) << c.nombre;
    EXPECT_EQ(r.error(), c.esperado) << c.nombre;
  }
  // With an empty string there is nothing to write, so even a read-only descriptor reports
  // success.
  EXPECT_TRUE(base::escribir_entero(solo_lectura.fd(), "").ok()) << "nothing to write, nothing written";
}

TEST(EscribirEntero, UnSocketRecibeTodo) {
  int par[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, par), 0);
  base::Descriptor a(par[0]), b(par[1]);
  ASSERT_TRUE(base::escribir_entero(a.fd(), "GET /").ok());
  char buf[16] = {};
  EXPECT_EQ(recv(b.fd(), buf, sizeof buf, 0), 5);
  EXPECT_EQ(std::string(buf), "GET /");
}

// A C library's object, counted.
struct Cosa {
  // Points at the counter that liberar_cosa increments, so a test can see how many times the
  // release ran.
  int* liberadas;
};
void liberar_cosa(Cosa* c) {
  ++*c->liberadas;
  delete c;
}
using CosaPropia = base::Propio<Cosa, liberar_cosa>;
// Hands a new object out through a pointer argument, as GLib's GError** does.
bool dar_cosa(int* liberadas, Cosa** salida) {
  *salida = new Cosa{liberadas};
  return true;
}
// Reports failure and writes nothing through its out pointer.
bool no_dar_nada(Cosa**) { return false; }

TEST(Propio, LiberaUnaVezConLaFuncionDeSuBiblioteca) {
  int liberadas = 0;
  {
    CosaPropia c(new Cosa{&liberadas});
    CosaPropia otra(std::move(c));
    // Moving into a std::shared_ptr keeps liberar_cosa as the release, so the copy and the
    // original together still end in a single call.
    std::shared_ptr<Cosa> compartida = std::move(otra);
    auto copia = compartida;
  }
  EXPECT_EQ(liberadas, 1);
}

TEST(Propio, SalidaTomaLoQueLaFuncionPusoYSueltaLoQueHabia) {
  int liberadas = 0;
  CosaPropia c;
  // salida(c) is passed where a Cosa** is expected; after the call, c holds what dar_cosa stored.
  EXPECT_TRUE(dar_cosa(&liberadas, base::salida(c)));
  ASSERT_TRUE(c);
  EXPECT_EQ(liberadas, 0);
  // The explicit puntero() form; taking the new object releases the one held before, so the count
  // reaches 1.
  EXPECT_TRUE(dar_cosa(&liberadas, base::salida(c).puntero()));
  EXPECT_EQ(liberadas, 1) << "the one held before is released";
  // When the function writes nothing, c ends empty and the object it held has been released,
  // bringing the count to 2.
  EXPECT_FALSE(no_dar_nada(base::salida(c)));
  EXPECT_FALSE(c);
  EXPECT_EQ(liberadas, 2);
}

}  // namespace
