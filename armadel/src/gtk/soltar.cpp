#include "soltar.hpp"

namespace armadel::soltar {

std::vector<std::string> rutas_locales(GdkFileList* lista) {
  std::vector<std::string> rutas;
  GSList* archivos = lista ? gdk_file_list_get_files(lista) : nullptr;
  for (GSList* it = archivos; it; it = it->next) {
    char* ruta = g_file_get_path(G_FILE(it->data));
    if (ruta && *ruta) rutas.emplace_back(ruta);
    g_free(ruta);
  }
  g_slist_free(archivos);
  return rutas;
}

}  // namespace armadel::soltar
