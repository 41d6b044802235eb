/*
 * Sets a window's icon by name; when the application has a resource base path, the display's icon
 * theme also searches its "/icons" resources.
 */
#include "icono_ventana.hpp"

namespace armadel {

void mostrar_icono(GtkApplication* app, GtkWindow* ventana, const std::string& identificador) {
  if (const char* base = g_application_get_resource_base_path(G_APPLICATION(app))) {
    std::string ruta = std::string(base) + "/icons";
    GtkIconTheme* tema = gtk_icon_theme_get_for_display(gtk_widget_get_display(GTK_WIDGET(ventana)));
    gtk_icon_theme_add_resource_path(tema, ruta.c_str());
  }
  // The default covers windows made later; this window also gets the name directly.
  gtk_window_set_default_icon_name(identificador.c_str());
  gtk_window_set_icon_name(ventana, identificador.c_str());
}

}  // namespace armadel
