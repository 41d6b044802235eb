// The project file-name rule: which names a project folder may hold.

#include "nombre_de_proyecto.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

using zurvo::nombre_de_proyecto;

// Names are measured in bytes, up to 128, and the extensions are matched case-sensitively.
// Something must come before the dot, but spaces or a '-' are enough, as in "   .md" and "-.R".
// The manifest name is accepted only in its exact lower-case form.
TEST(NombreDeProyecto, Aceptados) {
  const std::string aceptados[] = {
      ".zurvo-manifiesto.json",
      "plan.zurvo",
      "datos.csv",
      "analisis.R",
      "analisis.py",
      "banco.R",
      "banco.py",
      "zurvo.Rproj",
      "README.md",
      "notas.txt",
      "tabla.json",
      "Mezcla de_Letras-09 y Cifras.csv",
      " empieza con espacio.txt",
      "   .md",
      "-.R",
      std::string(124, 'a') + ".csv",  // 128 bytes
  };
  for (const auto& n : aceptados) EXPECT_TRUE(nombre_de_proyecto(n)) << "«" << n << "»";
}

// 125 + 4 bytes is one past the limit. Names are also refused for a second dot, a trailing space,
// a path separator or drive colon, control or non-ASCII bytes, punctuation such as '(' '*' '+', an
// extension with the wrong case, or an extension outside the set.
TEST(NombreDeProyecto, Rechazados) {
  const std::string rechazados[] = {
      "",
      std::string(125, 'a') + ".csv",  // 129 bytes
      ".R",
      ".oculto",
      ".ZURVO-MANIFIESTO.JSON",
      ".zurvo-manifiesto.JSON",
      ".zurvo-manifiesto.json ",
      "sinpunto",
      "termina.",
      ".csv",
      "datos.CSV",
      "analisis.r",
      "zurvo.rproj",
      "datos.tsv",
      "libro.xlsx",
      "datos.csv.bak",
      "datos.2024.csv",
      "datos..csv",
      "a/b.csv",
      "../datos.csv",
      "/etc.txt",
      "a\\b.csv",
      "c:datos.csv",
      "dat\tos.csv",
      "dat\nos.csv",
      "dat\x7Fos.csv",
      "dat\xC2\x85os.csv",  // U+0085
      std::string("dat\0os.csv", 10),
      "año.csv",
      "datos(1).csv",
      "dat*s.csv",
      "a+b.csv",
      "datos.csv ",
      "datos. csv",
  };
  for (const auto& n : rechazados) EXPECT_FALSE(nombre_de_proyecto(n)) << "«" << n << "»";
}

}  // namespace
