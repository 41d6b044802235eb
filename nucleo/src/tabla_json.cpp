// The `tabla` object of an open. Its sample's lists are most of it (tens of
// megabytes for a large file), so they are measured first, the object is
// written around room of their exact size, and the lists are then written into
// that room in runs of about a megabyte, side by side on every core.

#include <algorithm>

#include "base/memoria.hpp"
#include "base/paralelo.hpp"
#include "nucleo/csv.hpp"

namespace nucleo {

namespace {

// Bytes of values per run of a list written on its own.
constexpr uint64_t TRAMO_BYTES = uint64_t{1} << 20;
// With less sample than this the lists are written on the calling thread.
constexpr uint64_t EN_PARALELO_DESDE = uint64_t{4} << 20;

struct Tramo {
  size_t columna = 0;
  base::TramoDeTextos textos;
  size_t destino = 0;  // where it goes in the output
};

// Column j's values cut into runs of about TRAMO_BYTES, at least one value each.
void cortar_en_tramos(const ValoresMuestra& v, size_t j, std::vector<Tramo>& tramos) {
  const std::span<const uint64_t> fines = v.fines();
  for (size_t i = 0; i < fines.size();) {
    const uint64_t hasta = (i == 0 ? 0 : fines[i - 1]) + TRAMO_BYTES;
    const auto pasa = std::upper_bound(fines.begin() + static_cast<std::ptrdiff_t>(i), fines.end(), hasta);
    const size_t fin = std::min(static_cast<size_t>(pasa - fines.begin()) + 1, fines.size());
    tramos.push_back({j, {i, fin, 0, false}, 0});
    i = fin;
  }
}

}  // namespace

void escribir_perfil_json(EscritorJson& w, const PerfilColumna& p) {
  auto opcional = [&](const char* k, const std::optional<double>& v) {
    if (v) {
      w.clave(k);
      w.numero(*v);
    }
  };
  w.empezar_objeto();
  w.clave("faltantes");
  w.entero(p.faltantes);
  opcional("max", p.max);
  opcional("media", p.media);
  opcional("min", p.min);
  w.clave("n");
  w.entero(p.n);
  w.clave("nombre");
  w.texto(p.nombre);
  w.clave("numericos");
  w.entero(p.numericos);
  w.clave("propFaltantes");
  w.numero(p.propFaltantes);
  opcional("sd", p.sd);
  opcional("suma", p.suma);
  w.clave("tipo");
  w.texto(p.tipo);
  w.clave("unicos");
  w.entero(p.unicos);
  w.clave("unicosExactos");
  w.booleano(p.unicosExactos);
  opcional("varianza", p.varianza);
  w.terminar_objeto();
}

void escribir_valores_json(EscritorJson& w, const ValoresMuestra& valores) {
  w.lista_de_textos(valores.bytes(), valores.fines());
}

void escribir_tabla_json(EscritorJson& w, const TablaLeida& t, std::vector<TramoJson>* valores_en) {
  std::vector<Tramo> tramos;
  uint64_t bytes_muestra = 0;
  for (size_t j = 0; j < t.columnas.size(); ++j) {
    cortar_en_tramos(t.columnas[j].valores, j, tramos);
    bytes_muestra += t.columnas[j].valores.bytes().size();
  }
  const unsigned hilos = bytes_muestra < EN_PARALELO_DESDE ? 1 : 0;
  base::en_paralelo(tramos.size(), [&](size_t k) {
    const ValoresMuestra& v = t.columnas[tramos[k].columna].valores;
    tramos[k].textos = base::medir_textos(v.bytes(), v.fines(), tramos[k].textos.primero, tramos[k].textos.ultimo);
  }, hilos);

  size_t estimado = 256 + t.perfil.size() * 320;
  for (const auto& c : t.columnas) estimado += c.nombre.size() + 32;
  for (const Tramo& tr : tramos) estimado += tr.textos.largo;
  // Tens of megabytes written once, front to back: faulted in large pages.
  base::reservar(w.salida(), w.salida().size() + estimado);

  w.empezar_objeto();
  w.clave("bytes");
  w.entero(t.bytes);
  w.clave("columnas");
  w.empezar_lista();
  size_t k = 0;
  for (size_t j = 0; j < t.columnas.size(); ++j) {
    w.empezar_objeto();
    w.clave("nombre");
    w.texto(t.columnas[j].nombre);
    w.clave("valores");
    const size_t desde = w.salida().size();
    w.empezar_lista();
    size_t largo = 0;
    const size_t primero = k;
    for (; k < tramos.size() && tramos[k].columna == j; ++k) largo += tramos[k].textos.largo;
    size_t destino = w.hueco(largo);
    for (size_t i = primero; i < k; ++i) {
      tramos[i].destino = destino;
      destino += tramos[i].textos.largo;
    }
    w.terminar_lista();
    if (valores_en) valores_en->push_back({desde, w.salida().size()});
    w.terminar_objeto();
  }
  w.terminar_lista();
  w.clave("filas");
  w.entero(t.filas);
  w.clave("filasMuestra");
  w.entero(t.filasMuestra);
  w.clave("ms");
  w.entero_u128(t.ms);
  w.clave("muestreada");
  w.booleano(t.muestreada);
  w.clave("perfil");
  w.empezar_lista();
  for (const auto& p : t.perfil) escribir_perfil_json(w, p);
  w.terminar_lista();
  w.clave("separador");
  const char sep = static_cast<char>(t.separador);
  // A byte above 0x7F is not a character of its own; keep the text valid UTF-8.
  w.texto(t.separador < 0x80 ? std::string(1, sep) : std::string("\xEF\xBF\xBD"));
  w.terminar_objeto();

  char* salida = w.salida().data();
  base::en_paralelo(tramos.size(), [&](size_t i) {
    const ValoresMuestra& v = t.columnas[tramos[i].columna].valores;
    base::escribir_textos(salida + tramos[i].destino, v.bytes(), v.fines(), tramos[i].textos);
  }, hilos);
}

}  // namespace nucleo
