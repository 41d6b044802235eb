#pragma once
// What a drop on the window carries that the host can take as a dropped file.

#include <gtk/gtk.h>

#include <string>
#include <vector>

namespace armadel::soltar {

// The local paths of the dropped items, in the drop's order. An item with no
// path on this machine (a web link, a remote location) is no file: it is left out.
std::vector<std::string> rutas_locales(GdkFileList* lista);

}  // namespace armadel::soltar
