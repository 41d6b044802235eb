// The block scanner: finds the structural separators and LFs of a block 64
// bytes at a time (quote parity by prefix XOR) and ends records. The result
// equals the byte machine fed the same bytes one by one.

#include <algorithm>
#include <cstring>
#include <string>
#include <unordered_set>

#include "csv_estado.hpp"
#include "nucleo/texto.hpp"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace nucleo {

namespace {

constexpr const char* CABECERA_DUPLICADA = "La cabecera del CSV contiene nombres de columna duplicados.";

std::string mensaje_demasiados_campos(uint64_t registro, uint64_t campos, uint64_t columnas) {
  return "La fila " + std::to_string(registro) + " del CSV tiene más campos que la cabecera (" +
         std::to_string(campos) + " frente a " + std::to_string(columnas) + ").";
}

struct Mascaras {
  uint64_t comillas, separadores, saltos;
};

#if defined(__SSE2__)
inline uint64_t mascara16(__m128i v, __m128i c) {
  return static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, c))) & 0xFFFFu;
}
#endif

__attribute__((always_inline)) inline Mascaras clasificar64(const uint8_t* p, uint8_t sep) {
  Mascaras m{0, 0, 0};
#if defined(__SSE2__)
  const __m128i q = _mm_set1_epi8('"');
  const __m128i s = _mm_set1_epi8(static_cast<char>(sep));
  const __m128i l = _mm_set1_epi8('\n');
  for (int k = 0; k < 4; ++k) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
    m.comillas |= mascara16(v, q) << (16 * k);
    m.separadores |= mascara16(v, s) << (16 * k);
    m.saltos |= mascara16(v, l) << (16 * k);
  }
#else
  for (int k = 0; k < 64; ++k) {
    uint64_t bit = uint64_t{1} << k;
    if (p[k] == '"') m.comillas |= bit;
    if (p[k] == sep) m.separadores |= bit;
    if (p[k] == '\n') m.saltos |= bit;
  }
#endif
  return m;
}

// Bit k: parity of the quotes at positions 0..k.
inline uint64_t xor_prefijo(uint64_t x) {
  x ^= x << 1;
  x ^= x << 2;
  x ^= x << 4;
  x ^= x << 8;
  x ^= x << 16;
  x ^= x << 32;
  return x;
}

// A byte that is always field content and never White_Space: its record is
// not blank.
inline bool byte_firme(uint8_t b, uint8_t sep) { return b > 0x20 && b < 0x80 && b != '"' && b != sep; }

// Fields of one record's bytes (no record-ending LF inside), unquoted but not
// decoded, by the byte machine. The slow path for the header, the last record
// and records that may be blank.
std::vector<std::string> campos_de_registro(std::string_view r, uint8_t sep) {
  std::vector<std::string> campos(1);
  bool dentro = false, tras_comilla = false;
  for (char c : r) {
    if (dentro && !tras_comilla) {
      if (c == '"') tras_comilla = true;
      else campos.back().push_back(c);
    } else if (c == '"') {
      if (tras_comilla) campos.back().push_back('"');
      dentro = true;
      tras_comilla = false;
    } else if (static_cast<uint8_t>(c) == sep) {
      dentro = tras_comilla = false;
      campos.emplace_back();
    } else {
      dentro = tras_comilla = false;
      campos.back().push_back(c);
    }
  }
  return campos;
}

struct Resumen {
  uint64_t campos = 1;
  bool vacio = true;      // no field holds a byte after unquoting
  bool en_blanco = true;  // every field is empty after decoding and trimming
};

// The same walk as campos_de_registro, keeping one field at a time: a record
// of a billion separators must not become a billion strings.
Resumen resumir_registro(std::string_view r, uint8_t sep) {
  Resumen res;
  std::string campo;
  auto cerrar = [&] {
    if (!campo.empty()) {
      res.vacio = false;
      if (res.en_blanco && !es_blanco(utf8_con_reemplazo(campo))) res.en_blanco = false;
    }
    campo.clear();
  };
  bool dentro = false, tras_comilla = false;
  for (char c : r) {
    if (dentro && !tras_comilla) {
      if (c == '"') tras_comilla = true;
      else campo.push_back(c);
    } else if (c == '"') {
      if (tras_comilla) campo.push_back('"');
      dentro = true;
      tras_comilla = false;
    } else if (static_cast<uint8_t>(c) == sep) {
      dentro = tras_comilla = false;
      cerrar();
      ++res.campos;
    } else {
      dentro = tras_comilla = false;
      campo.push_back(c);
    }
  }
  cerrar();
  return res;
}

}  // namespace

