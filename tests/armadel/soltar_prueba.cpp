// What a drop on the window hands on as dropped files: the local paths, in the
// drop's order; a web link or another item with no local path is no file.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gtk/soltar.hpp"

namespace {

std::vector<std::string> rutas_de(const std::vector<std::string>& uris) {
  GSList* archivos = nullptr;
  for (const auto& u : uris) archivos = g_slist_append(archivos, g_file_new_for_uri(u.c_str()));
  GdkFileList* lista = gdk_file_list_new_from_list(archivos);
  g_slist_free_full(archivos, g_object_unref);
  auto rutas = armadel::soltar::rutas_locales(lista);
  if (lista) g_boxed_free(GDK_TYPE_FILE_LIST, lista);
  return rutas;
}

TEST(Soltar, SoloLosArchivosLocalesSonLoSoltado) {
  struct Caso {
    const char* que;
    std::vector<std::string> uris;
    std::vector<std::string> rutas;
  };
  const std::vector<Caso> casos = {
      {"local files, in order",
       {"file:///tmp/uno.csv", "file:///tmp/dos%20y%20tres.csv"},
       {"/tmp/uno.csv", "/tmp/dos y tres.csv"}},
      {"a web link among files",
       {"file:///tmp/uno.csv", "https://ejemplo.org/datos.csv", "file:///tmp/dos.csv"},
       {"/tmp/uno.csv", "/tmp/dos.csv"}},
      {"only a web link", {"https://ejemplo.org/datos.csv"}, {}},
      {"a link of another kind", {"mailto:alguien@ejemplo.org"}, {}},
      {"nothing", {}, {}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.que);
    EXPECT_EQ(rutas_de(c.uris), c.rutas);
  }
}

}  // namespace
