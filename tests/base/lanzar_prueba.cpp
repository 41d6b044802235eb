/*
 * Tests lanzar and reemplazar_proceso, which start another program or turn this process into one.
 * EstadoDeAnfitrion puts the test process into a state a host may be in, with SIGPIPE ignored,
 * SIGUSR1 blocked and descriptors open without close-on-exec, and its destructor restores the
 * signal state. The helper program at HIJO_MUESTRA prints its open descriptors and signal masks,
 * which must match LIMPIO: only 0, 1 and 2 open, and no signal blocked or ignored. The other tests
 * check the host's pipe ends, the working folder, null input, and that a start that fails leaves
 * no descriptor behind.
 */
#include "base/lanzar.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

const std::string LIMPIO =
    "fds 0 1 2\n"
    "SigBlk:\t0000000000000000\n"
    "SigIgn:\t0000000000000000\n";

std::string leer_todo(int fd) {
  std::string s;
  char buf[4096];
  for (;;) {
    ssize_t n = read(fd, buf, sizeof buf);
    // Reads cut short by a signal are retried; end of file or any other error ends the loop.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    s.append(buf, static_cast<size_t>(n));
  }
  close(fd);
  return s;
}

int esperar(pid_t pid) {
  int estado = 0;
  while (waitpid(pid, &estado, 0) < 0 && errno == EINTR) {
  }
  // Gives the exit code, or -1 if the child ended some other way, such as by a signal.
  return WIFEXITED(estado) ? WEXITSTATUS(estado) : -1;
}

// The state a host is in when it starts a program: SIGPIPE ignored, a signal
// blocked in the calling thread, descriptors left open without close-on-exec.
class EstadoDeAnfitrion {
 public:
  EstadoDeAnfitrion() {
    struct sigaction ign {};
    ign.sa_handler = SIG_IGN;
    // The old handler is saved so the destructor can put it back.
    sigaction(SIGPIPE, &ign, &pipe_antes_);
    sigset_t s;
    sigemptyset(&s);
    sigaddset(&s, SIGUSR1);
    // pthread_sigmask changes only the calling thread's mask, and the previous mask is kept for
    // the destructor.
    pthread_sigmask(SIG_BLOCK, &s, &mascara_antes_);
    suelto_ = open("/dev/null", O_RDONLY);  // no O_CLOEXEC
    // Made without O_CLOEXEC, so both ends would reach a child unless lanzar keeps them out.
    pipe(tubo_suelto_);
  }
  ~EstadoDeAnfitrion() {
    close(suelto_);
    close(tubo_suelto_[0]);
    close(tubo_suelto_[1]);
    pthread_sigmask(SIG_SETMASK, &mascara_antes_, nullptr);
    sigaction(SIGPIPE, &pipe_antes_, nullptr);
  }

 private:
  struct sigaction pipe_antes_ {};
  sigset_t mascara_antes_;
  int suelto_ = -1;
  int tubo_suelto_[2] = {-1, -1};
};

TEST(Lanzar, ElHijoSoloRecibeLosTresFlujosYSenalesPorDefecto) {
  EstadoDeAnfitrion estado;
  // Standard input inherited, /dev/null and a pipe: always exactly 0, 1 and 2.
  for (base::Flujo entrada : {base::Flujo::heredado, base::Flujo::nulo, base::Flujo::tubo}) {
    base::Orden o(HIJO_MUESTRA, {});
    o.entrada = entrada;
    o.salida = base::Flujo::tubo;
    auto h = base::lanzar(o);
    ASSERT_TRUE(h) << h.error();
    // Closing the host end of the child's input leaves its standard input with no writer.
    h.valor().entrada = {};
    // soltar passes the number to leer_todo, which closes it, so the Descriptor must not close it
    // too.
    EXPECT_EQ(leer_todo(h.valor().salida.soltar()), LIMPIO);
    EXPECT_EQ(esperar(h.valor().pid), 0);
  }
}

