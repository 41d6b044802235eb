// The block scanner: finds the structural separators and LFs of a block 64
// bytes at a time (quote parity by prefix XOR), stores field ranges, and ends
// records. Equivalent to the byte machine fed the same bytes one by one.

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

inline Mascaras clasificar64(const uint8_t* p, uint8_t sep) {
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

inline Mascaras clasificar(const uint8_t* p, size_t n, uint8_t sep) {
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

// A field whose first byte is one of these is certainly not blank.
inline bool inicio_no_blanco(uint8_t b) { return b < 0x80 && b > 0x20 && b != '"'; }

}  // namespace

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
    uint64_t estructurales = (mk.separadores | mk.saltos) & ~dentro;
    const bool impar_al_final = (dentro >> 63) != 0;
    uint64_t comillas_pendientes = mk.comillas;
    // A chunk ends at most 64 fields: with room for 64 reserved, data fields
    // are stored through local copies of the scanner state, with no
    // per-field capacity check.
    const bool rapido = con_cabecera;
    if (rapido) asegurar_campos(64);
    interno::Campo* campos = lote.campos.data();
    uint64_t usados = lote.usados;
    uint64_t inicio = inicio_campo;
    uint64_t desp = desplazamiento;
    uint64_t en_registro = campos_registro;
    bool comillas_previas = campo_con_comillas;
    while (estructurales) {
      const int b = __builtin_ctzll(estructurales);
      estructurales &= estructurales - 1;
      const uint64_t debajo = (uint64_t{1} << b) - 1;
      const bool con_comillas = comillas_previas || (comillas_pendientes & debajo) != 0;
      comillas_pendientes &= ~(debajo | (uint64_t{1} << b));
      comillas_previas = false;
      const size_t p = i + static_cast<size_t>(b);
      if (rapido) {
        if (en_registro < columnas)
          campos[usados++] = {(p + desp) | (con_comillas ? interno::Campo::CON_COMILLAS : 0)};
        ++en_registro;
        inicio = p + 1 + desp;
      } else {
        cerrar_campo(p, con_comillas);
      }
      if ((mk.saltos >> b) & 1) {
        if (rapido) {
          lote.usados = usados;
          inicio_campo = inicio;
          campos_registro = en_registro;
        }
        if (!cerrar_registro(p)) {
          // A pending error: the rest of the block is ignored, and the
          // machine stays outside quotes after the LF.
          impar = false;
          campo_con_comillas = false;
          copiado = n;
          return;
        }
        if (rapido) {
          asegurar_campos(64);
          campos = lote.campos.data();
          usados = lote.usados;
          inicio = inicio_campo;
          desp = desplazamiento;
          en_registro = campos_registro;
        }
      }
    }
    if (rapido) {
      lote.usados = usados;
      inicio_campo = inicio;
      campos_registro = en_registro;
    }
    campo_con_comillas = comillas_previas || comillas_pendientes != 0;
    impar = impar_al_final;
    i += m;
  }
  materializar(n);
}

void LectorCsv::Estado::cerrar_campo(size_t p, bool comillas) {
  const size_t limite = con_cabecera ? columnas : SIZE_MAX;
  if (campos_registro < limite) {
    interno::Campo c{(p + desplazamiento) | (comillas ? interno::Campo::CON_COMILLAS : 0)};
    asegurar_campos(1);
    lote.campos[lote.usados++] = c;
  }
  ++campos_registro;
  inicio_campo = p + 1 + desplazamiento;
}

// Drops the current record (ended by the LF at p) from the batch.
void LectorCsv::Estado::descartar_registro(size_t p) {
  lote.usados = primer_campo;
  materializar(p + 1);
  lote.bytes.resize(inicio_registro);
  desplazamiento = lote.bytes.size() - (p + 1);
  copiado = p + 1;
  inicio_registro = inicio_campo = lote.bytes.size();
}

bool LectorCsv::Estado::registro_en_blanco(size_t p, uint64_t almacenados) {
  if (almacenados > 0) {
    const interno::Campo& c = lote.campos[primer_campo];
    if (c.final() > inicio_registro) {
      uint64_t off = inicio_registro;
      uint8_t b = off < lote.bytes.size() ? lote.bytes[off] : bloque[off - desplazamiento];
      if (inicio_no_blanco(b)) return false;
    }
  }
  materializar(p + 1);
  std::string a, d;
  if (campos_registro == almacenados) {
    for (uint64_t k = 0; k < almacenados; ++k) {
      const interno::Campo& c = lote.campos[primer_campo + k];
      if (!interno::valor_de_campo(crudo(k), c.comillas(), a, d).empty()) return false;
    }
    return true;
  }
  // More fields than were stored: split the record's bytes again with the
  // byte machine (this record is either blank or an error).
  std::string_view r(reinterpret_cast<const char*>(lote.bytes.data()) + inicio_registro,
                     p + desplazamiento - inicio_registro);
  std::string campo;
  bool dentro = false, tras_comilla = false;
  auto campo_en_blanco = [&] {
    bool blanco = es_blanco(utf8_con_reemplazo(campo));
    campo.clear();
    return blanco;
  };
  for (char c : r) {
    if (dentro && !tras_comilla) {
      if (c == '"') tras_comilla = true;
      else campo.push_back(c);
    } else if (c == '"') {
      if (tras_comilla) campo.push_back('"');
      dentro = true;
      tras_comilla = false;
    } else if (static_cast<uint8_t>(c) == separador) {
      dentro = tras_comilla = false;
      if (!campo_en_blanco()) return false;
    } else {
      dentro = tras_comilla = false;
      campo.push_back(c);
    }
  }
  return campo_en_blanco();
}

