// The loopback sign-in return against real sockets on 127.0.0.1.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <future>
#include <string>
#include <vector>

#include "abrir_escucha.hpp"
#include "consulta_de_acceso.hpp"
#include "esperar_vuelta.hpp"
#include "estado_de_prueba.hpp"

namespace {

using namespace std::chrono_literals;
using zurvo::EscuchasDeAcceso;

// The body that a found request is expected to get. The escape is closed off before the next
// literal because a hex escape would otherwise take in the following "a" as one more hex digit.
const std::string PAGINA_LISTO =
    "<!doctype html><html lang=\"es\"><meta charset=\"utf-8\"><title>Zurvo</title><body><h1>Listo</h1>"
    "<p>Ya puedes cerrar esta pesta\xc3\xb1"
    "a y volver a Zurvo.</p>"
    "<p lang=\"en\">Done. You can close this tab and go back to Zurvo.</p></body></html>";
// The body expected with every 404 answer: the rejected requests, the silent peers and the peers
// cut off.
const std::string PAGINA_VACIA = "<!doctype html><html><meta charset=\"utf-8\"><title>Zurvo</title></html>";

// Builds the exact bytes the listener is expected to send, so the tests compare whole answers,
// headers included. Content-Length counts bytes rather than characters: a two-byte UTF-8 sequence
// in the page adds 2.
std::string respuesta_esperada(const std::string& estado, const std::string& pagina) {
  return "HTTP/1.1 " + estado +
         "\r\nContent-Type: text/html; charset=utf-8\r\nCache-Control: no-store\r\n"
         "Referrer-Policy: no-referrer\r\nContent-Security-Policy: default-src 'none'\r\n"
         "Connection: close\r\nContent-Length: " +
         std::to_string(pagina.size()) + "\r\n\r\n" + pagina;
}
// Built once, before any test runs, so that every case compares against the same strings.
const std::string RESPUESTA_200 = respuesta_esperada("200 OK", PAGINA_LISTO);
const std::string RESPUESTA_404 = respuesta_esperada("404 Not Found", PAGINA_VACIA);

// A connected client socket, or -1 with errno set.
int conectar(uint16_t puerto) {
  // SOCK_CLOEXEC keeps the descriptor from surviving an exec.
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in dir{};
  dir.sin_family = AF_INET;
  // The address is loopback only, in network byte order, because the listener under test is
  // reached on 127.0.0.1.
  dir.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  dir.sin_port = htons(puerto);
  if (connect(fd, reinterpret_cast<sockaddr*>(&dir), sizeof dir) != 0) {
    // errno is saved around close so that the caller sees the connect failure and not whatever
    // close may leave in errno.
    int e = errno;
    close(fd);
    errno = e;
    return -1;
  }
  return fd;
}

// Reads until recv returns 0 (the peer closed) or -1. It returns every byte received, or "" for a
// peer closed without an answer. It blocks until then, so it is only used where the listener is
// expected to close.
std::string leer_hasta_el_fin(int fd) {
  std::string r;
  char buf[4096];
  ssize_t n;
  while ((n = recv(fd, buf, sizeof buf, 0)) > 0) r.append(buf, static_cast<std::size_t>(n));
  return r;
}

// Sends `peticion`, optionally closes the sending side, and reads the answer.
std::string pedir(uint16_t puerto, const std::string& peticion, bool cerrar_envio = true) {
  int fd = conectar(puerto);
  // This marker can equal no expected answer, so a failed connect shows up as a mismatch in the
  // EXPECT_EQ.
  if (fd < 0) return "sin conexión";
  // MSG_NOSIGNAL turns a write to an already closed peer into an EPIPE error instead of a SIGPIPE
  // that would kill the test process. The result of the send is not checked.
  send(fd, peticion.data(), peticion.size(), MSG_NOSIGNAL);
  // The half-close tells the listener that no more bytes are coming. Cases that pass false check
  // that the listener answers a complete request without seeing the end of the stream.
  if (cerrar_envio) shutdown(fd, SHUT_WR);
  std::string r = leer_hasta_el_fin(fd);
  close(fd);
  return r;
}

// A peer that sends `peticion` one byte every `pausa` until an answer arrives:
// how many bytes it had sent by then, and the answer.
std::pair<std::size_t, std::string> pedir_goteando(uint16_t puerto, const std::string& peticion,
                                                   std::chrono::milliseconds pausa) {
  int fd = conectar(puerto);
  if (fd < 0) return {0, "sin conexión"};
  std::size_t enviados = 0;
  for (;;) {
    // Each turn waits up to `pausa` for the socket to become readable. Readable means the listener
    // has answered or closed, and that ends the drip.
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(pausa.count())) > 0) break;
    // A byte is counted only once it has gone out. After the whole request has been sent, the loop
    // keeps polling until an answer comes.
    if (enviados < peticion.size() && send(fd, peticion.data() + enviados, 1, MSG_NOSIGNAL) == 1) ++enviados;
  }
  std::string r = leer_hasta_el_fin(fd);
  close(fd);
  // `enviados` lets a test check how early the listener cut the peer off.
  return {enviados, r};
}

