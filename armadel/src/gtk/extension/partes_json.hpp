#pragma once
// A large JSON list cut into lists of a few of its elements each, so the page's
// engine can parse it a part at a time, each part in a turn of its own of the
// web process's loop, and join the parts into the same list afterwards.

#include <cstddef>
#include <string_view>
#include <vector>

namespace armadel::partes_json {

// One part: the bytes [desde, hasta) of the text, between two of the list's own
// commas (or its brackets), and how many elements they hold if the text is valid.
struct Parte {
  std::size_t desde = 0;
  std::size_t hasta = 0;
  std::size_t elementos = 0;
};

inline bool es_blanco(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The parts of the list the text spells, each of at least `tam_parte` bytes but
// the last; empty when the text is not one list (what follows its closing
// bracket is not only whitespace, or it never closes) or when one part would
// hold it all. The text is not validated here: a part that is not valid JSON, or
// whose parsed list has another number of elements than `elementos` (a missing
// element: "[1,,2]"), means the whole text is not valid either.
inline std::vector<Parte> partes_de_lista(std::string_view texto, std::size_t tam_parte) {
  std::size_t i = 0;
  while (i < texto.size() && es_blanco(texto[i])) ++i;
  if (i == texto.size() || texto[i] != '[') return {};
  std::vector<Parte> partes;
  Parte actual{++i, 0, 1};
  int profundidad = 1;
  bool en_cadena = false;
  for (; i < texto.size(); ++i) {
    const char c = texto[i];
    if (en_cadena) {
      if (c == '\\') {
        ++i;
      } else if (c == '"') {
        en_cadena = false;
      }
      continue;
    }
    switch (c) {
      case '"':
        en_cadena = true;
        break;
      case '[':
      case '{':
        ++profundidad;
        break;
      case ']':
      case '}':
        if (--profundidad > 0) break;
        if (c != ']') return {};
        for (std::size_t j = i + 1; j < texto.size(); ++j) {
          if (!es_blanco(texto[j])) return {};
        }
        actual.hasta = i;
        if (partes.empty()) return {};
        partes.push_back(actual);
        return partes;
      case ',':
        if (profundidad > 1) break;
        if (i - actual.desde >= tam_parte) {
          actual.hasta = i;
          partes.push_back(actual);
          actual = Parte{i + 1, 0, 1};
        } else {
          ++actual.elementos;
        }
        break;
      default:
        break;
    }
  }
  return {};
}

}  // namespace armadel::partes_json
