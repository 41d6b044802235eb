#pragma once
// The catalogue of the framework's facilities, as catalogo.cpp resolves it.

#include <initializer_list>
#include <string_view>

namespace armadel {

// One area of the catalogue. Every command has an allow- and a deny- permission
// named after it ("emit_to" -> "allow-emit-to", "deny-emit-to"); the default set
// names permissions of the area, or other sets ("core:app:default").
struct AreaCatalogo {
  std::string_view prefijo;  // "core:event", "dialog"...
  std::string_view clave;    // the area in a command key: "event", "dialog"...
  std::initializer_list<std::string_view> ordenes;
  std::initializer_list<std::string_view> por_defecto;
};

extern const std::initializer_list<AreaCatalogo> CATALOGO;

}  // namespace armadel