// Whether the peer has been sent anything (or closed) by now.
bool tiene_algo(int fd) {
  pollfd p{fd, POLLIN, 0};
  // The zero timeout checks without waiting: false means nothing had arrived at this instant.
  return poll(&p, 1, 0) > 0;
}

// Connections opened one after another that send nothing; closed at the end.
struct Conexiones {
  std::vector<int> fds;
  // Stops at the first failed connect, so abiertas() may come out below `cuantas`. This is why the
  // tests assert the count.
  Conexiones(uint16_t puerto, std::size_t cuantas) {
    for (std::size_t i = 0; i < cuantas; ++i) {
      int fd = conectar(puerto);
      if (fd < 0) break;
      fds.push_back(fd);
    }
  }
  // Closes every descriptor still held. The tests read from them before this runs.
  ~Conexiones() {
    for (int fd : fds) close(fd);
  }
  std::size_t abiertas() const { return fds.size(); }
};

// A probe: true if a connect succeeds now. It is used to check that a finished wait has closed its
// listener.
bool acepta_conexiones(uint16_t puerto) {
  int fd = conectar(puerto);
  if (fd < 0) return false;
  close(fd);
  return true;
}

// Opens a listener on its own EscuchasDeAcceso and runs esperar_vuelta on another thread, so the
// test thread plays the browser. Members are destroyed in reverse order: the std::async future's
// destructor blocks until the wait returns, so the task is done before `escuchas` is destroyed.
struct Espera {
  EscuchasDeAcceso escuchas;
  uint16_t puerto = 0;
  std::future<base::Resultado<std::string>> vuelta;

  explicit Espera(std::chrono::steady_clock::duration limite = 60s,
                  std::chrono::steady_clock::duration por_par = zurvo::ACCESO_LECTURA_TIEMPO) {
    auto p = zurvo::abrir_escucha(escuchas);
    EXPECT_TRUE(p.ok());
    // If the listener could not be opened, puerto stays 0. Later connects then fail and the cases
    // report "sin conexión" instead of crashing.
    puerto = p.ok() ? p.valor() : 0;
    vuelta = std::async(std::launch::async,
                        [this, limite, por_par] { return zurvo::esperar_vuelta(escuchas, puerto, limite, por_par); });
  }

  // A zero-timeout wait: true while the background esperar_vuelta has not yet returned.
  bool sigue_esperando() { return vuelta.wait_for(0s) == std::future_status::timeout; }
};

TEST(ConsultaValida, SoloLetrasCifrasYSieteSignos) {
  EXPECT_TRUE(zurvo::consulta_valida(""));
  // Accepted: ASCII letters and digits plus the seven signs % & + - . = _ ~.
  EXPECT_TRUE(zurvo::consulta_valida("ABCXYZabcxyz0189%&+-.=_~"));
  // Each bad character is put between valid text ("a=1" + m + "b"), so only that one byte can make
  // the query invalid. The list covers separators, NUL, tab, DEL and bytes above 0x7F.
  const std::string malas[] = {" ",  "/",    "?",    "#",        ":",
                               ",",  ";",    "!",    "$",        "\"",
                               "'",  "(",    ")",    "*",        "@",
                               "[",  "\\",   "^",    "`",        "{",
                               "|",  "}",    "<",    ">",        std::string(1, '\0'),
                               "\t", "\x7f", "\x80", "\xc3\xb1", "\xff"};
  for (const auto& m : malas) {
    SCOPED_TRACE(m);
    EXPECT_FALSE(zurvo::consulta_valida("a=1" + m + "b"));
  }
}

