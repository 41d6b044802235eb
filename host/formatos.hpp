#pragma once
// The file formats the application opens, by extension: one table for zr_info,
// the open's gate and message, and the dialog filters.

#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zurvo {

// Delimited text, which the core reads in streaming.
inline constexpr std::string_view FORMATOS_DELIMITADOS[] = {"csv", "tsv", "txt", "psv", "tab", "dat"};
// The formats the application reads whole and decodes itself.
inline constexpr std::string_view FORMATOS_ENTEROS[] = {"xlsx", "xlsm", "xltx", "xltm",    "dta",   "sav",     "rds",
                                                        "json", "fwf",  "asc",  "parquet", "arrow", "feather", "ipc"};
// Groups of the open dialog's filters, each a part of the two lists above.
inline constexpr std::string_view FORMATOS_COLUMNARES[] = {"parquet", "arrow", "feather", "ipc"};
inline constexpr std::string_view FORMATOS_ESTADISTICOS[] = {"dta", "sav", "rds", "xlsx", "xlsm", "xltx", "xltm"};
inline constexpr std::string_view FORMATOS_ANCHO_FIJO[] = {"fwf", "asc"};

// The lists one after the other, as the dialog filters take them.
inline std::vector<std::string> extensiones(std::initializer_list<std::span<const std::string_view>> listas) {
  std::vector<std::string> out;
  for (auto l : listas) out.insert(out.end(), l.begin(), l.end());
  return out;
}

}  // namespace zurvo
