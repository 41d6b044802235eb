// The window's grants: the catalogue resolved through the program's capability,
// and the gate's answer for calls from elsewhere.

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "armadel/catalogo.hpp"
#include "capacidad.hpp"
#include "catalogo_tabla.hpp"

namespace {

using armadel::ContextoEjecucion;

// Keys have the form "plugin:<area>|<command>", so the area is the text between the 7-byte prefix
// and the first '|'; for example "plugin:window|title" counts under "window".
std::map<std::string, int> claves_por_area(const armadel::TablaPermisos& t) {
  std::map<std::string, int> n;
  for (const auto& [clave, concesiones] : t.concesiones) {
    auto inicio = std::string("plugin:").size();
    n[clave.substr(inicio, clave.find('|') - inicio)]++;
  }
  return n;
}

TEST(Capacidad, ResuelveLasClavesDeCadaArea) {
  auto t = zurvo::resolver_capacidad();
  // 8+4+4+5+22+8+2+1+12+4+4+28 = 102, the same total as the size check below, so each key falls in
  // one of these twelve areas.
  std::map<std::string, int> esperado = {{"app", 8},   {"dialog", 4},  {"event", 4},   {"image", 5},
                                         {"menu", 22}, {"path", 8},    {"process", 2}, {"resources", 1},
                                         {"tray", 12}, {"updater", 4}, {"webview", 4}, {"window", 28}};
  EXPECT_EQ(claves_por_area(t), esperado);
  EXPECT_EQ(t.concesiones.size(), 102u);
  EXPECT_TRUE(t.denegaciones.empty());
}

TEST(Capacidad, CadaClaveTieneUnaConcesionLocalParaMain) {
  auto t = zurvo::resolver_capacidad();
  for (const auto& [clave, concesiones] : t.concesiones) {
    SCOPED_TRACE(clave);
    // One grant per key, so a key granted twice or to a second window would fail here.
    ASSERT_EQ(concesiones.size(), 1u);
    EXPECT_EQ(concesiones[0].contexto, ContextoEjecucion::local);
    ASSERT_EQ(concesiones[0].ventanas.size(), 1u);
    EXPECT_EQ(concesiones[0].ventanas[0].texto(), "main");
  }
}

TEST(Capacidad, NingunaOrdenQueCambiaUnaVentanaSalvoElConmutadorInterno) {
  auto t = zurvo::resolver_capacidad();
  for (const auto& [clave, _] : t.concesiones) {
    // Only window and webview keys are checked. Every other command in them must match the
    // read-only name patterns below or be one of the two internal toggles.
    if (!clave.starts_with("plugin:window|") && !clave.starts_with("plugin:webview|")) continue;
    std::string orden = clave.substr(clave.find('|') + 1);
    bool consulta = orden.starts_with("is_") || orden.ends_with("_size") || orden.ends_with("_position") ||
                    orden.ends_with("_monitor") || orden.ends_with("_monitors") || orden == "monitor_from_point" ||
                    orden.starts_with("get_all_") || orden == "scale_factor" || orden == "theme" || orden == "title";
    bool conmutador = orden == "internal_toggle_maximize" || orden == "internal_toggle_devtools";
    EXPECT_TRUE(consulta || conmutador) << clave;
  }
}

TEST(Capacidad, LaPuertaSoloCubreLoConcedidoDesdeMainYLocal) {
  auto t = zurvo::resolver_capacidad();
  struct Caso {
    const char* clave;
    const char* ventana;
    ContextoEjecucion origen;
    bool cubierta;
  };
  // A key is covered only from the window labelled exactly "main" (so "main2", "Main" and "" fail)
  // and only from a local origin, so a granted key is refused when it comes from remoto. An
  // unknown command, or a key with no '|', is never covered.
  const Caso casos[] = {
      {"plugin:updater|check", "main", ContextoEjecucion::local, true},
      {"plugin:updater|download_and_install", "main", ContextoEjecucion::local, true},
      {"plugin:process|restart", "main", ContextoEjecucion::local, true},
      {"plugin:event|listen", "main", ContextoEjecucion::local, true},
      {"plugin:dialog|message", "main", ContextoEjecucion::local, true},
      {"plugin:dialog|confirm", "main", ContextoEjecucion::local, true},
      {"plugin:window|internal_toggle_maximize", "main", ContextoEjecucion::local, true},
      {"plugin:dialog|ask", "main", ContextoEjecucion::local, false},
      {"plugin:window|set_title", "main", ContextoEjecucion::local, false},
      {"plugin:window|set_theme", "main", ContextoEjecucion::local, false},
      {"plugin:window|set_size", "main", ContextoEjecucion::local, false},
      {"plugin:window|close", "main", ContextoEjecucion::local, false},
      {"plugin:webview|set_webview_zoom", "main", ContextoEjecucion::local, false},
      {"plugin:shell|open", "main", ContextoEjecucion::local, false},
      {"plugin:event|nada", "main", ContextoEjecucion::local, false},
      {"plugin:event", "main", ContextoEjecucion::local, false},
      {"plugin:event|listen", "otra", ContextoEjecucion::local, false},
      {"plugin:event|listen", "main2", ContextoEjecucion::local, false},
      {"plugin:event|listen", "Main", ContextoEjecucion::local, false},
      {"plugin:event|listen", "", ContextoEjecucion::local, false},
      {"plugin:event|listen", "main", ContextoEjecucion::remoto, false},
      {"plugin:updater|check", "main", ContextoEjecucion::remoto, false},
  };
  for (const auto& c : casos) {
    EXPECT_EQ(t.cubre(c.clave, c.ventana, c.origen), c.cubierta)
        << c.clave << " desde " << c.ventana << (c.origen == ContextoEjecucion::remoto ? " (remoto)" : "");
  }
}

TEST(Catalogo, TreceAreasY348Permisos) {
  std::vector<std::string> esperado = {"core",      "core:app",       "core:event", "core:image",   "core:menu",
                                       "core:path", "core:resources", "core:tray",  "core:webview", "core:window",
                                       "dialog",    "process",        "updater"};
  std::vector<std::string> areas;
  std::size_t permisos = 0;
  for (const auto& a : armadel::CATALOGO) {
    areas.emplace_back(a.prefijo);
    // 348 permissions at two per command means 174 commands across the 13 areas, and the areas are
    // listed in the catalogue's own order.
    permisos += 2 * a.ordenes.size();  // allow- and deny- of each command
  }
  EXPECT_EQ(areas, esperado);
  EXPECT_EQ(permisos, 348u);
}

TEST(Catalogo, ResuelvePermisosSueltosYDenegaciones) {
  armadel::Capacidad c;
  c.ventanas = {"main", "aux-*"};
  // "aux-*" is a pattern for window labels. process:default expands to exit and restart, and the
  // same set_title key is both allowed and denied.
  c.permisos = {"core:window:allow-title", "core:window:allow-set-title", "core:window:deny-set-title",
                "process:default"};
  auto t = armadel::resolver(c);
  std::vector<std::string> claves;
  for (const auto& [k, _] : t.concesiones) claves.push_back(k);
  // The expected keys are in lexicographic order, which is the order iteration over concesiones
  // must give.
  EXPECT_EQ(claves, (std::vector<std::string>{"plugin:process|exit", "plugin:process|restart",
                                              "plugin:window|set_title", "plugin:window|title"}));
  ASSERT_EQ(t.denegaciones.count("plugin:window|set_title"), 1u);
  // A denial wins over a grant of the same key.
  EXPECT_FALSE(t.cubre("plugin:window|set_title", "main", ContextoEjecucion::local));
  // The pattern matches "aux-2", but as the next line shows, it does not match "aux", which lacks
  // the "-".
  EXPECT_TRUE(t.cubre("plugin:window|title", "aux-2", ContextoEjecucion::local));
  EXPECT_FALSE(t.cubre("plugin:window|title", "aux", ContextoEjecucion::local));
}

TEST(Catalogo, UnPermisoDesconocidoImpideConstruir) {
  // An unknown command, an unknown area, an area with nothing after it, '_' in place of '-', an
  // extra segment, and the empty string must each make resolver throw.
  for (const char* nombre : {"core:window:allow-nada", "nada:default", "dialog", "dialog:", "core:window:allow_title",
                             "updater:allow-check:extra", ""}) {
    armadel::Capacidad c;
    c.ventanas = {"main"};
    c.permisos = {nombre};
    EXPECT_THROW(armadel::resolver(c), std::runtime_error) << nombre;
  }
}

}  // namespace
