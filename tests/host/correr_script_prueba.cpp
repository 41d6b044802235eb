// The script runner: the joined, cut output and the run itself with a short
// time limit (a shell stands in for the interpreter).

#include "correr_script.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <simdjson.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>

namespace {

using namespace std::chrono_literals;
using zurvo::CORRER_SALIDA_MAX;

// Appended right after the kept bytes whenever output is cut; it begins with a newline.
const std::string MARCA = "\n… (salida recortada por Zurvo)";

std::string veces(std::string_view s, std::size_t n) {
  std::string out;
  out.reserve(s.size() * n);
  for (std::size_t i = 0; i < n; ++i) out.append(s);
  return out;
}

// Standard output and then standard error are joined with no separator, each decoded on its own
// with bad bytes replaced by the three-byte U+FFFD, and cut to CORRER_SALIDA_MAX bytes without
// splitting a character. For example, one 'a' short of the limit plus the two-byte é is one byte
// over the limit, so the é is dropped. 174763 bytes of 0xFF become that many three-byte
// replacements, and 174762 of them are kept. In the stream case, the trailing \xE2 and the leading
// \x82\xAC are not joined into one character; they become three replacements.
TEST(UnirSalida, CorteYDecodificacion) {
  const std::string ffd = "\xEF\xBF\xBD";
  struct Caso {
    const char* que;
    std::string salida, error, esperado;
    bool recortada;
  };
  const Caso casos[] = {
      {"exactly the limit stays whole", std::string(CORRER_SALIDA_MAX, 'a'), "", std::string(CORRER_SALIDA_MAX, 'a'),
       false},
      {"the limit split across both streams", std::string(300000, 'a'), std::string(CORRER_SALIDA_MAX - 300000, 'b'),
       std::string(300000, 'a') + std::string(CORRER_SALIDA_MAX - 300000, 'b'), false},
      {"one byte more is cut", std::string(CORRER_SALIDA_MAX + 1, 'a'), "", std::string(CORRER_SALIDA_MAX, 'a') + MARCA,
       true},
      {"the cut falls inside standard error", std::string(CORRER_SALIDA_MAX - 2, 'a'), "bcd",
       std::string(CORRER_SALIDA_MAX - 2, 'a') + "bc" + MARCA, true},
      {"a two-byte character straddling the cut is dropped", std::string(CORRER_SALIDA_MAX - 1, 'a') + "é", "",
       std::string(CORRER_SALIDA_MAX - 1, 'a') + MARCA, true},
      {"a three-byte character straddling the cut is dropped", std::string(CORRER_SALIDA_MAX - 2, 'a') + "€", "",
       std::string(CORRER_SALIDA_MAX - 2, 'a') + MARCA, true},
      {"a character ending at the limit is kept", std::string(CORRER_SALIDA_MAX - 2, 'a') + "é", "z",
       std::string(CORRER_SALIDA_MAX - 2, 'a') + "é" + MARCA, true},
      {"replacement characters count as three bytes", veces("\xFF", 174763), "", veces(ffd, 174762) + MARCA, true},
      {"no separator between the streams", "sin fin de línea", "error\n", "sin fin de líneaerror\n", false},
      {"each stream is decoded on its own", "x\xFFy\xE2", "\x82\xACz", "x" + ffd + "y" + ffd + ffd + ffd + "z", false},
      {"nothing at all", "", "", "", false},
  };
  for (const auto& c : casos) {
    auto [salida, recortada] = zurvo::unir_salida(c.salida, c.error);
    EXPECT_EQ(recortada, c.recortada) << c.que;
    EXPECT_TRUE(salida == c.esperado) << c.que << ": " << salida.size() << " bytes, expected " << c.esperado.size();
  }
}

// The streams are fed to retener in 64 KiB pieces, as a reader would get them. What is retained
// may stay within four bytes past the limit and still gives the same cut as the whole input; in
// the third case the four-byte "uno\n" leaves room for CORRER_SALIDA_MAX - 4 bytes of the error
// stream.
TEST(UnirSalida, LoRetenidoBastaParaElCorte) {
  struct Caso {
    const char* que;
    std::string salida, error, esperado;
  };
  const Caso casos[] = {
      {"a megabyte of output", std::string(1 << 20, 'a'), "fin", std::string(CORRER_SALIDA_MAX, 'a') + MARCA},
      {"two-byte characters kept up to the middle of one", "a" + veces("é", 300000), "",
       "a" + veces("é", CORRER_SALIDA_MAX / 2 - 1) + MARCA},
      {"a long standard error after a short output", "uno\n", std::string(1 << 20, 'e'),
       "uno\n" + std::string(CORRER_SALIDA_MAX - 4, 'e') + MARCA},
  };
  for (const auto& c : casos) {
    std::string salida, error;
    for (std::size_t i = 0; i < c.salida.size(); i += 65536)
      zurvo::retener(salida, std::string_view(c.salida).substr(i, 65536));
    for (std::size_t i = 0; i < c.error.size(); i += 65536)
      zurvo::retener(error, std::string_view(c.error).substr(i, 65536));
    EXPECT_LE(salida.size(), CORRER_SALIDA_MAX + 4) << c.que;
    auto [unida, recortada] = zurvo::unir_salida(salida, error);
    EXPECT_TRUE(recortada) << c.que;
    EXPECT_TRUE(unida == c.esperado) << c.que;
  }
}

// Only the exact lowercase names "python" and "r" are known, each with its candidate programs in
// order and its script name. Case variants, a trailing space, the empty text and the program's own
// name are all refused.
TEST(Programa, SoloLaTablaExacta) {
  auto py = zurvo::programa("python");
  ASSERT_TRUE(py);
  EXPECT_EQ(py->candidatos, (std::vector<std::string>{"python3", "python"}));
  EXPECT_EQ(py->script, "analisis.py");
  auto r = zurvo::programa("r");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->candidatos, std::vector<std::string>{"Rscript"});
  EXPECT_EQ(r->script, "analisis.R");
  for (const char* v : {"R", "Python", "py", "", "python ", "PYTHON", "rscript"}) EXPECT_FALSE(zurvo::programa(v)) << v;
}

