/*
 * Shared helpers for the CSV tests. `leer` drives a LectorCsv over an input in fixed-size blocks,
 * stopping at the first pending error, then profiles the columns. `esperar_iguales` compares two
 * read tables field by field and column by column. For double fields it uses `mismo_double`, which
 * counts two values as equal when their bit patterns match or both are NaN.
 */
#pragma once

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "nucleo/csv.hpp"

namespace prueba {

inline std::span<const uint8_t> bytes_de(std::string_view s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

// Feeds `entrada` in blocks of `bloque` bytes (0: all at once), stopping at the
// first pending error the way the host does, then finishes.
inline base::Resultado<nucleo::TablaLeida> leer(std::string_view entrada, uint8_t sep = ',',
                                                uint64_t muestra_max = 200000, const nucleo::OpcionesLector& o = {},
                                                size_t bloque = 0) {
  auto lector = nucleo::LectorCsv::nuevo(sep, muestra_max, o);
  // A block size of 0 means one block for the whole input. On empty input it becomes 1 so the loop
  // step is nonzero; the loop then runs no times and `perfilar_columnas` sees no blocks at all.
  if (bloque == 0) bloque = entrada.size() ? entrada.size() : 1;
  for (size_t i = 0; i < entrada.size(); i += bloque) {
    lector.empujar_bloque(entrada.substr(i, bloque));
    // The error is checked after each block, so the first error ends the read before more input is
    // pushed.
    if (auto e = lector.tomar_error()) return base::Resultado<nucleo::TablaLeida>::fallo(*e);
  }
  // The reader is moved into `perfilar_columnas` and cannot be used afterwards. The reference
  // reader in the tests is given the same 7.
  return std::move(lector).perfilar_columnas(entrada.size(), 7);
}

inline bool mismo_double(const std::optional<double>& a, const std::optional<double>& b) {
  if (a.has_value() != b.has_value()) return false;
  if (!a) return true;
  // Comparing bits tells 0.0 from -0.0, which `==` would treat as equal. The NaN check accepts
  // NaNs with different payloads, which the bit comparison alone would reject.
  return std::bit_cast<uint64_t>(*a) == std::bit_cast<uint64_t>(*b) || (std::isnan(*a) && std::isnan(*b));
}

inline void esperar_iguales(const nucleo::TablaLeida& a, const nucleo::TablaLeida& b) {
  EXPECT_EQ(a.separador, b.separador);
  EXPECT_EQ(a.filas, b.filas);
  EXPECT_EQ(a.filasMuestra, b.filasMuestra);
  EXPECT_EQ(a.muestreada, b.muestreada);
  EXPECT_EQ(a.bytes, b.bytes);
  EXPECT_TRUE(a.ms == b.ms);
  // The sizes are asserted first so the loop never indexes past the end of the shorter vector.
  ASSERT_EQ(a.columnas.size(), b.columnas.size());
  for (size_t j = 0; j < a.columnas.size(); ++j) {
    EXPECT_EQ(a.columnas[j].nombre, b.columnas[j].nombre);
    EXPECT_EQ(a.columnas[j].valores, b.columnas[j].valores) << "columna " << j;
  }
  ASSERT_EQ(a.perfil.size(), b.perfil.size());
  for (size_t j = 0; j < a.perfil.size(); ++j) {
    const auto& p = a.perfil[j];
    const auto& q = b.perfil[j];
    // Every failure below is labelled with the index of the profile being compared.
    SCOPED_TRACE("perfil " + std::to_string(j));
    EXPECT_EQ(p.nombre, q.nombre);
    EXPECT_EQ(p.n, q.n);
    EXPECT_EQ(p.faltantes, q.faltantes);
    EXPECT_TRUE(mismo_double(p.propFaltantes, q.propFaltantes));
    EXPECT_EQ(p.unicos, q.unicos);
    EXPECT_EQ(p.unicosExactos, q.unicosExactos);
    EXPECT_EQ(p.tipo, q.tipo);
    EXPECT_EQ(p.numericos, q.numericos);
    EXPECT_TRUE(mismo_double(p.media, q.media));
    EXPECT_TRUE(mismo_double(p.sd, q.sd));
    EXPECT_TRUE(mismo_double(p.varianza, q.varianza));
    EXPECT_TRUE(mismo_double(p.min, q.min));
    EXPECT_TRUE(mismo_double(p.max, q.max));
    EXPECT_TRUE(mismo_double(p.suma, q.suma));
  }
}

}  // namespace prueba
