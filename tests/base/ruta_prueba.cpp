/*
 * Table-driven checks of base::nombre_de_ruta, the last path component, and base::partir_ruta, the
 * split into folder and name.
 */
#include "base/ruta.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace {

TEST(NombreDeRuta, UltimoComponente) {
  // Trailing separators and "." are dropped before taking the name: "/a/b/./" gives "b". "..", "/"
  // and "" give an empty name.
  const std::pair<std::string, std::string> casos[] = {
      {"/a/b.csv", "b.csv"}, {"b.csv", "b.csv"}, {"/a/b/", "b"}, {"/a/b/.", "b"}, {"/a/b/./", "b"}, {"/", ""}, {"", ""},
      {"a/..", ""},          {"..", ""},         {".", ""},      {"./x", "x"},    {"//x//", "x"},
  };
  for (const auto& [ruta, nombre] : casos) EXPECT_EQ(base::nombre_de_ruta(ruta), nombre) << ruta;
}

TEST(PartirRuta, CarpetaYNombreEnLaUltimaBarra) {
  struct Caso {
    const char* ruta;
    const char* carpeta;
    const char* nombre;
  };
  // Unlike nombre_de_ruta, this splits at the last separator as it stands. For example, "a//b"
  // gives "a/" and "b", and a path with no separator gets the folder ".".
  const Caso casos[] = {
      {"/usr/bin/zurvo", "/usr/bin", "zurvo"},
      {"zurvo", ".", "zurvo"},
      {"/zurvo", "/", "zurvo"},
      {"a/b", "a", "b"},
      // A trailing separator or dot is kept as it is: the name then names no file.
      {"a/b/", "a/b", ""},
      {"a/.", "a", "."},
      {"a/..", "a", ".."},
      {"/", "/", ""},
      {"", ".", ""},
      {"//x", "/", "x"},
      {"a//b", "a/", "b"},
  };
  for (const auto& c : casos) {
    // Labels every failure in this iteration with the path under test.
    SCOPED_TRACE(c.ruta);
    base::PartesDeRuta p = base::partir_ruta(c.ruta);
    EXPECT_EQ(p.carpeta, c.carpeta);
    EXPECT_EQ(p.nombre, c.nombre);
  }
}

}  // namespace
