#pragma once
// Light or dark for the window and its page: forced by the application, or the
// desktop's current preference (the settings portal's color scheme first, the
// GTK settings where no portal answers), followed while the program runs.

#include <memory>

#include "armadel/aplicacion.hpp"

namespace armadel {

class AparienciaGtk {
 public:
  AparienciaGtk();
  ~AparienciaGtk();
  AparienciaGtk(const AparienciaGtk&) = delete;
  AparienciaGtk& operator=(const AparienciaGtk&) = delete;

  // Before GTK starts: a theme named in GTK_THEME would lock GTK and the web
  // view on its variant; it is taken out of the environment and kept as the
  // desktop's GTK theme.
  void tomar_entorno();
  // After GTK starts: reads the desktop's preference, shows it and follows it.
  void iniciar();
  // `sistema` removes any forced appearance.
  void fijar(Tema tema);
  // What the window and the page show.
  bool oscura() const;

 private:
  struct Estado;
  std::unique_ptr<Estado> e_;
};

}  // namespace armadel
