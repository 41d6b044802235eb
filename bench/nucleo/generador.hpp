#pragma once

// The reference file: 12 columns, about 80 bytes per row. Integers, decimals
// with a few "NA", a 0/1 column, a 4- and a 5-level category, an id-like text
// column with one distinct value per row, dates, and a text column whose
// quoted values hold commas.

#include <cstdint>
#include <cstdio>
#include <string>

namespace generador {

inline uint64_t siguiente(uint64_t& s) {  // splitmix64
  uint64_t z = (s += 0x9e3779b97f4a7c15ull);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
  return z ^ (z >> 31);
}

inline const char* CABECERA =
    "fila,edad,ingreso,activo,region,nivel,codigo,fecha,cliente,precio,cantidad,puntuacion\n";

inline void anadir_fila(std::string& s, uint64_t i, uint64_t& semilla) {
  static const char* REGIONES[] = {"norte", "sur", "este", "oeste"};
  static const char* NIVELES[] = {"bajo", "medio", "alto", "muy alto", "sin dato"};
  static const char* APELLIDOS[] = {"García", "López", "Martínez", "Sánchez", "Pérez", "Gómez", "Ruiz", "Díaz"};
  static const char* NOMBRES[] = {"Ana", "Luis", "Marta", "Jorge", "Lucía", "Pablo", "Sara", "Iván"};
  uint64_t r = siguiente(semilla);
  uint64_t q = siguiente(semilla);
  char buf[256];
  char ingreso[32];
  if (r % 50 == 0)
    std::snprintf(ingreso, sizeof ingreso, "NA");
  else
    std::snprintf(ingreso, sizeof ingreso, "%llu.%02llu", static_cast<unsigned long long>(800 + (q % 90000)),
                  static_cast<unsigned long long>((q >> 20) % 100));
  int n = std::snprintf(
      buf, sizeof buf, "%llu,%llu,%s,%llu,%s,%s,ID-%010llx,20%02llu-%02llu-%02llu,\"%s, %s\",%llu.%02llu,%llu,%.4f\n",
      static_cast<unsigned long long>(i), static_cast<unsigned long long>(18 + r % 70), ingreso,
      static_cast<unsigned long long>((r >> 8) & 1), REGIONES[(r >> 9) % 4], NIVELES[(r >> 12) % 5],
      static_cast<unsigned long long>(siguiente(semilla) & 0xFFFFFFFFFFull),
      static_cast<unsigned long long>(10 + (r >> 16) % 15), static_cast<unsigned long long>(1 + (r >> 20) % 12),
      static_cast<unsigned long long>(1 + (r >> 24) % 28), APELLIDOS[(q >> 40) % 8], NOMBRES[(q >> 44) % 8],
      static_cast<unsigned long long>((q >> 8) % 1000), static_cast<unsigned long long>((q >> 30) % 100),
      static_cast<unsigned long long>(1 + (q >> 48) % 20), static_cast<double>((r >> 32) % 1000000) / 1000.0 - 500.0);
  s.append(buf, static_cast<size_t>(n));
}

}  // namespace generador
