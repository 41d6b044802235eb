// The block scanner: finds the structural separators and LFs of a block 64
// bytes at a time (quote parity by prefix XOR) and ends records. The result
// equals the byte machine fed the same bytes one by one.

#include <algorithm>
#include <bit>
#include <cstring>
#include <string>
#include <unordered_set>

#include "base/texto.hpp"
#include "csv_estado.hpp"
#include "csv_maquina.hpp"

namespace nucleo {

namespace {

constexpr const char* CABECERA_DUPLICADA = "La cabecera del CSV contiene nombres de columna duplicados.";

std::string mensaje_demasiados_campos(uint64_t registro, uint64_t campos, uint64_t columnas) {
  return "La fila " + std::to_string(registro) + " del CSV tiene más campos que la cabecera (" +
         std::to_string(campos) + " frente a " + std::to_string(columnas) + ").";
}

// A byte that is always field content and never White_Space: its record is
// not blank.
inline bool byte_firme(uint8_t b, uint8_t sep) { return b > 0x20 && b < 0x80 && b != '"' && b != sep; }

// Fields of one record's bytes (no record-ending LF inside), unquoted but not
// decoded. The slow path for the header and the last record.
std::vector<std::string> campos_de_registro(std::string_view r, uint8_t sep) {
  struct Campos {
    std::vector<std::string> campos = std::vector<std::string>(1);
    void guardar(const char* p, size_t n, bool) { campos.back().append(p, n); }
    bool fin_campo() {
      campos.emplace_back();
      return true;
    }
    bool fin_registro() { return fin_campo(); }
  } c;
  interno::recorrer(r.data(), r.data() + r.size(), sep, interno::EstadoCsv::FUERA, c);
  return std::move(c.campos);
}

struct Resumen {
  uint64_t campos = 1;
  bool vacio = true;      // no field holds a byte after unquoting
  bool en_blanco = true;  // every field is empty after decoding and trimming
};

// Like campos_de_registro, keeping one field at a time: a record of a billion
// separators must not become a billion strings.
Resumen resumir_registro(std::string_view r, uint8_t sep) {
  struct Resumir {
    Resumen res;
    std::string campo;
    void guardar(const char* p, size_t n, bool) { campo.append(p, n); }
    void cerrar() {
      if (!campo.empty()) {
        res.vacio = false;
        if (res.en_blanco && !base::es_blanco(base::utf8_con_reemplazo(campo))) res.en_blanco = false;
      }
      campo.clear();
    }
    bool fin_campo() {
      cerrar();
      ++res.campos;
      return true;
    }
    bool fin_registro() { return fin_campo(); }
  } c;
  interno::recorrer(r.data(), r.data() + r.size(), sep, interno::EstadoCsv::FUERA, c);
  c.cerrar();
  return c.res;
}

}  // namespace

// Splits a batch of accepted records into fields. The batch starts at a
// record start (outside quotes); its last record may lack its LF.
void interno::dividir_lote(Lote& lote, uint8_t sep) {
  const uint8_t* d = lote.bytes.data();
  const size_t n = lote.bytes.size();
  auto& primeros = lote.primeros;
  // Written in place rather than pushed, into room kept from batch to batch
  // (resizing would clear it each time): the hot loop keeps no call. Batches
  // differ in size by a few records, so the room takes some to spare.
  if (primeros.size() < lote.filas + 1) primeros.resize(lote.filas + 1 + lote.filas / 16);
  primeros[0] = 0;
  uint64_t usados = 0, n_registros = 0;
  bool comillas_previas = false;
  uint64_t inicio = 0;
  // Sized once: growing while splitting would copy the fields over and over.
  if (lote.campos.size() < lote.n_campos + 64) lote.campos.resize(lote.n_campos + 64 + lote.n_campos / 16);
  interno::recorrer_bloques(d, n, sep, false, [&](size_t i, const interno::PasoBloque& paso) {
    uint64_t estructurales = paso.separadores | paso.saltos;
    uint64_t comillas_pendientes = paso.comillas;
    if (lote.campos.size() - usados < 64) lote.campos.resize(std::max<size_t>(usados + 64, 2 * lote.campos.size()));
    Campo* campos = lote.campos.data();
    while (estructurales) {
      const int b = __builtin_ctzll(estructurales);
      estructurales &= estructurales - 1;
      const uint64_t debajo = (uint64_t{1} << b) - 1;
      const bool con_comillas = comillas_previas || (comillas_pendientes & debajo) != 0;
      comillas_pendientes &= ~(debajo | (uint64_t{1} << b));
      comillas_previas = false;
      const uint64_t p = i + static_cast<uint64_t>(b);
      campos[usados++] = {p | (con_comillas ? Campo::CON_COMILLAS : 0)};
      if ((paso.saltos >> b) & 1) {
        if (n_registros + 1 == primeros.size()) primeros.resize(2 * primeros.size());
        primeros[++n_registros] = usados;
        inicio = p + 1;
      }
    }
    comillas_previas = comillas_previas || comillas_pendientes != 0;
    return true;
  });
  if (inicio < n) {
    if (lote.campos.size() <= usados) lote.campos.resize(usados + 1);
    lote.campos[usados++] = {n | (comillas_previas ? Campo::CON_COMILLAS : 0)};
    if (n_registros + 1 == primeros.size()) primeros.resize(n_registros + 2);
    primeros[++n_registros] = usados;
  }
  // Every record of a batch is an accepted one, so there are `filas` of them.
  lote.filas = n_registros;
  lote.usados = usados;
}

void LectorCsv::Estado::materializar(size_t hasta) {
  hasta = std::min(hasta, largo_bloque);
  if (hasta > copiado) {
    lote.bytes.insert(lote.bytes.end(), bloque + copiado, bloque + hasta);
    copiado = hasta;
  }
}

namespace {

// The firm content bytes of a step (see firmes64): quotes and structural
// separators are not content; separators inside quotes are.
inline uint64_t firmes_del_paso(const uint8_t* p, const interno::PasoBloque& paso) {
  uint64_t f;
  if (paso.n == 64) {
    f = interno::firmes64(p);
  } else {
    uint8_t tmp[64] = {};
    std::memcpy(tmp, p, paso.n);
    f = interno::firmes64(tmp) & ((uint64_t{1} << paso.n) - 1);
  }
  return f & ~paso.comillas & ~paso.separadores;
}

// The LFs of a step whose record may be blank: those with no firm byte since
// the LF before them (or, for the first, since the record began, when
// `firme` says none was seen). For each LF, the bit after it starts a run of
// bytes that are neither firm nor LF; adding it to that run carries to the
// first firm byte or LF above, so the LFs reached that way, or right after an
// LF, are the ones with nothing firm before them.
inline uint64_t saltos_tras_vacio(uint64_t firmes, uint64_t saltos, bool firme) {
  const uint64_t a = firmes | saltos;
  const uint64_t z = ~a;
  const uint64_t y = (saltos << 1) | (firme ? 0 : 1);
  const uint64_t alcanzados = ((z + (y & z)) & ~z) | (y & ~z);
  return alcanzados & saltos;
}

}  // namespace

void LectorCsv::Estado::escanear(const uint8_t* datos, size_t n) {
  bloque = datos;
  largo_bloque = n;
  copiado = 0;
  desplazamiento = lote.bytes.size();
  bool parado = false;
  const bool impar_al_final =
      interno::recorrer_bloques(datos, n, separador, impar, [&](size_t i, const interno::PasoBloque& paso) {
        uint64_t seps = paso.separadores;
        uint64_t saltos = paso.saltos;
        if (!saltos) {
          separadores += static_cast<uint64_t>(interno::contar_bits(seps));
          if (!firme) firme = firmes_del_paso(datos + i, paso) != 0;
          return true;
        }
        const uint64_t firmes = firmes_del_paso(datos + i, paso);
        const uint64_t dudosos = saltos_tras_vacio(firmes, saltos, firme);
        const int ultimo = 63 - __builtin_clzll(saltos);
        const uint64_t hasta_ultimo = ultimo == 63 ? ~uint64_t{0} : (uint64_t{2} << ultimo) - 1;
        const uint64_t seps_antes = static_cast<uint64_t>(interno::contar_bits(seps & hasta_ultimo));
        if (con_cabecera && dudosos == 0 &&
            separadores + static_cast<uint64_t>(interno::contar_bits(seps)) < columnas) {
          // No record ending here can be blank or too long: they are all
          // accepted at once, with no work per record.
          const auto registros_aqui = static_cast<uint64_t>(interno::contar_bits(saltos));
          registros += registros_aqui;
          filas += registros_aqui;
          lote.filas += registros_aqui;
          lote.n_campos += separadores + seps_antes + registros_aqui;
          separadores = static_cast<uint64_t>(interno::contar_bits(seps & ~hasta_ultimo));
          firme = (firmes & ~hasta_ultimo) != 0;
          inicio_registro = i + static_cast<uint64_t>(ultimo) + 1 + desplazamiento;
          if (lote_lleno()) cortar_lote(i + static_cast<size_t>(ultimo));
          return true;
        }
        while (saltos) {
          const int b = __builtin_ctzll(saltos);
          saltos &= saltos - 1;
          const uint64_t debajo = (uint64_t{1} << b) - 1;
          separadores += static_cast<uint64_t>(interno::contar_bits(seps & debajo));
          seps &= ~debajo;
          const uint64_t campos = separadores + 1;
          separadores = 0;
          const size_t p = i + static_cast<size_t>(b);
          if (con_cabecera && !((dudosos >> b) & 1) && campos <= columnas) {
            ++registros;
            aceptar_registro(p, campos);
          } else if (!cerrar_registro(p, campos)) {
            parado = true;
            return false;
          }
        }
        separadores += static_cast<uint64_t>(interno::contar_bits(seps));
        firme = (firmes & ~hasta_ultimo) != 0;
        return true;
      });
  if (parado) {
    // A pending error: the rest of the block is ignored, and the machine
    // stays outside quotes after the LF.
    impar = false;
    copiado = n;
    return;
  }
  impar = impar_al_final;
  materializar(n);
}

// Drops the current record (ended by the LF at p) from the batch.
void LectorCsv::Estado::descartar_registro(size_t p) {
  if (lote.bytes.size() > inicio_registro)
    lote.bytes.resize(inicio_registro);
  else
    materializar(inicio_registro - desplazamiento);
  copiado = p + 1;
  desplazamiento = lote.bytes.size() - copiado;
}

bool LectorCsv::Estado::registro_en_blanco(size_t p) {
  const uint64_t fin = p + desplazamiento;
  for (uint64_t off = inicio_registro; off < fin; ++off)
    if (byte_firme(byte_en(off), separador)) return false;
  materializar(p + 1);
  std::string_view r(reinterpret_cast<const char*>(lote.bytes.data()) + inicio_registro, fin - inicio_registro);
  return resumir_registro(r, separador).en_blanco;
}

void LectorCsv::Estado::tomar_cabecera(const std::vector<std::string>& crudos) {
  std::vector<std::string> nombres;
  nombres.reserve(crudos.size());
  for (size_t k = 0; k < crudos.size(); ++k) {
    std::string v(base::recortar(base::utf8_con_reemplazo(crudos[k])));
    nombres.push_back(v.empty() ? "columna_" + std::to_string(k + 1) : std::move(v));
  }
  std::unordered_set<std::string_view> vistos;
  vistos.reserve(nombres.size());
  for (const auto& nombre : nombres) {
    if (!vistos.insert(nombre).second) {
      error_pendiente = CABECERA_DUPLICADA;
      return;
    }
  }
  cabecera = std::move(nombres);
  columnas = cabecera.size();
  acumuladores.resize(columnas);
  for (size_t j = 0; j < columnas; ++j) acumuladores[j].nombre = cabecera[j];
  distribuidor =
      std::make_unique<interno::Distribuidor>(acumuladores, separador, muestra_max, opciones.hilos, al_llenar_muestra);
  con_cabecera = true;
}

void LectorCsv::Estado::cortar_lote(size_t p) {
  materializar(p + 1);
  lote.primera_fila = filas - lote.filas;
  const size_t lleno = lote.bytes.size();
  distribuidor->publicar(std::move(lote));
  lote = distribuidor->tomar_lote();
  // The next batch will likely be as large: take its room at once rather
  // than by doubling, which copies and faults the bytes again each time.
  // Rounded up to a power of two, so that a recycled batch fits the next one
  // whatever its size within the bounds (untouched room is never faulted in).
  lote.bytes.reserve(std::bit_ceil(lleno + lleno / 8));
  copiado = p + 1;
  desplazamiento = 0 - copiado;
  inicio_registro = 0;
}

void LectorCsv::Estado::aceptar_registro(size_t p, uint64_t n) {
  ++filas;
  ++lote.filas;
  lote.n_campos += n;
  inicio_registro = p + desplazamiento + 1;
  if (lote_lleno()) cortar_lote(p);
}

bool LectorCsv::Estado::lote_lleno() const {
  // The field count bound keeps the batches of very wide tables small.
  return lote.filas >= opciones.lote_filas || inicio_registro >= opciones.lote_bytes ||
         lote.filas * columnas >= opciones.lote_filas * 2;
}

bool LectorCsv::Estado::cerrar_registro(size_t p, uint64_t n) {
  ++registros;
  const uint64_t fin = p + desplazamiento;
  if (!con_cabecera) {
    materializar(p + 1);
    std::string_view r(reinterpret_cast<const char*>(lote.bytes.data()) + inicio_registro, fin - inicio_registro);
    tomar_cabecera(campos_de_registro(r, separador));
    lote.bytes.clear();
    copiado = p + 1;
    desplazamiento = 0 - copiado;
    inicio_registro = 0;
    return !error_pendiente;
  }
  if (registro_en_blanco(p)) {
    descartar_registro(p);
    return true;
  }
  if (n > columnas) {
    error_pendiente = mensaje_demasiados_campos(registros, n, columnas);
    descartar_registro(p);
    return false;
  }
  aceptar_registro(p, n);
  return true;
}

bool LectorCsv::Estado::cerrar_final() {
  if (impar) return false;
  bloque = nullptr;
  largo_bloque = 0;
  copiado = 0;
  desplazamiento = lote.bytes.size();
  const uint64_t fin = lote.bytes.size();
  if (fin == inicio_registro) return true;
  std::string_view r(reinterpret_cast<const char*>(lote.bytes.data()) + inicio_registro, fin - inicio_registro);
  const Resumen res = resumir_registro(r, separador);
  // A record of only "" holds no field and no byte: nothing to end.
  if (res.campos == 1 && res.vacio) {
    lote.bytes.resize(inicio_registro);
    return true;
  }
  ++registros;
  if (!con_cabecera) {
    tomar_cabecera(campos_de_registro(r, separador));
    lote.bytes.clear();
  } else if (res.en_blanco) {
    lote.bytes.resize(inicio_registro);
  } else if (res.campos > columnas) {
    error_pendiente = mensaje_demasiados_campos(registros, res.campos, columnas);
    lote.bytes.resize(inicio_registro);
  } else {
    // Stays in the batch without an LF; the splitter ends it at the batch end.
    ++filas;
    ++lote.filas;
    lote.n_campos += res.campos;
  }
  return true;
}

}  // namespace nucleo
