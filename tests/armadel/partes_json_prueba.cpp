// A large JSON list cut into parts for the page's engine to parse one at a time:
// the parts cover the list's elements exactly, between its own commas, whatever
// the strings and nested values hold; a text that is not one list is not cut.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gtk/extension/partes_json.hpp"

namespace {

using armadel::partes_json::Parte;
using armadel::partes_json::partes_de_lista;

std::vector<std::string> textos(std::string_view t, const std::vector<Parte>& partes) {
  std::vector<std::string> r;
  for (const auto& p : partes) r.emplace_back(t.substr(p.desde, p.hasta - p.desde));
  return r;
}

std::vector<std::size_t> elementos(const std::vector<Parte>& partes) {
  std::vector<std::size_t> r;
  for (const auto& p : partes) r.push_back(p.elementos);
  return r;
}

TEST(PartesJson, SeCortaEntreLasComasDeLaLista) {
  struct Caso {
    const char* que;
    std::string texto;
    std::size_t tam_parte;
    std::vector<std::string> partes;
    std::vector<std::size_t> elementos;
  };
  const std::vector<Caso> casos = {
      {"one element a part", "[1,22,333]", 1, {"1", "22", "333"}, {1, 1, 1}},
      {"parts of at least the size", "[1,2,3,4,5,6,7]", 3, {"1,2", "3,4", "5,6", "7"}, {2, 2, 2, 1}},
      {"commas and brackets inside strings",
       R"(["a,b","],[","{,}",3])",
       1,
       {R"("a,b")", R"("],[")", R"("{,}")", "3"},
       {1, 1, 1, 1}},
      {"escaped quotes and backslashes",
       R"(["\",","\\",",\\\"",4])",
       1,
       {R"("\",")", R"("\\")", R"(",\\\"")", "4"},
       {1, 1, 1, 1}},
      {"commas inside nested values",
       R"([[1,2],{"a":[3,4],"b":5},6])",
       1,
       {"[1,2]", R"({"a":[3,4],"b":5})", "6"},
       {1, 1, 1}},
      {"whitespace around it all", " \t\r\n[ 1 ,\n2 ] \n", 1, {" 1 ", "\n2 "}, {1, 1}},
      // No part is empty: the parser then refuses "[,2]" as it refuses the whole.
      {"an element missing", "[1,,2]", 1, {"1", ",2"}, {1, 2}},
      // Parts of no element: their parsed lists are shorter than `elementos` says.
      {"a comma before the end", "[1,2,]", 1, {"1", "2", ""}, {1, 1, 1}},
      {"a blank element", "[1, ,2]", 1, {"1", " ", "2"}, {1, 1, 1}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.que);
    auto partes = partes_de_lista(c.texto, c.tam_parte);
    EXPECT_EQ(textos(c.texto, partes), c.partes);
    EXPECT_EQ(elementos(partes), c.elementos);
  }
}

TEST(PartesJson, LoQueNoEsUnaListaNoSeCorta) {
  struct Caso {
    const char* que;
    std::string texto;
    std::size_t tam_parte;
  };
  const std::vector<Caso> casos = {
      {"an object", R"({"a":1,"b":2})", 1},
      {"a string", R"("a,b,c")", 1},
      {"a number", "12", 1},
      {"nothing", "", 1},
      {"whitespace", "  ", 1},
      {"a list that never closes", "[1,2,3", 1},
      {"a string that never closes", R"([1,"2,3])", 1},
      {"a list closed by a brace", "[1,2}", 1},
      {"more after the list", "[1,2] [3]", 1},
      {"a byte-order mark first", "\xEF\xBB\xBF[1,2]", 1},
      {"an empty list", "[]", 1},
      {"a list that one part holds", "[1,2,3]", 100},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.que);
    EXPECT_TRUE(partes_de_lista(c.texto, c.tam_parte).empty());
  }
}

// Over a list of many values of every kind: the parts follow one another with
// one of the list's commas between them, hold every element once, and each but
// the last is at least the size asked for.
TEST(PartesJson, LasPartesCubrenLaListaEntera) {
  std::string t = "[";
  std::size_t n = 0;
  for (int i = 0; i < 5000; ++i, ++n) {
    if (i) t += ",";
    switch (i % 5) {
      case 0:
        t += std::to_string(i * 7919);
        break;
      case 1:
        t += R"("ñ,\"] )" + std::to_string(i) + "\"";
        break;
      case 2:
        t += R"({"k":[1,{"x":"}"}],"v":null})";
        break;
      case 3:
        t += " true ";
        break;
      default:
        t += R"([[],"\\",-0.5e3])";
        break;
    }
  }
  t += "]";
  for (std::size_t tam : {1, 100, 4096, 65536}) {
    SCOPED_TRACE(tam);
    auto partes = partes_de_lista(t, tam);
    ASSERT_FALSE(partes.empty());
    std::size_t total = 0;
    EXPECT_EQ(partes.front().desde, 1u);
    EXPECT_EQ(partes.back().hasta, t.size() - 1);
    for (std::size_t i = 0; i < partes.size(); ++i) {
      total += partes[i].elementos;
      if (i + 1 < partes.size()) {
        EXPECT_GE(partes[i].hasta - partes[i].desde, tam);
        EXPECT_EQ(t[partes[i].hasta], ',');
        EXPECT_EQ(partes[i + 1].desde, partes[i].hasta + 1);
      }
    }
    EXPECT_EQ(total, n);
  }
}

}  // namespace