TEST(ParEnBucleLocal, SoloDireccionesDeLoopback) {
  struct Caso {
    const char* direccion;
    bool local;
  };
  const Caso casos[] = {
      {"127.0.0.1", true},
      {"127.255.3.4", true},
      {"128.0.0.1", false},
      {"10.0.0.1", false},
      {"0.0.0.0", false},
      {"::1", true},
      {"::2", false},
      {"::", false},
      {"::ffff:127.0.0.1", true},
      {"::ffff:127.9.9.9", true},
      {"::ffff:10.0.0.1", false},
      {"fe80::1", false},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.direccion);
    sockaddr_storage s{};
    // A colon selects IPv6 parsing. sockaddr_storage is large enough for either form.
    if (std::string(c.direccion).find(':') == std::string::npos) {
      auto& v4 = reinterpret_cast<sockaddr_in&>(s);
      v4.sin_family = AF_INET;
      ASSERT_EQ(inet_pton(AF_INET, c.direccion, &v4.sin_addr), 1);
    } else {
      auto& v6 = reinterpret_cast<sockaddr_in6&>(s);
      v6.sin6_family = AF_INET6;
      ASSERT_EQ(inet_pton(AF_INET6, c.direccion, &v6.sin6_addr), 1);
    }
    EXPECT_EQ(zurvo::par_en_bucle_local(s), c.local);
  }
  // A socket family other than IPv4 or IPv6 is expected to be refused.
  sockaddr_storage unix_{};
  unix_.ss_family = AF_UNIX;
  EXPECT_FALSE(zurvo::par_en_bucle_local(unix_));
}

TEST(EsperarVuelta, PeticionesRechazadasRecibenEl404YLaEsperaSigue) {
  // One byte more than the 16384-byte query that the next test accepts, so this is the shortest
  // oversized query.
  const std::string q16385(16385, 'a');
  const std::string casos[] = {
      "",
      "\r\n\r\n",
      "GET\r\n\r\n",
      "POST /acceso?a=1 HTTP/1.1\r\n\r\n",
      "get /acceso?a=1 HTTP/1.1\r\n\r\n",
      "GET  /acceso?a=1 HTTP/1.1\r\n\r\n",
      " GET /acceso?a=1 HTTP/1.1\r\n\r\n",
      "GET /acceso HTTP/1.1\r\n\r\n",
      "GET /acceso? HTTP/1.1\r\n\r\n",
      "GET /acceso?\r\n\r\n",
      "GET /Acceso?a=1 HTTP/1.1\r\n\r\n",
      "GET /otra?a=1 HTTP/1.1\r\n\r\n",
      "GET /acceso/?a=1 HTTP/1.1\r\n\r\n",
      "GET //acceso?a=1 HTTP/1.1\r\n\r\n",
      "GET http://127.0.0.1/acceso?a=1 HTTP/1.1\r\n\r\n",
      "GET /acceso?a/b HTTP/1.1\r\n\r\n",
      "GET /acceso?a#b HTTP/1.1\r\n\r\n",
      "GET /acceso?a?b HTTP/1.1\r\n\r\n",
      "GET /acceso?a\tb HTTP/1.1\r\n\r\n",
      "GET /acceso?a=\xc3\xb1 HTTP/1.1\r\n\r\n",
      "GET /acceso?a=\x7f HTTP/1.1\r\n\r\n",
      "GET /acceso?a=\xff HTTP/1.1\r\n\r\n",
      "GET /acceso?a=1 HTTP/1.1\r\nX-Otro: \xc3\r\n\r\n",
      "GET /acceso?" + q16385 + " HTTP/1.1\r\n\r\n",
      "GET /acceso?" + q16385,
      // Without an LF the CR stays in the request line, and a CR is no query character.
      "GET /acceso?a=1\r",
  };
  // One wait serves every case. Each rejection must leave it running, and this is checked after
  // each request.
  Espera e;
  for (const auto& peticion : casos) {
    SCOPED_TRACE(peticion.substr(0, 60));
    EXPECT_EQ(pedir(e.puerto, peticion), RESPUESTA_404);
    EXPECT_TRUE(e.sigue_esperando());
  }
  // The first valid request ends the wait. After that the listener is expected to refuse
  // connections.
  EXPECT_EQ(pedir(e.puerto, "GET /acceso?fin=1 HTTP/1.1\r\n\r\n"), RESPUESTA_200);
  auto r = e.vuelta.get();
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r.valor(), "fin=1");
  EXPECT_FALSE(acepta_conexiones(e.puerto));
}

