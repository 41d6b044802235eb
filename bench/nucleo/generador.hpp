#pragma once

// The files the core is measured on, one shape each:
// - referencia: 12 columns, about 93 bytes per row. Integers, decimals with a
//   few "NA", a 0/1 column, a 4- and a 5-level category, an id-like text
//   column with one distinct value per row, dates, and a text column whose
//   quoted values hold commas.
// - estrecha: one column of short integers (0 to 999), about 3.9 bytes per row.
// - ancha: 500 columns of mixed kinds (integers, decimals with "NA", small
//   categories, short codes), about 3,200 bytes per row.
// - comillas: 4 columns of quoted values of 2 to 20 KB holding doubled quotes,
//   separators and line breaks, about 47 KB per row.

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace generador {

inline uint64_t siguiente(uint64_t& s) {  // splitmix64
  uint64_t z = (s += 0x9e3779b97f4a7c15ull);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
  return z ^ (z >> 31);
}

inline const char* CABECERA = "fila,edad,ingreso,activo,region,nivel,codigo,fecha,cliente,precio,cantidad,puntuacion\n";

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

inline void anadir_numero(std::string& s, uint64_t v) {
  char buf[24];
  int n = std::snprintf(buf, sizeof buf, "%llu", static_cast<unsigned long long>(v));
  s.append(buf, static_cast<size_t>(n));
}

// One file shape: its header and how to write row i.
struct Forma {
  const char* nombre;
  std::string (*cabecera)();
  void (*fila)(std::string& s, uint64_t i, uint64_t& semilla);
};

inline std::string cabecera_referencia() { return CABECERA; }

inline std::string cabecera_estrecha() { return "valor\n"; }
inline void fila_estrecha(std::string& s, uint64_t, uint64_t& semilla) {
  anadir_numero(s, siguiente(semilla) % 1000);
  s.push_back('\n');
}

inline constexpr int COLUMNAS_ANCHA = 500;
inline std::string cabecera_ancha() {
  std::string s;
  for (int j = 0; j < COLUMNAS_ANCHA; ++j) {
    if (j) s.push_back(',');
    s += "v";
    anadir_numero(s, static_cast<uint64_t>(j));
  }
  s.push_back('\n');
  return s;
}
inline void fila_ancha(std::string& s, uint64_t, uint64_t& semilla) {
  static const char* CATEGORIAS[] = {"si", "no", "rojo", "verde", "azul", "amarillo", "alto", "bajo"};
  for (int j = 0; j < COLUMNAS_ANCHA; ++j) {
    if (j) s.push_back(',');
    const uint64_t r = siguiente(semilla);
    switch (j % 4) {
      case 0:
        anadir_numero(s, r % 100000);
        break;  // integers, many distinct
      case 1:   // decimals, 2 % missing
        if (r % 50 == 0) {
          s += "NA";
        } else {
          anadir_numero(s, (r >> 8) % 10000);
          s.push_back('.');
          anadir_numero(s, 10 + (r >> 24) % 90);
        }
        break;
      case 2:
        s += CATEGORIAS[(r >> 8) % 8];
        break;  // a small category
      default:  // short codes, some thousands of values
        s.push_back(static_cast<char>('A' + (r >> 8) % 26));
        s.push_back(static_cast<char>('A' + (r >> 16) % 26));
        anadir_numero(s, (r >> 24) % 5000);
        break;
    }
  }
  s.push_back('\n');
}

inline std::string cabecera_comillas() { return "id,texto,nota,cuerpo\n"; }
inline void fila_comillas(std::string& s, uint64_t i, uint64_t& semilla) {
  static constexpr std::string_view PALABRAS[] = {"dato ", "medida, ", "\"cita\" ", "línea\n", "valor; ", "nota "};
  for (int j = 0; j < 4; ++j) {
    if (j) s.push_back(',');
    const uint64_t largo = 2048 + siguiente(semilla) % (18 * 1024);
    s.push_back('"');
    if (j == 0) anadir_numero(s, i);
    size_t escrito = 0;
    while (escrito < largo) {
      std::string_view p = PALABRAS[siguiente(semilla) % std::size(PALABRAS)];
      for (char c : p) {
        if (c == '"') s.push_back('"');
        s.push_back(c);
      }
      escrito += p.size();
    }
    s.push_back('"');
  }
  s.push_back('\n');
}

inline constexpr Forma FORMAS[] = {
    {"referencia", cabecera_referencia, anadir_fila},
    {"estrecha", cabecera_estrecha, fila_estrecha},
    {"ancha", cabecera_ancha, fila_ancha},
    {"comillas", cabecera_comillas, fila_comillas},
};

}  // namespace generador
