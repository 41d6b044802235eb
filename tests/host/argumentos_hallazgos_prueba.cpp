// Argument texts the fuzzer found mishandled: lookups after a malformed part
// of the text, keys written with escapes, and many lookups on such a text.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "argumentos.hpp"

namespace {

using zurvo::Argumentos;

std::string leer(Argumentos& a, const std::function<std::string(Argumentos&)>& f) {
  try {
    return f(a);
  } catch (const zurvo::ErrorArgumento& e) {
    return e.mensaje;
  }
}

std::string texto(Argumentos& a, std::string_view k) {
  return leer(a, [&](Argumentos& x) { return x.texto(k); });
}
std::string entero(Argumentos& a, std::string_view k) {
  return leer(a, [&](Argumentos& x) { return std::to_string(x.entero(k)); });
}

std::string falta(std::string_view k) {
  return "invalid args `" + std::string(k) + "` for command `zr_c`: command zr_c missing required key " +
         std::string(k);
}

TEST(ArgumentosHallazgos, UnaParteMalFormadaNoRompeLasLecturasSiguientes) {
  struct Caso {
    std::string json;
    std::vector<std::string> esperado;  // ruta, tam, desde, then ruta again
  };
  const Caso casos[] = {
      // The parser meets the malformed part while looking for "tam"; before the
      // fix the next lookup used the abandoned parser.
      {R"({"ruta":"/tmps2[":,0/x.csv","#desde":"/tmp/x.c6})",
       {"/tmps2[", falta("tam"), falta("desde"), falta("ruta")}},
      {R"({"ruta":"x","a":"sin cerrar})", {falta("ruta"), falta("tam"), falta("desde"), falta("ruta")}},
      {"{\"ruta\":\"x\",\"a\":\"\xff\xfe\"}", {falta("ruta"), falta("tam"), falta("desde"), falta("ruta")}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.json);
    Argumentos a("zr_c", c.json);
    std::vector<std::string> obtenido = {texto(a, "ruta"), entero(a, "tam"), entero(a, "desde"), texto(a, "ruta")};
    EXPECT_EQ(obtenido, c.esperado);
  }
}

TEST(ArgumentosHallazgos, UnaClaveEscritaConEscapesEsLaClaveQueDeletrea) {
  struct Caso {
    const char* json;
    const char* ruta;
  };
  const Caso casos[] = {
      {R"({"r\u0075ta":"x"})", "x"},
      {R"({"desde":1,"\u0072\u0075\u0074\u0061":"y","tam":2})", "y"},
      {R"({"ru\"ta":"no","ruta":"s\u00ed"})", "sí"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.json);
    Argumentos a("zr_c", c.json);
    EXPECT_EQ(entero(a, "muestraMax"), falta("muestraMax"));
    EXPECT_EQ(texto(a, "ruta"), c.ruta);
  }
}

TEST(ArgumentosHallazgos, MuchasBusquedasEnUnTextoConEscapes) {
  std::string largo(3000, 'a');
  std::string json = "{\"" + largo + "\":1,\"x\":\"\\n\",\"tam\":5}";
  Argumentos a("zr_c", json);
  for (const char* k : {"b", "c", "d", "e", "f", "g", "h", "i"}) EXPECT_EQ(texto(a, k), falta(k));
  EXPECT_EQ(entero(a, "tam"), "5");
  EXPECT_EQ(entero(a, largo), "1");
  EXPECT_EQ(texto(a, "x"), "\n");
}

}  // namespace