// Runs a shell script as if it were the interpreter, in a temporary directory of its own.
class CorrerConShell : public ::testing::Test {
 protected:
  // TMPDIR points at a fresh directory, so correr can check that the run left nothing in it.
  void SetUp() override {
    char plantilla[] = "/tmp/correr-prueba-XXXXXX";
    ASSERT_NE(mkdtemp(plantilla), nullptr);
    tmp_ = plantilla;
    setenv("TMPDIR", tmp_.c_str(), 1);
  }
  void TearDown() override {
    unsetenv("TMPDIR");
    std::filesystem::remove_all(tmp_);
  }

  struct Resultado {
    int64_t codigo;
    bool vencio;
    double segundos;
    std::string salida;
  };

  // The "python" entry is run with "sh" as its only candidate, and the JSON reply is read into
  // codigo, vencioElTiempo, segundos and salida. On failure a zeroed result is returned after the
  // failure has been recorded.
  Resultado correr(const std::string& script, std::chrono::nanoseconds limite) {
    auto r = zurvo::correr_script("python", {"sh"}, "analisis.sh", script, "", limite);
    EXPECT_TRUE(r.ok()) << r.error();
    if (!r.ok()) return {};
    simdjson::dom::parser parser;
    simdjson::dom::element doc = parser.parse(r.valor());
    EXPECT_TRUE(std::filesystem::is_empty(tmp_)) << "the run folder is left behind";
    return {int64_t(doc["codigo"]), bool(doc["vencioElTiempo"]), double(doc["segundos"]),
            std::string(std::string_view(doc["salida"]))};
  }

  std::string tmp_;
};

// Output printed before the limit is kept. A run ended by the limit reports code -1 and at least
// the one second waited; the upper bound is loose for slow machines.
TEST_F(CorrerConShell, PasadoElLimiteSeMataYQuedaLoImpreso) {
  auto r = correr("echo antes; exec sleep 30", 1s);
  EXPECT_TRUE(r.vencio);
  EXPECT_EQ(r.codigo, -1);
  EXPECT_EQ(r.salida, "antes\n");
  EXPECT_GE(r.segundos, 1.0);
  EXPECT_LT(r.segundos, 20.0);
}

TEST_F(CorrerConShell, DentroDelLimiteTerminaSolo) {
  auto r = correr("echo hola; exit 7", 30s);
  EXPECT_FALSE(r.vencio);
  EXPECT_EQ(r.codigo, 7);
  EXPECT_EQ(r.salida, "hola\n");
}

// The background sleep outlives the shell and can keep the output pipes open, yet the reply
// arrives well before its 60 seconds. $! prints its pid, so the test kills it afterwards.
TEST_F(CorrerConShell, UnNietoQueRetieneLasTuberiasNoDetieneLaRespuesta) {
  auto r = correr("sleep 60 & echo $!", 30s);
  EXPECT_FALSE(r.vencio);
  EXPECT_EQ(r.codigo, 0);
  ASSERT_FALSE(r.salida.empty());
  kill(static_cast<pid_t>(std::stol(r.salida)), SIGKILL);
  EXPECT_LT(r.segundos, 20.0);
}

// SIGPIPE is ignored in the test process only around the run. Ignored signals stay ignored across
// exec, so code -1 with no "sigue" shows that the shell had the default action and died from the
// signal it sent itself.
TEST_F(CorrerConShell, ElInterpreteNoHeredaSigpipeIgnorado) {
  auto anterior = signal(SIGPIPE, SIG_IGN);
  auto r = correr("kill -PIPE $$; echo sigue", 30s);
  signal(SIGPIPE, anterior);
  EXPECT_EQ(r.codigo, -1);
  EXPECT_EQ(r.salida, "");
}

}  // namespace