void LectorCsv::Estado::tomar_cabecera(size_t p) {
  materializar(p + 1);
  std::vector<std::string> nombres;
  nombres.reserve(campos_registro);
  std::string a, d;
  for (uint64_t k = 0; k < campos_registro; ++k) {
    const interno::Campo& c = lote.campos[primer_campo + k];
    std::string_view v = interno::valor_de_campo(crudo(k), c.comillas(), a, d);
    nombres.emplace_back(v.empty() ? "columna_" + std::to_string(k + 1) : std::string(v));
  }
  std::unordered_set<std::string_view> vistos;
  vistos.reserve(nombres.size());
  bool duplicados = false;
  for (const auto& nombre : nombres)
    if (!vistos.insert(nombre).second) duplicados = true;

  lote.usados = 0;
  lote.bytes.clear();
  desplazamiento = 0 - (p + 1);
  copiado = p + 1;
  inicio_registro = inicio_campo = 0;
  if (duplicados) {
    error_pendiente = CABECERA_DUPLICADA;
    return;
  }
  cabecera = std::move(nombres);
  columnas = cabecera.size();
  acumuladores.resize(columnas);
  for (size_t j = 0; j < columnas; ++j) acumuladores[j].nombre = cabecera[j];
  // Bounds the Campo array of a batch for very wide headers.
  campos_max_lote = std::max<size_t>(opciones.lote_filas * 16, columnas);
  distribuidor = std::make_unique<interno::Distribuidor>(acumuladores, muestra_max, opciones.hilos);
  con_cabecera = true;
}

void LectorCsv::Estado::cortar_lote(size_t p) {
  materializar(p + 1);
  lote.primera_fila = filas - lote.registros.size();
  distribuidor->publicar(std::move(lote));
  lote = distribuidor->tomar_lote();
  desplazamiento = 0 - (p + 1);
  copiado = p + 1;
  inicio_registro = inicio_campo = 0;
}

bool LectorCsv::Estado::cerrar_registro(size_t p) {
  ++registros;
  const uint64_t n = campos_registro;
  const uint64_t almacenados = lote.usados - primer_campo;
  bool sigue = true;
  if (!con_cabecera) {
    tomar_cabecera(p);
    sigue = !error_pendiente;
  } else if (registro_en_blanco(p, almacenados)) {
    descartar_registro(p);
  } else if (n > columnas) {
    error_pendiente = mensaje_demasiados_campos(registros, n, columnas);
    descartar_registro(p);
    sigue = false;
  } else {
    ++filas;
    lote.registros.push_back({inicio_registro, primer_campo, almacenados});
    inicio_registro = inicio_campo;
    if (lote.registros.size() >= opciones.lote_filas || inicio_registro >= opciones.lote_bytes ||
        lote.usados >= campos_max_lote)
      cortar_lote(p);
  }
  campos_registro = 0;
  primer_campo = lote.usados;
  return sigue;
}

bool LectorCsv::Estado::cerrar_final() {
  if (impar) return false;
  bloque = nullptr;
  largo_bloque = 0;
  copiado = 0;
  desplazamiento = lote.bytes.size();
  bool campo_lleno = false;
  const uint64_t fin = lote.bytes.size();
  if (fin > inicio_campo) {
    std::string sin_comillas;
    interno::desentrecomillar(
        std::string_view(reinterpret_cast<const char*>(lote.bytes.data()) + inicio_campo, fin - inicio_campo),
        sin_comillas);
    campo_lleno = !sin_comillas.empty();
  }
  if (campo_lleno || campos_registro > 0) {
    // As for an LF at the position just past the last byte.
    const bool con_comillas =
        campo_con_comillas ||
        std::memchr(lote.bytes.data() + inicio_campo, '"', static_cast<size_t>(fin - inicio_campo)) != nullptr;
    desplazamiento = fin;
    cerrar_campo(0, con_comillas);
    cerrar_registro(0);
  }
  return true;
}

}  // namespace nucleo