TEST(EsperarVuelta, PeticionesHalladasDanSuConsulta) {
  struct Caso {
    std::string peticion;
    std::string consulta;
    bool cerrar_envio;
  };
  const std::string q16384(16384, 'x');
  // Found requests include: no version part, text after the version, bare LF line ends, a line
  // ended only by the end of the stream, and a query of exactly 16384 bytes. cerrar_envio is true
  // where the request is complete only once the sender half-closes.
  const Caso casos[] = {
      {"GET /acceso?estado=a%20b&nonce=9.9~_-+ HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", "estado=a%20b&nonce=9.9~_-+",
       false},
      {"GET /acceso?a=1\r\n\r\n", "a=1", false},
      {"GET /acceso?a=1 HTTP/1.1 sobra #?/\xc3\xb1\r\n\r\n", "a=1", false},
      {"GET /acceso?a=1 HTTP/1.1\nHost: x\n\n", "a=1", true},
      {"GET /acceso?a=1 HTTP/1.1", "a=1", true},
      {"GET /acceso?" + q16384 + " HTTP/1.1\r\n\r\n", q16384, false},
      {"GET /acceso?" + q16384, q16384, true},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.peticion.substr(0, 60));
    // A new Espera for each case, because a found request ends the wait.
    Espera e;
    // The answer is read before get(): it arrives as the listener closes that peer.
    std::string respuesta = pedir(e.puerto, c.peticion, c.cerrar_envio);
    auto r = e.vuelta.get();
    EXPECT_EQ(respuesta, RESPUESTA_200);
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(r.valor(), c.consulta);
  }
}

TEST(EsperarVuelta, UnParQueNoEnviaNadaRecibeEl404TrasCincoSegundosSinRetenerANadie) {
  Espera e;
  // This peer connects and sends nothing.
  int callado = conectar(e.puerto);
  ASSERT_GE(callado, 0);
  auto inicio = std::chrono::steady_clock::now();
  // Served beside the silent peer, which has had nothing yet.
  EXPECT_EQ(pedir(e.puerto, "GET /otra HTTP/1.1\r\n\r\n"), RESPUESTA_404);
  EXPECT_FALSE(tiene_algo(callado));
  // The silent peer gets the 404 only once its own time runs out. The check below leaves a
  // half-second margin under the five seconds named in the test.
  EXPECT_EQ(leer_hasta_el_fin(callado), RESPUESTA_404);
  EXPECT_GE(std::chrono::steady_clock::now() - inicio, 4500ms);
  close(callado);
  EXPECT_TRUE(e.sigue_esperando());
  // Sent without a half-close: a complete request is enough for the listener to answer it.
  EXPECT_EQ(pedir(e.puerto, "GET /acceso?tras=1 HTTP/1.1\r\n\r\n", false), RESPUESTA_200);
  auto r = e.vuelta.get();
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r.valor(), "tras=1");
}

// Peers with a minute each: were they served in turn, the return would wait
// for all of them.
TEST(EsperarVuelta, CienParesCalladosNoRetrasanLaVuelta) {
  // Overall limit 120 s and 60 s per peer. Serving 100 silent peers in turn would take far longer
  // than the 60 s allowed below.
  Espera e(120s, 60s);
  Conexiones callados(e.puerto, 100);
  ASSERT_EQ(callados.abiertas(), 100u);
  auto vuelta =
      std::async(std::launch::async, [&] { return pedir(e.puerto, "GET /acceso?pronto=1 HTTP/1.1\r\n\r\n"); });
  ASSERT_EQ(vuelta.wait_for(60s), std::future_status::ready);
  EXPECT_EQ(vuelta.get(), RESPUESTA_200);
  auto r = e.vuelta.get();
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r.valor(), "pronto=1");
  // The wait closed them, unserved, once it had its query.
  for (int fd : callados.fds) EXPECT_EQ(leer_hasta_el_fin(fd), "");
}

