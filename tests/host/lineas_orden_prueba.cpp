// The driver's input: lines cut from a stream however the reads fall, and the
// members of a line's JSON object, with every valid JSON text accepted.

#include <gtest/gtest.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "lineas_orden.hpp"

namespace {

using zurvo::LectorDeLineas;
using zurvo::miembros_de_objeto;

// Writes `trozos` to a pipe one write each and reads every line back.
std::vector<std::string> lineas_de(const std::vector<std::string>& trozos, std::size_t tam_bloque) {
  // Each call makes its own pipe, with p[0] read by this thread and p[1] written by the writer
  // thread; if pipe fails, that is recorded as a failure and the function carries on.
  int p[2];
  EXPECT_EQ(pipe(p), 0);
  // Writing on a separate thread lets a stream larger than the pipe buffer go through, because the
  // reader below drains the pipe while the writer fills it.
  std::thread escritor([&] {
    for (const auto& t : trozos) {
      std::size_t hecho = 0;
      while (hecho < t.size()) {
        // write may take fewer bytes than asked, so the loop resends the rest of the same piece;
        // on an error or a zero return it drops the rest of that piece and moves to the next.
        ssize_t n = write(p[1], t.data() + hecho, t.size() - hecho);
        if (n <= 0) break;
        hecho += static_cast<std::size_t>(n);
      }
    }
    // Closing the write end is what gives the reader end of stream, which is what lets a last line
    // with no '\n' come out and ends the while loop below.
    close(p[1]);
  });
  LectorDeLineas lector(p[0], tam_bloque);
  std::vector<std::string> lineas;
  while (auto l = lector.siguiente()) lineas.push_back(std::move(*l));
  escritor.join();
  close(p[0]);
  // Once the stream has ended, a further call must still return nullopt, not an empty line.
  EXPECT_EQ(lector.siguiente(), std::nullopt);
  return lineas;
}

TEST(LectorDeLineas, CortaLasLineasComoVenganLasLecturas) {
  const std::string largo(100'000, 'x');
  struct Caso {
    std::vector<std::string> trozos;
    std::vector<std::string> esperado;
  };
  // A final '\n' ends a line without adding an empty one, text after the last '\n' is still a
  // line, '\r' stays part of its line, and writes split mid-line are joined into one line.
  const Caso casos[] = {
      {{}, {}},
      {{"\n"}, {""}},
      {{"a\nb\n"}, {"a", "b"}},
      {{"a\nsin fin"}, {"a", "sin fin"}},
      {{"a", "b", "\n", "c"}, {"ab", "c"}},
      {{"\n\n\n"}, {"", "", ""}},
      {{"abcdefgh\n"}, {"abcdefgh"}},  // exactly one block of 8 bytes with its '\n' at the end
      {{"abcdefg\nh"}, {"abcdefg", "h"}},
      {{"abcdefgh", "\nz\n"}, {"abcdefgh", "z"}},  // the '\n' opens the next block
      {{"r\r\n"}, {"r\r"}},
      {{largo + "\n" + largo}, {largo, largo}},
      {{"a\n" + largo.substr(0, 5), largo.substr(5) + "\nb\n"}, {"a", largo, "b"}},
  };
  for (const auto& c : casos) {
    // Every case runs with 8- and 13-byte blocks, which cut lines at different places, and with a
    // 1 MiB block, which holds even the 100,000-byte lines whole.
    for (std::size_t bloque : {8u, 13u, 1u << 20}) {
      SCOPED_TRACE(std::to_string(c.trozos.size()) + " trozos, bloque " + std::to_string(bloque));
      EXPECT_EQ(lineas_de(c.trozos, bloque), c.esperado);
    }
  }
}

TEST(LectorDeLineas, MuchasLineasPequenasYUnaGrandeSalenEnteras) {
  std::vector<std::string> esperado;
  std::string flujo;
  for (int i = 0; i < 5000; ++i) {
    esperado.push_back("linea " + std::to_string(i) + std::string(static_cast<std::size_t>(i % 37), 'z'));
    if (i == 2500) esperado.back() += std::string(3'000'000, 'g');
    flujo += esperado.back() + "\n";
  }
  std::vector<std::string> trozos;
  // 65,521-byte writes share no boundary pattern with the 4096-byte blocks, so write ends and
  // block ends fall at shifting points inside lines.
  for (std::size_t i = 0; i < flujo.size(); i += 65'521) trozos.push_back(flujo.substr(i, 65'521));
  EXPECT_EQ(lineas_de(trozos, 4096), esperado);
}

// [line, whether it is one JSON object, its members as key=value text]
struct CasoMiembros {
  std::string linea;
  bool objeto;
  std::vector<std::string> miembros;
};

// Each value is rebuilt from its desde/hasta offsets into the line, so the check proves the
// offsets cover the raw text exactly; for {"a":1} the value spans 5..6 and gives "a=1".
std::vector<std::string> como_texto(const std::string& linea, const std::vector<zurvo::MiembroJson>& ms) {
  std::vector<std::string> r;
  for (const auto& m : ms) r.push_back(std::string(m.clave) + "=" + linea.substr(m.desde, m.hasta - m.desde));
  return r;
}

TEST(MiembrosDeObjeto, TodoTextoJsonValidoEsUnObjetoConSusMiembros) {
  const CasoMiembros casos[] = {
      {"{}", true, {}},
      {" \t{ }\r\n", true, {}},
      {R"({"orden":"zr_bloque","args":{"ruta":"/x","desde":18446744073709551616,"tam":1}})",
       true,
       {"orden=\"zr_bloque\"", R"(args={"ruta":"/x","desde":18446744073709551616,"tam":1})"}},
      {R"({"a":1e400,"b":-0.5E-7,"c":0,"d":-0})", true, {"a=1e400", "b=-0.5E-7", "c=0", "d=-0"}},
      {R"({"a" : [ 1 , [ ] , { } , [[{"x":[]}]] ] , "b" : { "c" : { } } })",
       true,
       {"a=[ 1 , [ ] , { } , [[{\"x\":[]}]] ]", R"(b={ "c" : { } })"}},
      {R"({"k\"e\u0079":"\ud800\n\\\/","x":true,"y":false,"z":null})",
       true,
       {R"(k\"e\u0079="\ud800\n\\\/")", "x=true", "y=false", "z=null"}},
      {"{\"ñ€𝄞\":\"ñ\"}", true, {"ñ€𝄞=\"ñ\""}},
      {R"({"a":1,"a":2})", true, {"a=1", "a=2"}},
      {"{\"a\":" + std::string(5000, '[') + std::string(5000, ']') + "}",
       true,
       {"a=" + std::string(5000, '[') + std::string(5000, ']')}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.linea.substr(0, 80));
    auto ms = miembros_de_objeto(c.linea);
    // Because this is an ASSERT inside the loop, the first case that is not accepted ends the
    // whole test.
    ASSERT_TRUE(ms.has_value());
    EXPECT_EQ(como_texto(c.linea, *ms), c.miembros);
  }
}