TEST(Lanzar, LosExtremosDelAnfitrionLleganAlHijo) {
  // cat copies input to output until end of file, and then the shell writes to standard error, so
  // all three pipes carry data.
  base::Orden o("sh", {"-c", "cat; echo err >&2"});
  o.entrada = o.salida = o.error = base::Flujo::tubo;
  auto h = base::lanzar(o);
  ASSERT_TRUE(h) << h.error();
  for (const auto* d : {&h.valor().entrada, &h.valor().salida, &h.valor().error}) {
    // The host's ends must be close-on-exec so that a program started later does not inherit them.
    EXPECT_EQ(fcntl(d->fd(), F_GETFD) & FD_CLOEXEC, FD_CLOEXEC);
  }
  ASSERT_EQ(write(h.valor().entrada.fd(), "hola\n", 5), 5);
  // Without closing the input here, cat would wait forever and the reads below would never reach
  // end of file.
  h.valor().entrada = {};
  EXPECT_EQ(leer_todo(h.valor().salida.soltar()), "hola\n");
  EXPECT_EQ(leer_todo(h.valor().error.soltar()), "err\n");
  EXPECT_EQ(esperar(h.valor().pid), 0);
}

TEST(Lanzar, EntradaNulaYCarpetaPropia) {
  // canonical resolves links, so the folder the child is moved to is the same path that pwd
  // prints.
  auto carpeta = std::filesystem::canonical(std::filesystem::temp_directory_path());
  base::Orden o("sh", {"-c", "cat; pwd"});
  o.entrada = base::Flujo::nulo;
  o.salida = base::Flujo::tubo;
  o.carpeta = carpeta.string();
  auto h = base::lanzar(o);
  ASSERT_TRUE(h) << h.error();
  // Only streams set to tubo leave a host end: entrada is null and error keeps its default, so
  // neither is open.
  EXPECT_FALSE(h.valor().entrada.abierto());
  EXPECT_FALSE(h.valor().error.abierto());
  EXPECT_EQ(leer_todo(h.valor().salida.soltar()), carpeta.string() + "\n");
  EXPECT_EQ(esperar(h.valor().pid), 0);
}

TEST(Lanzar, UnProgramaQueNoEstaEnElPathDaElErrorDelSistemaYNoDejaTubos) {
  const auto abiertos = [] {
    // Counts the entries in /proc/self/fd; the iterator's own descriptor is there on both calls,
    // so the two counts compare.
    return std::distance(std::filesystem::directory_iterator("/proc/self/fd"), std::filesystem::directory_iterator{});
  };
  const auto antes = abiertos();
  base::Orden o("zr-no-existe-este-programa", {});
  o.entrada = o.salida = o.error = base::Flujo::tubo;
  auto h = base::lanzar(o);
  ASSERT_FALSE(h);
  EXPECT_EQ(h.error(), "No such file or directory (os error 2)");
  // Any pipes made for the start that failed must all be closed again.
  EXPECT_EQ(abiertos(), antes);
}

TEST(ReemplazarProceso, ElProgramaNuevoSoloRecibeLosTresFlujosYSenalesPorDefecto) {
  int tubo[2];
  ASSERT_EQ(pipe(tubo), 0);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // The child's standard output becomes the pipe, so the new program's output reaches the
    // parent.
    dup2(tubo[1], STDOUT_FILENO);
    EstadoDeAnfitrion estado;  // with the pipe's own ends still open too
    std::string e = base::reemplazar_proceso(HIJO_MUESTRA, {"hijo_muestra"});
    // Reached only if the replacement failed; exit code 99 then fails the parent's check for 0.
    std::_Exit(99);
  }
  // The parent closes its write end so that leer_todo reaches end of file once the child exits.
  close(tubo[1]);
  EXPECT_EQ(leer_todo(tubo[0]), LIMPIO);
  EXPECT_EQ(esperar(pid), 0);
}

TEST(ReemplazarProceso, SiFallaElProcesoSigueComoEstaba) {
  EstadoDeAnfitrion estado;
  std::string e = base::reemplazar_proceso("/zr-no-existe/programa", {"programa"});
  EXPECT_EQ(e, "No such file or directory (os error 2)");
  // A failed replacement must leave the host's signals as they were: SIGPIPE ignored and SIGUSR1
  // still blocked.
  struct sigaction actual {};
  sigaction(SIGPIPE, nullptr, &actual);
  EXPECT_EQ(actual.sa_handler, SIG_IGN);
  sigset_t mascara;
  pthread_sigmask(SIG_SETMASK, nullptr, &mascara);
  EXPECT_TRUE(sigismember(&mascara, SIGUSR1));
}

}  // namespace
