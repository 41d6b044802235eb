#pragma once
// Provider keys in the desktop's Secret Service (libsecret): one item per entry,
// found by its attributes `service` and `account`, kept in the default collection.
// A service with no default collection is a store that cannot be reached.

#include <optional>
#include <string>
#include <string_view>

#include "base/resultado.hpp"

namespace zurvo {

// A named entry: naming it touches nothing.
struct EntradaLlavero {
  std::string servicio;
  std::string cuenta;
  std::string etiqueta;  // what a person sees in the keyring manager
};

// The failure texts of the facility.
inline constexpr std::string_view SIN_ACCESO_AL_LLAVERO = "Couldn't access platform secure storage: ";
inline constexpr std::string_view FALLO_DEL_LLAVERO = "Platform secure storage failure: ";
inline constexpr std::string_view DATOS_NO_UTF8 = "Data is not UTF-8 encoded";

// Creates the entry with `texto` in the default collection, or replaces the data
// of every item the entry already has.
base::Resultado<void> fijar_texto(const EntradaLlavero& e, std::string_view texto);

// The entry's text; nothing when there is no entry.
base::Resultado<std::optional<std::string>> leer_texto(const EntradaLlavero& e);

// Removes the entry; having none is success.
base::Resultado<void> borrar_entrada(const EntradaLlavero& e);

}  // namespace zurvo
