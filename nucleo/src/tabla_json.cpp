// The `tabla` object of an open. Its sample's lists are most of it (tens or
// hundreds of megabytes for a large file), so they are measured first, the
// object is written around room of their exact size, and the lists are then
// written into that room in pieces of about a megabyte, side by side on every
// core.

#include <algorithm>
#include <functional>

#include "base/memoria.hpp"
#include "base/paralelo.hpp"
#include "nucleo/csv.hpp"

namespace nucleo {

namespace {

using Tramo = ValoresMuestra::Tramo;

// Bytes of values per piece of a list written on its own.
constexpr uint64_t TAREA_BYTES = uint64_t{1} << 20;
// With less sample than this the lists are written on the calling thread.
constexpr uint64_t EN_PARALELO_DESDE = uint64_t{4} << 20;
// Bytes of sample whose lists are made room for and written at a time.
constexpr uint64_t TROZO_SALIDA = uint64_t{32} << 20;

// The ends of run t's values as the list writer takes them, with a 0 in
// front: from index 1 on, every value has a comma before it; from index 0 of
// the rest, the first has none (the list's first value).
void fines_de(const Tramo& t, std::vector<uint64_t>& f) {
  f.resize(t.n + 1);
  f[0] = 0;
  for (size_t k = 0; k < t.n; ++k) f[k + 1] = t.fin(k);
}

base::TramoDeTextos medir_tramo(const Tramo& t, bool primero_de_la_lista, std::vector<uint64_t>& f) {
  fines_de(t, f);
  const std::string_view bytes(t.bytes, t.largo);
  if (primero_de_la_lista) return base::medir_textos(bytes, std::span<const uint64_t>(f).subspan(1), 0, t.n);
  return base::medir_textos(bytes, f, 1, t.n + 1);
}

char* escribir_tramo(char* o, const Tramo& t, bool primero_de_la_lista, const base::TramoDeTextos& m,
                     std::vector<uint64_t>& f) {
  fines_de(t, f);
  const std::string_view bytes(t.bytes, t.largo);
  if (primero_de_la_lista) return base::escribir_textos(o, bytes, std::span<const uint64_t>(f).subspan(1), m);
  return base::escribir_textos(o, bytes, f, m);
}

// Runs [desde, hasta) of a column, of about TAREA_BYTES, written together.
struct Tarea {
  size_t columna = 0;
  size_t desde = 0;
  size_t hasta = 0;
  size_t largo = 0;    // bytes written
  size_t destino = 0;  // where they go in the output
};

// With `escrita`, called for each column once its list is written.
void escribir_tabla(base::EscritorJson& w, const TablaLeida& t, std::vector<TramoJson>* valores_en,
                    const std::function<void(size_t)>& escrita) {
  const size_t columnas = t.columnas.size();
  std::vector<Tarea> tareas;
  std::vector<size_t> primer_tramo(columnas + 1, 0);  // index of each column's first run among all
  uint64_t bytes_muestra = 0;
  for (size_t j = 0; j < columnas; ++j) {
    const auto tramos = t.columnas[j].valores.tramos();
    primer_tramo[j + 1] = primer_tramo[j] + tramos.size();
    bytes_muestra += t.columnas[j].valores.bytes();
    for (size_t i = 0; i < tramos.size();) {
      Tarea tarea{j, i, i, 0, 0};
      uint64_t bytes = 0;
      while (tarea.hasta < tramos.size() && (tarea.hasta == i || bytes < TAREA_BYTES))
        bytes += tramos[tarea.hasta++].largo;
      tareas.push_back(tarea);
      i = tarea.hasta;
    }
  }
  const unsigned hilos = bytes_muestra < EN_PARALELO_DESDE ? 1 : 0;
  std::vector<base::TramoDeTextos> medidas(primer_tramo[columnas]);
  base::en_paralelo(
      tareas.size(),
      [&](size_t k) {
        Tarea& tarea = tareas[k];
        const auto tramos = t.columnas[tarea.columna].valores.tramos();
        std::vector<uint64_t> f;
        for (size_t i = tarea.desde; i < tarea.hasta; ++i) {
          base::TramoDeTextos& m = medidas[primer_tramo[tarea.columna] + i];
          m = medir_tramo(tramos[i], i == 0, f);
          tarea.largo += m.largo;
        }
      },
      hilos);

  size_t estimado = 256 + t.perfil.size() * 320;
  for (const auto& c : t.columnas) estimado += c.nombre.size() + 32;
  for (const Tarea& tarea : tareas) estimado += tarea.largo;
  // Tens of megabytes written once, front to back: faulted in large pages.
  base::reservar(w.salida(), w.salida().size() + estimado);

  w.empezar_objeto();
  w.clave("bytes");
  w.entero(t.bytes);
  w.clave("columnas");
  w.empezar_lista();
  // The lists go out a few tens of megabytes at a time: room for them (a
  // hole is zero-filled, so it is memory touched), then their values on
  // every core, then, with `escrita`, their samples let go, so that the
  // sample shrinks as the JSON grows.
  size_t k = 0;
  for (size_t j0 = 0; j0 < columnas;) {
    size_t j1 = j0;
    uint64_t bytes_trozo = 0;
    while (j1 < columnas && (j1 == j0 || bytes_trozo < TROZO_SALIDA)) bytes_trozo += t.columnas[j1++].valores.bytes();
    const size_t primera_tarea = k;
    for (size_t j = j0; j < j1; ++j) {
      w.empezar_objeto();
      w.clave("nombre");
      w.texto(t.columnas[j].nombre);
      w.clave("valores");
      const size_t desde = w.salida().size();
      w.empezar_lista();
      size_t largo = 0;
      const size_t primera = k;
      for (; k < tareas.size() && tareas[k].columna == j; ++k) largo += tareas[k].largo;
      size_t destino = w.hueco(largo);
      for (size_t i = primera; i < k; ++i) {
        tareas[i].destino = destino;
        destino += tareas[i].largo;
      }
      w.terminar_lista();
      if (valores_en) valores_en->push_back({desde, w.salida().size()});
      w.terminar_objeto();
    }
    char* salida = w.salida().data();
    base::en_paralelo(
        k - primera_tarea,
        [&](size_t i) {
          const Tarea& tarea = tareas[primera_tarea + i];
          const auto tramos = t.columnas[tarea.columna].valores.tramos();
          std::vector<uint64_t> f;
          char* o = salida + tarea.destino;
          for (size_t r = tarea.desde; r < tarea.hasta; ++r)
            o = escribir_tramo(o, tramos[r], r == 0, medidas[primer_tramo[tarea.columna] + r], f);
        },
        hilos);
    if (escrita)
      for (size_t j = j0; j < j1; ++j) escrita(j);
    j0 = j1;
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
}

}  // namespace

void escribir_perfil_json(base::EscritorJson& w, const PerfilColumna& p) {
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

void escribir_valores_json(base::EscritorJson& w, const ValoresMuestra& valores) {
  const auto tramos = valores.tramos();
  std::vector<base::TramoDeTextos> medidas(tramos.size());
  std::vector<uint64_t> f;
  size_t largo = 0;
  for (size_t i = 0; i < tramos.size(); ++i) {
    medidas[i] = medir_tramo(tramos[i], i == 0, f);
    largo += medidas[i].largo;
  }
  w.empezar_lista();
  const size_t destino = w.hueco(largo);
  char* o = w.salida().data() + destino;
  for (size_t i = 0; i < tramos.size(); ++i) o = escribir_tramo(o, tramos[i], i == 0, medidas[i], f);
  w.terminar_lista();
}

void escribir_tabla_json(base::EscritorJson& w, const TablaLeida& t, std::vector<TramoJson>* valores_en) {
  escribir_tabla(w, t, valores_en, {});
}

void escribir_tabla_json(base::EscritorJson& w, TablaLeida&& t, std::vector<TramoJson>* valores_en) {
  // Each column's values go as soon as its list is written.
  escribir_tabla(w, t, valores_en, [&](size_t j) { t.columnas[j].valores = ValoresMuestra(); });
}

}  // namespace nucleo
