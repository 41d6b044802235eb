#pragma once
// The window's icon. GTK takes window icons by name: the application's icon is
// the one named after its identifier among the icons of the application's
// resources (its resource base path, then "icons", in the hicolor layout).

#include <gtk/gtk.h>

#include <string>

namespace armadel {

void mostrar_icono(GtkApplication* app, GtkWindow* ventana, const std::string& identificador);

}  // namespace armadel