// Beyond the bound the peer held longest gives way: answered on what it sent
// (nothing: the 404 page) and closed; the others, and a return, carry on.
TEST(EsperarVuelta, MasParesQueElTopeCierranAlMasAntiguo) {
  Espera e(120s, 60s);
  // One peer more than ACCESO_PARES_MAX, all silent.
  Conexiones callados(e.puerto, zurvo::ACCESO_PARES_MAX + 1);
  ASSERT_EQ(callados.abiertas(), zurvo::ACCESO_PARES_MAX + 1);
  // The first opened, and so the one held longest, is expected to be answered with the 404 and
  // closed.
  EXPECT_EQ(leer_hasta_el_fin(callados.fds[0]), RESPUESTA_404);
  for (std::size_t i = 1; i < callados.fds.size(); ++i) EXPECT_FALSE(tiene_algo(callados.fds[i])) << i;
  EXPECT_TRUE(e.sigue_esperando());

  EXPECT_EQ(pedir(e.puerto, "GET /acceso?con=tope HTTP/1.1\r\n\r\n"), RESPUESTA_200);
  auto r = e.vuelta.get();
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r.valor(), "con=tope");
  // The found request's own connection pushed the count over the bound again, so the next-oldest
  // peer got the 404. The rest were closed unanswered when the wait ended.
  EXPECT_EQ(leer_hasta_el_fin(callados.fds[1]), RESPUESTA_404);
  for (std::size_t i = 2; i < callados.fds.size(); ++i) EXPECT_EQ(leer_hasta_el_fin(callados.fds[i]), "") << i;
}

// Several peers that each send a byte every 150 ms, at once. Every receive would
// arrive well within a per-receive limit; each peer's own time in all is what
// ends it, and a peer beside them is served at once.
TEST(EsperarVuelta, ParesQueGoteanSuPeticionTienenCadaUnoSuTiempoEnTotal) {
  const std::string peticion = "GET /acceso?lento=1 HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
  // 1 s per peer, with one byte every 150 ms: about 6 or 7 bytes reach the listener before the
  // cut. That is well under half of this 49-byte request (24).
  Espera e(120s, 1s);
  std::vector<std::future<std::pair<std::size_t, std::string>>> goteos;
  for (int i = 0; i < 5; ++i) {
    // The lambdas capture `e` and `peticion` by reference. Both outlive the futures, whose results
    // are taken below.
    goteos.push_back(std::async(std::launch::async, [&] { return pedir_goteando(e.puerto, peticion, 150ms); }));
  }
  // Served while the five peers are still dripping.
  EXPECT_EQ(pedir(e.puerto, "GET /otra HTTP/1.1\r\n\r\n"), RESPUESTA_404);
  for (auto& g : goteos) {
    auto [enviados, respuesta] = g.get();
    EXPECT_EQ(respuesta, RESPUESTA_404);
    EXPECT_LT(enviados, peticion.size() / 2);
  }
  EXPECT_TRUE(e.sigue_esperando());
  EXPECT_EQ(pedir(e.puerto, "GET /acceso?rapido=1 HTTP/1.1\r\n\r\n"), RESPUESTA_200);
  auto r = e.vuelta.get();
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r.valor(), "rapido=1");
}

TEST(EsperarVuelta, ElPlazoVenceTambienMientrasSeAtiendeAUnPar) {
  const std::string peticion = "GET /acceso?lento=1 HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
  // The overall deadline is 1 s and the per-peer time 60 s, so only the deadline can cut off this
  // dripping peer. The peer gets the 404 and the wait fails.
  Espera e(1s, 60s);
  auto [enviados, respuesta] = pedir_goteando(e.puerto, peticion, 150ms);
  EXPECT_EQ(respuesta, RESPUESTA_404);
  EXPECT_LT(enviados, peticion.size() / 2);
  auto r = e.vuelta.get();
  ASSERT_FALSE(r.ok());
  // The message is the same whatever limit was passed.
  EXPECT_EQ(r.error(), "Han pasado más de diez minutos sin respuesta.");
  EXPECT_FALSE(acepta_conexiones(e.puerto));
}

// Peers that keep coming, each within its own time, do not push the deadline back.
TEST(EsperarVuelta, ParesSeguidosNoAplazanElPlazo) {
  Espera e(1s, 60s);
  auto inicio = std::chrono::steady_clock::now();
  // Each turn is a new dripping peer that sends a 404-bound request at 100 ms a byte. The 30 s cap
  // stops the loop if the deadline kept moving, and the failed result below then shows it.
  while (e.sigue_esperando() && std::chrono::steady_clock::now() - inicio < 30s) {
    pedir_goteando(e.puerto, "GET /otra HTTP/1.1\r\n\r\n", 100ms);
  }
  auto r = e.vuelta.get();
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "Han pasado más de diez minutos sin respuesta.");
}

