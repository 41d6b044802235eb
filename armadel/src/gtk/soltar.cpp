#include "soltar.hpp"

#include "armadel/glib.hpp"

namespace armadel::soltar {

std::vector<std::string> rutas_locales(GdkFileList* lista) {
  std::vector<std::string> rutas;
  // The list is the caller's; its files stay the drop's.
  glib::ListaSimple archivos(lista ? gdk_file_list_get_files(lista) : nullptr);
  for (GSList* it = archivos.get(); it; it = it->next) {
    glib::Texto ruta(g_file_get_path(G_FILE(it->data)));
    if (ruta && *ruta) rutas.emplace_back(ruta.get());
  }
  return rutas;
}

}  // namespace armadel::soltar
