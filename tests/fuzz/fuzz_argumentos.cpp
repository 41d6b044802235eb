// The dispatcher's argument decoding, on any JSON text: each read either gives
// the value a full parse of the same text holds under that key, or refuses
// with the channel's invalid-arguments message for that key and command; the
// first refusal ends the call, as it does for a command.
//
// Input: one byte per read (which decoder, which key) up to a newline, then
// the argument text.

#include <simdjson.h>

#include <array>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/argumentos.hpp"
#include "exigir.hpp"

namespace {

constexpr std::array<std::string_view, 8> CLAVES = {"ruta",    "desde", "tam",    "muestraMax",
                                                    "nombres", "datos", "estado", ""};
constexpr std::string_view ORDEN = "zr_prueba";

enum class Lectura { texto, entero, entero_u16, entero_opcional, textos, bytes };
constexpr int LECTURAS = 6;

// What a full parse says a read must give: a value, a refusal, or nothing
// certain (the text is not a well-formed object, or repeats the key).
struct Esperado {
  bool cierto = false;
  bool refusa = false;
  std::string texto;
  uint64_t entero = 0;
  std::optional<uint64_t> opcional;
  std::vector<std::string> textos;
  std::vector<uint8_t> bytes;
};

std::optional<uint64_t> entero_hasta(simdjson::dom::element e, uint64_t maximo) {
  uint64_t n;
  if (e.is_uint64() && !e.get_uint64().get(n) && n <= maximo) return n;
  return std::nullopt;
}

Esperado esperar(const simdjson::dom::object* obj, std::string_view clave, Lectura l) {
  Esperado r;
  if (!obj) return r;
  size_t veces = 0;
  simdjson::dom::element e;
  for (auto campo : *obj) {
    if (campo.key == clave) {
      if (veces++ == 0) e = campo.value;
    }
  }
  if (veces > 1) return r;
  r.cierto = true;
  if (veces == 0) {
    r.refusa = l != Lectura::entero_opcional;
    return r;
  }
  std::string_view s;
  simdjson::dom::array a;
  switch (l) {
    case Lectura::texto:
      r.refusa = e.get_string().get(s);
      r.texto = std::string(s);
      break;
    case Lectura::entero:
    case Lectura::entero_u16: {
      auto n = entero_hasta(e, l == Lectura::entero ? UINT64_MAX : 65535);
      r.refusa = !n;
      r.entero = n.value_or(0);
      break;
    }
    case Lectura::entero_opcional:
      if (e.is_null()) break;
      r.opcional = entero_hasta(e, UINT64_MAX);
      r.refusa = !r.opcional;
      break;
    case Lectura::textos:
      r.refusa = e.get_array().get(a);
      if (r.refusa) break;
      for (auto x : a) {
        if (x.get_string().get(s))
          r.refusa = true;
        else
          r.textos.emplace_back(s);
      }
      break;
    case Lectura::bytes:
      r.refusa = e.get_array().get(a);
      if (r.refusa) break;
      for (auto x : a) {
        auto n = entero_hasta(x, 255);
        if (!n)
          r.refusa = true;
        else
          r.bytes.push_back(static_cast<uint8_t>(*n));
      }
      break;
  }
  return r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* datos, size_t tam) {
  fuzz::Entrada in(datos, tam);
  std::string_view lecturas = in.hasta('\n');
  std::string_view json = in.resto();

  simdjson::dom::parser completo;
  simdjson::dom::element doc;
  simdjson::dom::object obj;
  bool es_objeto = !completo.parse(json.data(), json.size()).get(doc) && !doc.get_object().get(obj);

  base::Argumentos args(std::string(ORDEN), json);
  std::set<std::string_view> leidas;
  for (unsigned char b : lecturas) {
    auto l = static_cast<Lectura>(b % LECTURAS);
    std::string_view clave = CLAVES[(b / LECTURAS) % CLAVES.size()];
    // A command reads each of its keys once.
    if (!leidas.insert(clave).second) continue;
    Esperado e = esperar(es_objeto ? &obj : nullptr, clave, l);
    try {
      switch (l) {
        case Lectura::texto: {
          auto v = args.texto(clave);
          EXIGIR(!e.cierto || (!e.refusa && v == e.texto));
          break;
        }
        case Lectura::entero: {
          auto v = args.entero(clave);
          EXIGIR(!e.cierto || (!e.refusa && v == e.entero));
          break;
        }
        case Lectura::entero_u16: {
          auto v = args.entero_u16(clave);
          EXIGIR(!e.cierto || (!e.refusa && v == e.entero));
          break;
        }
        case Lectura::entero_opcional: {
          auto v = args.entero_opcional(clave);
          EXIGIR(!e.cierto || (!e.refusa && v == e.opcional));
          break;
        }
        case Lectura::textos: {
          auto v = args.textos(clave);
          EXIGIR(!e.cierto || (!e.refusa && v == e.textos));
          break;
        }
        case Lectura::bytes: {
          auto v = args.bytes(clave);
          EXIGIR(!e.cierto || (!e.refusa && v == e.bytes));
          break;
        }
      }
    } catch (const base::ErrorArgumento& err) {
      EXIGIR(!e.cierto || e.refusa);
      std::string marco = "invalid args `" + std::string(clave) + "` for command `" + std::string(ORDEN) + "`: ";
      EXIGIR(err.mensaje.starts_with(marco));
      EXIGIR(err.mensaje.size() > marco.size());
      break;
    }
  }
  return 0;
}
