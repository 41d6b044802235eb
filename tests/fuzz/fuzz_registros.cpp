// The decoder's lists and records, on any JSON text: pairs of texts, named
// lists of texts, a text or an object's member, one of a closed set of texts.
// Each read either gives what a full parse of the same text holds under the
// key, or refuses with the invalid-arguments message for that key.
//
// Input: one byte (which decoder), then the argument text.

#include <simdjson.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/argumentos.hpp"
#include "exigir.hpp"

namespace {

constexpr std::string_view CLAVE = "k";
constexpr std::string_view ORDEN = "zr_prueba";

enum class Lectura { pares, listas, texto_o_miembro, variante };
constexpr int LECTURAS = 4;

// What a full parse says a read must give: a value, a refusal, or nothing
// certain (the text is not a well-formed object, or repeats a key the read
// looks up by name).
struct Esperado {
  bool cierto = true;
  bool refusa = false;
  std::vector<std::pair<std::string, std::string>> pares;
  std::vector<base::ListaConNombre> listas;
  std::optional<std::string> texto;
  std::optional<std::size_t> variante;
};

// The members of `o` named `clave`.
std::vector<simdjson::dom::element> miembros(simdjson::dom::object o, std::string_view clave) {
  std::vector<simdjson::dom::element> r;
  for (auto campo : o) {
    if (campo.key == clave) r.push_back(campo.value);
  }
  return r;
}

bool texto_de(simdjson::dom::element e, std::string& s) {
  std::string_view v;
  if (e.get_string().get(v)) return false;
  s = std::string(v);
  return true;
}

void esperar_pares(simdjson::dom::element v, Esperado& r) {
  simdjson::dom::array lista;
  if (v.get_array().get(lista)) {
    r.refusa = true;
    return;
  }
  for (auto x : lista) {
    std::pair<std::string, std::string> par;
    simdjson::dom::object o;
    simdjson::dom::array a;
    if (!x.get_object().get(o)) {
      auto n = miembros(o, "n"), c = miembros(o, "c");
      r.refusa = n.size() != 1 || c.size() != 1 || !texto_de(n[0], par.first) || !texto_de(c[0], par.second);
    } else if (!x.get_array().get(a)) {
      std::vector<simdjson::dom::element> es(a.begin(), a.end());
      r.refusa = es.size() != 2 || !texto_de(es[0], par.first) || !texto_de(es[1], par.second);
    } else {
      r.refusa = true;
    }
    if (r.refusa) return;
    r.pares.push_back(std::move(par));
  }
}

void esperar_listas(simdjson::dom::element v, Esperado& r) {
  if (v.is_null()) return;
  simdjson::dom::array lista;
  if (v.get_array().get(lista)) {
    r.refusa = true;
    return;
  }
  for (auto x : lista) {
    simdjson::dom::object o;
    if (x.get_object().get(o)) {
      r.refusa = true;
      return;
    }
    auto nombre = miembros(o, "name"), textos = miembros(o, "extensions");
    // The decoder finds a repeated member by where it stands, not by the first.
    if (nombre.size() > 1 || textos.size() > 1) {
      r.cierto = false;
      return;
    }
    base::ListaConNombre l;
    simdjson::dom::array a;
    if (nombre.empty() || !texto_de(nombre[0], l.nombre) || textos.empty() || textos[0].get_array().get(a)) {
      r.refusa = true;
      return;
    }
    for (auto t : a) {
      std::string s;
      if (!texto_de(t, s)) {
        r.refusa = true;
        return;
      }
      l.textos.push_back(std::move(s));
    }
    r.listas.push_back(std::move(l));
  }
}

void esperar_texto_o_miembro(simdjson::dom::element v, Esperado& r) {
  std::string s;
  simdjson::dom::object o;
  if (texto_de(v, s)) {
    r.texto = std::move(s);
  } else if (!v.get_object().get(o)) {
    auto label = miembros(o, "label");
    if (label.size() > 1) r.cierto = false;
    if (label.size() == 1) {
      r.refusa = !texto_de(label[0], s);
      r.texto = std::move(s);
    }
  } else {
    r.refusa = true;
  }
}

void esperar_variante(simdjson::dom::element v, Esperado& r) {
  if (v.is_null()) return;
  std::string s;
  if (!texto_de(v, s)) {
    r.refusa = true;
    return;
  }
  const std::string_view variantes[] = {"info", "warning", "error"};
  for (std::size_t i = 0; i < 3; ++i) {
    if (s == variantes[i]) r.variante = i;
  }
  r.refusa = !r.variante;
}

Esperado esperar(const simdjson::dom::object* obj, Lectura l) {
  Esperado r;
  if (!obj) {
    r.cierto = false;
    return r;
  }
  auto v = miembros(*obj, CLAVE);
  if (v.size() > 1) {
    r.cierto = false;
    return r;
  }
  if (v.empty() || (v[0].is_null() && l == Lectura::texto_o_miembro)) {
    // Required keys are refused; the optional ones are not given.
    r.refusa = l == Lectura::pares || l == Lectura::texto_o_miembro;
    return r;
  }
  switch (l) {
    case Lectura::pares:
      esperar_pares(v[0], r);
      break;
    case Lectura::listas:
      esperar_listas(v[0], r);
      break;
    case Lectura::texto_o_miembro:
      esperar_texto_o_miembro(v[0], r);
      break;
    case Lectura::variante:
      esperar_variante(v[0], r);
      break;
  }
  return r;
}

bool iguales(const std::vector<base::ListaConNombre>& a, const std::vector<base::ListaConNombre>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i].nombre != b[i].nombre || a[i].textos != b[i].textos) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* datos, size_t tam) {
  fuzz::Entrada in(datos, tam);
  auto l = static_cast<Lectura>(in.byte() % LECTURAS);
  std::string_view json = in.resto();

  simdjson::dom::parser completo;
  simdjson::dom::element doc;
  simdjson::dom::object obj;
  bool es_objeto = !completo.parse(json.data(), json.size()).get(doc) && !doc.get_object().get(obj);
  Esperado e = esperar(es_objeto ? &obj : nullptr, l);

  base::Argumentos args(ORDEN, json);
  try {
    switch (l) {
      case Lectura::pares: {
        auto v = args.pares(CLAVE, "Par", "n", "c");
        EXIGIR(!e.cierto || (!e.refusa && v == e.pares));
        break;
      }
      case Lectura::listas: {
        auto v = args.listas_con_nombre_opcional(CLAVE, "filter", "name", "extensions");
        EXIGIR(!e.cierto || (!e.refusa && iguales(v, e.listas)));
        break;
      }
      case Lectura::texto_o_miembro: {
        auto v = args.texto_o_miembro(CLAVE, "label");
        EXIGIR(!e.cierto || (!e.refusa && v == e.texto));
        break;
      }
      case Lectura::variante: {
        auto v = args.variante_opcional(CLAVE, {"info", "warning", "error"});
        EXIGIR(!e.cierto || (!e.refusa && v == e.variante));
        break;
      }
    }
  } catch (const base::ErrorArgumento& err) {
    EXIGIR(!e.cierto || e.refusa);
    const std::string marco = "invalid args `" + std::string(CLAVE) + "` for command `" + std::string(ORDEN) + "`: ";
    EXIGIR(err.mensaje.starts_with(marco));
    EXIGIR(err.mensaje.size() > marco.size());
  }
  return 0;
}
