/*
 * Holds the catalogue of commands and their permissions, and turns a capability's permission names
 * into command keys. expandir splits each name at its last colon into area and permission. It
 * replaces "default" by the area's default set, recursively, and maps "allow-x" or "deny-x" onto
 * the key "plugin:<area key>|<command>". resolver gathers these keys for all of a capability's
 * permissions, compiles its window patterns once, and files the same grant under every allowed and
 * every denied key. An unknown name throws instead of being skipped, and so do sets nested deeper
 * than eight levels.
 */
#include "armadel/catalogo.hpp"

#include <set>
#include <stdexcept>

#include "catalogo_tabla.hpp"

namespace armadel {

// The permission name that stands for an area's default set rather than a single command.
constexpr std::string_view DEFECTO = "default";

// The queries of each core area are its default set; the commands that change
// something (a window, a webview, the application) stay outside it.
const std::initializer_list<AreaCatalogo> CATALOGO = {
    {"core",
     "",
     {},
     {"core:app:default", "core:event:default", "core:image:default", "core:menu:default", "core:path:default",
      "core:resources:default", "core:tray:default", "core:webview:default", "core:window:default"}},
    {"core:app",
     "app",
     {"version", "name", "identifier", "bundle_type", "framework_version", "supports_multiple_windows",
      "register_listener", "remove_listener", "app_show", "app_hide", "set_app_theme", "default_window_icon",
      "set_dock_visibility", "fetch_data_store_identifiers", "remove_data_store"},
     {"allow-version", "allow-name", "allow-identifier", "allow-bundle-type", "allow-framework-version",
      "allow-supports-multiple-windows", "allow-register-listener", "allow-remove-listener"}},
    {"core:event",
     "event",
     {"listen", "unlisten", "emit", "emit_to"},
     {"allow-listen", "allow-unlisten", "allow-emit", "allow-emit-to"}},
    {"core:image",
     "image",
     {"new", "from_bytes", "from_path", "rgba", "size"},
     {"allow-new", "allow-from-bytes", "allow-from-path", "allow-rgba", "allow-size"}},
    {"core:menu",
     "menu",
     {"new",
      "append",
      "prepend",
      "insert",
      "remove",
      "remove_at",
      "items",
      "get",
      "popup",
      "create_default",
      "set_as_app_menu",
      "set_as_window_menu",
      "text",
      "set_text",
      "is_enabled",
      "set_enabled",
      "set_accelerator",
      "set_as_windows_menu_for_nsapp",
      "set_as_help_menu_for_nsapp",
      "is_checked",
      "set_checked",
      "set_icon"},
     {"allow-new",
      "allow-append",
      "allow-prepend",
      "allow-insert",
      "allow-remove",
      "allow-remove-at",
      "allow-items",
      "allow-get",
      "allow-popup",
      "allow-create-default",
      "allow-set-as-app-menu",
      "allow-set-as-window-menu",
      "allow-text",
      "allow-set-text",
      "allow-is-enabled",
      "allow-set-enabled",
      "allow-set-accelerator",
      "allow-set-as-windows-menu-for-nsapp",
      "allow-set-as-help-menu-for-nsapp",
      "allow-is-checked",
      "allow-set-checked",
      "allow-set-icon"}},
    {"core:path",
     "path",
     {"resolve_directory", "resolve", "normalize", "join", "dirname", "extname", "basename", "is_absolute"},
     {"allow-resolve-directory", "allow-resolve", "allow-normalize", "allow-join", "allow-dirname", "allow-extname",
      "allow-basename", "allow-is-absolute"}},
    {"core:resources", "resources", {"close"}, {"allow-close"}},
    {"core:tray",
     "tray",
     {"new", "get_by_id", "remove_by_id", "set_icon", "set_menu", "set_tooltip", "set_title", "set_visible",
      "set_temp_dir_path", "set_icon_as_template", "set_icon_with_as_template", "set_show_menu_on_left_click"},
     {"allow-new", "allow-get-by-id", "allow-remove-by-id", "allow-set-icon", "allow-set-menu", "allow-set-tooltip",
      "allow-set-title", "allow-set-visible", "allow-set-temp-dir-path", "allow-set-icon-as-template",
      "allow-set-icon-with-as-template", "allow-set-show-menu-on-left-click"}},
    {"core:webview",
     "webview",
     {"get_all_webviews", "webview_position", "webview_size", "internal_toggle_devtools", "create_webview",
      "create_webview_window", "set_webview_size", "set_webview_position", "set_webview_focus", "set_webview_zoom",
      "webview_close", "webview_hide", "webview_show", "reparent", "clear_all_browsing_data",
      "set_webview_background_color", "set_webview_auto_resize"},
     {"allow-get-all-webviews", "allow-webview-position", "allow-webview-size", "allow-internal-toggle-devtools"}},
    {"core:window",
     "window",
     {"get_all_windows", "scale_factor", "inner_position", "outer_position", "inner_size", "outer_size",
      "is_fullscreen", "is_minimized", "is_maximized", "is_focused", "is_focusable", "is_decorated", "is_resizable",
      "is_maximizable", "is_minimizable", "is_closable", "is_visible", "is_enabled", "is_always_on_top",
      "is_content_protected", "title", "current_monitor", "primary_monitor", "monitor_from_point", "available_monitors",
      "cursor_position", "theme", "internal_toggle_maximize",
      // Commands that change a window: in the catalogue, never in the default set.
      "create", "center", "request_user_attention", "set_resizable", "set_maximizable", "set_minimizable",
      "set_closable", "set_title", "maximize", "unmaximize", "minimize", "unminimize", "show", "hide", "close",
      "destroy", "set_decorations", "set_shadow", "set_effects", "set_always_on_top", "set_always_on_bottom",
      "set_content_protected", "set_size", "set_min_size", "set_max_size", "set_size_constraints", "set_position",
      "set_fullscreen", "set_simple_fullscreen", "set_focus", "set_focusable", "set_skip_taskbar", "set_cursor_grab",
      "set_cursor_visible", "set_cursor_icon", "set_cursor_position", "set_ignore_cursor_events", "start_dragging",
      "start_resize_dragging", "set_progress_bar", "set_badge_count", "set_badge_label", "set_overlay_icon", "set_icon",
      "set_visible_on_all_workspaces", "set_title_bar_style", "set_traffic_light_position", "set_theme",
      "toggle_maximize", "set_enabled", "set_background_color"},
     {"allow-get-all-windows",
      "allow-scale-factor",
      "allow-inner-position",
      "allow-outer-position",
      "allow-inner-size",
      "allow-outer-size",
      "allow-is-fullscreen",
      "allow-is-minimized",
      "allow-is-maximized",
      "allow-is-focused",
      "allow-is-focusable",
      "allow-is-decorated",
      "allow-is-resizable",
      "allow-is-maximizable",
      "allow-is-minimizable",
      "allow-is-closable",
      "allow-is-visible",
      "allow-is-enabled",
      "allow-is-always-on-top",
      "allow-is-content-protected",
      "allow-title",
      "allow-current-monitor",
      "allow-primary-monitor",
      "allow-monitor-from-point",
      "allow-available-monitors",
      "allow-cursor-position",
      "allow-theme",
      "allow-internal-toggle-maximize"}},
    {"dialog", "dialog", {"message", "ask", "confirm", "open", "save"}, {"allow-message", "allow-save", "allow-open"}},
    {"process", "process", {"exit", "restart"}, {"allow-exit", "allow-restart"}},
    {"updater",
     "updater",
     {"check", "download", "install", "download_and_install"},
     {"allow-check", "allow-download", "allow-install", "allow-download-and-install"}},
};

namespace {

// Turns a command name into its permission spelling. Example: "emit_to" becomes "emit-to", so
// "allow-emit-to" matches it.
std::string con_guiones(std::string_view orden) {
  std::string s(orden);
  for (auto& c : s) {
    if (c == '_') c = '-';
  }
  return s;
}

// A linear search for an exact match on the prefix. "core" finds only the top area, never
// "core:window".
const AreaCatalogo* area_de(std::string_view prefijo) {
  for (const auto& a : CATALOGO) {
    if (a.prefijo == prefijo) return &a;
  }
  return nullptr;
}

// Sets drop duplicates, so a permission reached through several default sets yields one key.
struct Claves {
  std::set<std::string> permitidas;
  std::set<std::string> denegadas;
};

void expandir(std::string_view nombre, Claves& claves, int profundidad = 0) {
  // Expanding "core:default" reaches depth 2: the set, then "core:app:default", then its plain
  // permissions. The bound only stops a set that names itself through a cycle.
  if (profundidad > 8) throw std::runtime_error("conjunto de permisos circular: " + std::string(nombre));
  // "area:name", where the area itself may hold a colon ("core:window:allow-title").
  auto dos_puntos = nombre.rfind(':');
  // "core:window:allow-title" splits at the last colon into area "core:window" and permission
  // "allow-title". A name with no colon has no area and is unknown.
  const AreaCatalogo* a = dos_puntos == std::string_view::npos ? nullptr : area_de(nombre.substr(0, dos_puntos));
  if (!a) throw std::runtime_error("permiso desconocido: " + std::string(nombre));
  std::string_view permiso = nombre.substr(dos_puntos + 1);
  if (permiso == DEFECTO) {
    // An entry with a colon names another set or a full permission and is expanded as it stands. A
    // bare entry such as "allow-listen" gets this area's prefix and becomes
    // "core:event:allow-listen".
    for (std::string_view p : a->por_defecto) {
      if (p.find(':') != std::string_view::npos) {
        expandir(p, claves, profundidad + 1);
      } else {
        expandir(std::string(a->prefijo) + ":" + std::string(p), claves, profundidad + 1);
      }
    }
    return;
  }
  // The first command whose allow- or deny- form equals the permission decides. Example: in
  // "core:event", "deny-emit-to" matches "emit_to" and adds "plugin:event|emit_to" to denegadas.
  for (std::string_view o : a->ordenes) {
    // The key uses the area's short clave and the command's underscored name. That is the exact
    // form atender_facilidad later splits at '|'.
    std::string clave = "plugin:" + std::string(a->clave) + "|" + std::string(o);
    if (permiso == "allow-" + con_guiones(o)) {
      claves.permitidas.insert(std::move(clave));
      return;
    }
    if (permiso == "deny-" + con_guiones(o)) {
      claves.denegadas.insert(std::move(clave));
      return;
    }
  }
  // The area exists, but none of its commands has this permission name.
  throw std::runtime_error("permiso desconocido: " + std::string(nombre));
}

}  // namespace

// Every permission is expanded first, so one unknown name throws before any table is built. One
// Concesion, holding the context and the compiled window patterns, is then copied under each key.
// A key that is both allowed and denied appears in both maps.
TablaPermisos resolver(const Capacidad& capacidad) {
  Claves claves;
  for (const auto& p : capacidad.permisos) expandir(p, claves);
  Concesion c;
  c.contexto = capacidad.contexto;
  for (const auto& v : capacidad.ventanas) c.ventanas.push_back(PatronGlob::compilar(v));
  TablaPermisos t;
  for (const auto& k : claves.permitidas) t.concesiones[k].push_back(c);
  for (const auto& k : claves.denegadas) t.denegaciones[k].push_back(c);
  return t;
}

}  // namespace armadel