TEST(EsperarVuelta, UnaPeticionHalladaCuyoParYaSeFueResuelveIgual) {
  Espera e;
  int fd = conectar(e.puerto);
  ASSERT_GE(fd, 0);
  // l_onoff 1 with l_linger 0 makes close() send a reset instead of an orderly close.
  linger cortar{1, 0};  // close with a reset: the answer has nowhere to go
  setsockopt(fd, SOL_SOCKET, SO_LINGER, &cortar, sizeof cortar);
  std::string peticion = "GET /acceso?ido=1 HTTP/1.1\r\n\r\n";
  send(fd, peticion.data(), peticion.size(), MSG_NOSIGNAL);
  // Closed right after sending, before any answer can arrive.
  close(fd);
  auto r = e.vuelta.get();
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r.valor(), "ido=1");
  EXPECT_FALSE(acepta_conexiones(e.puerto));
}

TEST(EsperarVuelta, SinPeticionHalladaVenceElPlazoYCierraLaEscucha) {
  Espera e(300ms);
  EXPECT_EQ(pedir(e.puerto, "GET /otra HTTP/1.1\r\n\r\n"), RESPUESTA_404);
  auto r = e.vuelta.get();
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "Han pasado más de diez minutos sin respuesta.");
  EXPECT_FALSE(acepta_conexiones(e.puerto));
  // A failed wait cannot be resumed.
  auto otra = zurvo::esperar_vuelta(e.escuchas, e.puerto, 0s);
  ASSERT_FALSE(otra.ok());
  EXPECT_EQ(otra.error(), "No hay ninguna entrada en curso.");
}

TEST(EscuchasDeAcceso, RegistrarCierraLaEscuchaAnterior) {
  EscuchasDeAcceso escuchas;
  auto primera = zurvo::abrir_escucha(escuchas);
  auto segunda = zurvo::abrir_escucha(escuchas);
  ASSERT_TRUE(primera.ok() && segunda.ok());
  // Two registrations get two different ports.
  EXPECT_NE(primera.valor(), segunda.valor());
  // Registering the second closed the first listener.
  EXPECT_FALSE(acepta_conexiones(primera.valor()));
  auto r = zurvo::esperar_vuelta(escuchas, primera.valor(), 0s);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "No hay ninguna entrada en curso.");
  // The second is still registered: a wait takes it and times out.
  r = zurvo::esperar_vuelta(escuchas, segunda.valor(), 0s);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "Han pasado más de diez minutos sin respuesta.");
}

TEST(EscuchasDeAcceso, UnaEscuchaEnEsperaNoLaCierraElSiguienteRegistro) {
  Espera primera;
  // Answered only once the wait holds the listener.
  EXPECT_EQ(pedir(primera.puerto, "GET /otra\r\n\r\n"), RESPUESTA_404);
  // Registering while a wait holds the first listener must not close that listener.
  auto otra = zurvo::abrir_escucha(primera.escuchas);
  ASSERT_TRUE(otra.ok());
  auto segunda =
      std::async(std::launch::async, [&] { return zurvo::esperar_vuelta(primera.escuchas, otra.valor(), 60s); });
  // Each listener resolves with its own query, in either order.
  EXPECT_EQ(pedir(otra.valor(), "GET /acceso?de=2\r\n\r\n"), RESPUESTA_200);
  EXPECT_EQ(pedir(primera.puerto, "GET /acceso?de=1\r\n\r\n"), RESPUESTA_200);
  EXPECT_EQ(segunda.get().valor(), "de=2");
  EXPECT_EQ(primera.vuelta.get().valor(), "de=1");
}

TEST(EscuchasDeAcceso, UnRegistroInutilizableNoRegistraNiEntrega) {
  EscuchasDeAcceso escuchas;
  auto puerto = zurvo::abrir_escucha(escuchas);
  ASSERT_TRUE(puerto.ok());
  // After this call, registering and waiting are both expected to fail with the same fixed text.
  zurvo::EstadoDePrueba::inutilizar(escuchas);
  auto nueva = zurvo::abrir_escucha(escuchas);
  ASSERT_FALSE(nueva.ok());
  EXPECT_EQ(nueva.error(), "el estado del acceso quedó inutilizable");
  auto r = zurvo::esperar_vuelta(escuchas, puerto.valor(), 0s);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "el estado del acceso quedó inutilizable");
}

}  // namespace