TEST(MiembrosDeObjeto, LoQueNoEsUnObjetoJsonSeRechaza) {
  // Rejected cases include leading zeros, a bare '.' or 'e' in a number, a raw tab or NUL inside a
  // string, bad UTF-8 (including an encoded surrogate), a trailing vertical tab, and one closing
  // bracket too few.
  const std::string casos[] = {
      "",
      "   ",
      "[]",
      "5",
      "\"texto\"",
      "{",
      "{}}",
      "{} {}",
      "{\"a\"}",
      "{\"a\":}",
      "{\"a\":1,}",
      "{,\"a\":1}",
      "{a:1}",
      "{'a':1}",
      "{\"a\":tru}",
      "{\"a\":nulll}",
      "{\"a\":01}",
      "{\"a\":1.}",
      "{\"a\":.5}",
      "{\"a\":+1}",
      "{\"a\":1e}",
      "{\"a\":-}",
      "{\"a\":[1,]}",
      "{\"a\":[1 2]}",
      "{\"a\":{\"b\":1]}",
      "{\"a\":\"sin cerrar}",
      "{\"a\":\"\\x\"}",
      "{\"a\":\"\\u12G4\"}",
      "{\"a\":\"\\u12\"}",
      "{\"a\":\"\t\"}",
      "{\"a\":\"\xff\"}",
      "{\"a\":\"\xed\xa0\x80\"}",
      std::string("{\"a\":\"\0\"}", 8),
      "{\"a\":1}\x0b",
      "{\"a\":" + std::string(5000, '[') + std::string(4999, ']') + "}",
  };
  for (const auto& linea : casos) {
    SCOPED_TRACE(linea);
    EXPECT_FALSE(miembros_de_objeto(linea).has_value());
  }
}

}  // namespace