namespace {

__attribute__((always_inline)) inline Mascaras clasificar(const uint8_t* p, size_t n, uint8_t sep) {
  Mascaras m;
  if (n == 64) {
    m = clasificar64(p, sep);
  } else {
    uint8_t tmp[64];
    std::memcpy(tmp, p, n);
    std::memset(tmp + n, 0, 64 - n);
    m = clasificar64(tmp, sep);
    uint64_t validos = (uint64_t{1} << n) - 1;
    m.comillas &= validos;
    m.separadores &= validos;
    m.saltos &= validos;
  }
  // The quote row of the table comes first, and the separator is tested before LF.
  if (sep == '"') m.separadores = 0;
  if (sep == '\n') m.saltos = 0;
  return m;
}

}  // namespace

// Splits a batch of accepted records into fields. The batch starts at a
// record start (outside quotes); its last record may lack its LF.
void interno::dividir_lote(Lote& lote, uint8_t sep) {
  const uint8_t* d = lote.bytes.data();
  const size_t n = lote.bytes.size();
  lote.registros.clear();
  lote.registros.reserve(lote.filas);
  uint64_t usados = 0;
  bool impar = false, comillas_previas = false;
  uint64_t inicio = 0, primero = 0;
  for (size_t i = 0; i < n; i += 64) {
    const size_t m = std::min<size_t>(64, n - i);
    const Mascaras mk = clasificar(d + i, m, sep);
    uint64_t dentro = xor_prefijo(mk.comillas);
    if (impar) dentro = ~dentro;
    uint64_t estructurales = (mk.separadores | mk.saltos) & ~dentro;
    impar = (dentro >> 63) != 0;
    uint64_t comillas_pendientes = mk.comillas;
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
      if ((mk.saltos >> b) & 1) {
        lote.registros.push_back({inicio, primero, usados - primero});
        inicio = p + 1;
        primero = usados;
      }
    }
    comillas_previas = comillas_previas || comillas_pendientes != 0;
  }
  if (inicio < n) {
    if (lote.campos.size() <= usados) lote.campos.resize(usados + 1);
    lote.campos[usados++] = {n | (comillas_previas ? Campo::CON_COMILLAS : 0)};
    lote.registros.push_back({inicio, primero, usados - primero});
  }
  lote.usados = usados;
}

void LectorCsv::Estado::materializar(size_t hasta) {
  hasta = std::min(hasta, largo_bloque);
  if (hasta > copiado) {
    lote.bytes.insert(lote.bytes.end(), bloque + copiado, bloque + hasta);
    copiado = hasta;
  }
}

void LectorCsv::Estado::escanear(const uint8_t* datos, size_t n) {
  bloque = datos;
  largo_bloque = n;
  copiado = 0;
  desplazamiento = lote.bytes.size();
  const uint8_t sep = separador;
  size_t i = 0;
  while (i < n) {
    const size_t m = std::min<size_t>(64, n - i);
    const Mascaras mk = clasificar(datos + i, m, sep);
    uint64_t dentro = xor_prefijo(mk.comillas);
    if (impar) dentro = ~dentro;
    uint64_t seps = mk.separadores & ~dentro;
    uint64_t saltos = mk.saltos & ~dentro;
    const bool impar_al_final = (dentro >> 63) != 0;
    while (saltos) {
      const int b = __builtin_ctzll(saltos);
      saltos &= saltos - 1;
      const uint64_t debajo = (uint64_t{1} << b) - 1;
      separadores += static_cast<uint64_t>(__builtin_popcountll(seps & debajo));
      seps &= ~debajo;
      const uint64_t campos = separadores + 1;
      separadores = 0;
      if (!cerrar_registro(i + static_cast<size_t>(b), campos)) {
        // A pending error: the rest of the block is ignored, and the
        // machine stays outside quotes after the LF.
        impar = false;
        copiado = n;
        return;
      }
    }
    separadores += static_cast<uint64_t>(__builtin_popcountll(seps));
    impar = impar_al_final;
    i += m;
  }
  materializar(n);
}

// Drops the current record (ended by the LF at p) from the batch.
void LectorCsv::Estado::descartar_registro(size_t p) {
  if (lote.bytes.size() > inicio_registro) lote.bytes.resize(inicio_registro);
  else materializar(inicio_registro - desplazamiento);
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
    std::string v(recortar(utf8_con_reemplazo(crudos[k])));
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
  distribuidor = std::make_unique<interno::Distribuidor>(acumuladores, separador, muestra_max, opciones.hilos);
  con_cabecera = true;
}

void LectorCsv::Estado::cortar_lote(size_t p) {
  materializar(p + 1);
  lote.primera_fila = filas - lote.filas;
  distribuidor->publicar(std::move(lote));
  lote = distribuidor->tomar_lote();
  copiado = p + 1;
  desplazamiento = 0 - copiado;
  inicio_registro = 0;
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
  ++filas;
  ++lote.filas;
  inicio_registro = fin + 1;
  // The field count bound keeps the batches of very wide tables small.
  if (lote.filas >= opciones.lote_filas || inicio_registro >= opciones.lote_bytes ||
      lote.filas * columnas >= opciones.lote_filas * 16)
    cortar_lote(p);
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
  }
  return true;
}

}  // namespace nucleo
