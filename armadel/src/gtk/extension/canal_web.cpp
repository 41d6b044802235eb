// The web-process half of the command channel: a native function in the app
// page's top frame that carries one call to the window and hands its reply to a
// callback. Large bodies go through a memfd (see canal_mensajes.hpp).

#include <gio/gunixfdlist.h>
#include <simdjson.h>
#include <webkit/webkit-web-process-extension.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "../canal_mensajes.hpp"
#include "../memfd.hpp"
#include "armadel/glib.hpp"
#include "base/descriptor.hpp"
#include "partes_json.hpp"

namespace {

namespace cm = armadel::canal_mensajes;
namespace pj = armadel::partes_json;
namespace glib = armadel::glib;

using Valor = glib::Objeto<JSCValue>;

std::string origen_app;  // given by the window at start-up: the app origin and "/"

// The most text of a piece that one turn of the web process's loop parses: the
// page's timers, the host's events and the repaints wait a few milliseconds at
// most behind it. A part then holds at most 32,769 elements, which the engine
// takes as the arguments of one call (anadir).
constexpr std::size_t PARTE = 64 * 1024;

// A piece of the coming reply (see canal_mensajes.hpp), parsed a part at a time
// in the loop's idle turns while the command goes on; the reply, when it comes,
// parses what is left of it.
struct Pieza {
  std::shared_ptr<const armadel::memfd::Mapa> texto;  // its text, then a NUL
  std::size_t tam = 0;
  std::vector<pj::Parte> partes;  // none: parsed whole
  std::size_t hechas = 0;         // the parts parsed and added to valor
  Valor valor;                    // the list so far; the piece's value once lista()
  bool fallida = false;           // the text is not the JSON of one value

  Pieza(std::shared_ptr<const armadel::memfd::Mapa> t, std::size_t n)
      : texto(std::move(t)), tam(n), partes(pj::partes_de_lista({texto->datos(), n}, PARTE)) {}
  Pieza(const Pieza&) = delete;
  Pieza& operator=(const Pieza&) = delete;
  bool lista() const { return fallida || (valor && hechas == partes.size()); }
};

struct Espera {
  // The page's callback (estado, cuerpo, analizado): cuerpo is the reply's value
  // when analizado is true, else an ArrayBuffer of the UTF-8 body or an error text.
  Valor devolver;
  uint64_t numero = 0;
  std::map<uint64_t, std::unique_ptr<Pieza>> piezas;

  Espera(Valor f, uint64_t n) : devolver(std::move(f)), numero(n) {}
  Espera(const Espera&) = delete;
  Espera& operator=(const Espera&) = delete;
};

// The calls waiting for their reply, by number: pieces find their call here.
std::unordered_map<uint64_t, Espera*> en_espera;
uint64_t ultima_llamada = 0;

void devolver(JSCValue* funcion, uint32_t estado, JSCValue* cuerpo, bool analizado = false) {
  Valor r(jsc_value_function_call(funcion, G_TYPE_UINT, estado, JSC_TYPE_VALUE, cuerpo, G_TYPE_BOOLEAN,
                                  analizado ? TRUE : FALSE, G_TYPE_NONE));
}

// The page value of a JSON body that ends in a NUL byte (not counted in n), made
// by the engine straight from its UTF-8, or nullptr when the page's own decoding
// must handle it: ill-formed UTF-8 (which the page's decoder replaces), a NUL
// inside the text, or text the engine does not parse.
Valor valor_de_json(JSCContext* ctx, const char* datos, std::size_t n) {
  if (datos[n] != '\0' || std::strlen(datos) != n || !simdjson::validate_utf8(datos, n)) return nullptr;
  Valor v(jsc_value_new_from_json(ctx, datos));
  if (!v || jsc_context_get_exception(ctx)) {
    jsc_context_clear_exception(ctx);
    return nullptr;
  }
  return v;
}

std::size_t longitud(JSCValue* lista) {
  Valor n(jsc_value_object_get_property(lista, "length"));
  const double d = jsc_value_to_double(n.get());
  return d >= 0 ? static_cast<std::size_t>(d) : 0;
}

// Puts the elements of parte at the end of lista, as Reflect.apply(lista.push, lista, parte).
bool anadir(JSCContext* ctx, JSCValue* lista, JSCValue* parte) {
  Valor global(jsc_context_get_global_object(ctx));
  Valor reflect(jsc_value_object_get_property(global.get(), "Reflect"));
  Valor aplicar(jsc_value_object_get_property(reflect.get(), "apply"));
  Valor push(jsc_value_object_get_property(lista, "push"));
  Valor r(jsc_value_function_call(aplicar.get(), JSC_TYPE_VALUE, push.get(), JSC_TYPE_VALUE, lista, JSC_TYPE_VALUE,
                                  parte, G_TYPE_NONE));
  const bool bien = r && !jsc_context_get_exception(ctx);
  jsc_context_clear_exception(ctx);
  return bien;
}

// One step of a piece: its next part parsed and added to the list of the parts
// before it; a piece that is not cut is parsed whole. A part that does not
// parse, or whose list has another number of elements than its text has (a
// missing element), spoils the piece.
void avanzar(JSCContext* ctx, Pieza& p) {
  if (p.lista()) return;
  if (p.partes.empty()) {
    p.valor = valor_de_json(ctx, p.texto->datos(), p.tam);
    p.fallida = !p.valor;
    return;
  }
  const pj::Parte& parte = p.partes[p.hechas];
  std::string lista;
  lista.reserve(parte.hasta - parte.desde + 2);
  lista.append("[").append(p.texto->datos() + parte.desde, parte.hasta - parte.desde).append("]");
  Valor v = valor_de_json(ctx, lista.c_str(), lista.size());
  bool bien = v && jsc_value_is_array(v.get()) && longitud(v.get()) == parte.elementos;
  if (bien && !p.valor) {
    p.valor = std::move(v);
  } else if (bien) {
    bien = anadir(ctx, p.valor.get(), v.get());
  }
  if (!bien) {
    p.valor.reset();
    p.fallida = true;
    return;
  }
  ++p.hechas;
}

void terminar(JSCContext* ctx, Pieza& p) {
  while (!p.lista()) avanzar(ctx, p);
}

// The pieces still to parse, as (call, piece), in the order they came, and the
// idle source that parses them.
std::deque<std::pair<uint64_t, uint64_t>> por_analizar;
guint fuente_de_analisis = 0;

// One step of the oldest piece still to parse, in an idle turn of the loop:
// everything else the page has to do goes first.
gboolean analizar_en_reposo(gpointer) {
  while (!por_analizar.empty()) {
    auto [llamada, numero] = por_analizar.front();
    auto e = en_espera.find(llamada);
    Pieza* p = nullptr;
    if (e != en_espera.end()) {
      auto it = e->second->piezas.find(numero);
      if (it != e->second->piezas.end()) p = it->second.get();
    }
    if (!p || p->lista()) {
      por_analizar.pop_front();
      continue;
    }
    avanzar(jsc_value_get_context(e->second->devolver.get()), *p);
    return G_SOURCE_CONTINUE;
  }
  fuente_de_analisis = 0;
  return G_SOURCE_REMOVE;
}

// A piece of a successful reply, put back where the reply's text had it.
struct Hueco {
  const Pieza* pieza;
  std::size_t desde, hasta;
};

// The reply's value built around the pieces that came ahead: the body with each
// piece's bytes replaced by a marker string is parsed, and each marker is then
// replaced by its parsed piece. The bytes must be the piece's own, and every
// marker must be found once, as a value; otherwise nullptr, and the body is
// parsed whole. The text around the pieces is walked value by value, so it
// must be small.
constexpr std::size_t RESTO_MAX = 1 << 20;
constexpr int PROFUNDIDAD_MAX = 64;

bool reponer(JSCValue* v, const std::string& marca, const std::vector<JSCValue*>& valores, std::vector<bool>& puestos,
             int profundidad) {
  if (!jsc_value_is_object(v)) return true;
  if (profundidad > PROFUNDIDAD_MAX) return false;
  glib::Textos nombres(jsc_value_object_enumerate_properties(v));
  bool bien = true;
  for (gchar** n = nombres.get(); bien && n && *n; ++n) {
    if (g_str_has_prefix(*n, marca.c_str())) {
      bien = false;
      break;
    }
    Valor hijo(jsc_value_object_get_property(v, *n));
    if (jsc_value_is_string(hijo.get())) {
      glib::Texto t(jsc_value_to_string(hijo.get()));
      if (g_str_has_prefix(t.get(), marca.c_str())) {
        char* fin = nullptr;
        guint64 i = g_ascii_strtoull(t.get() + marca.size(), &fin, 10);
        bien = fin && *fin == '\0' && i < valores.size() && !puestos[i];
        if (bien) {
          puestos[i] = true;
          jsc_value_object_define_property_data(
              v, *n,
              static_cast<JSCValuePropertyFlags>(JSC_VALUE_PROPERTY_CONFIGURABLE | JSC_VALUE_PROPERTY_ENUMERABLE |
                                                 JSC_VALUE_PROPERTY_WRITABLE),
              valores[i]);
        }
      }
    } else {
      bien = reponer(hijo.get(), marca, valores, puestos, profundidad + 1);
    }
  }
  return bien;
}

Valor valor_con_piezas(JSCContext* ctx, const char* datos, std::size_t n, GVariant* lista, Espera& espera) {
  if (!lista || g_variant_n_children(lista) == 0) return nullptr;
  std::vector<Hueco> huecos;
  GVariantIter it;
  g_variant_iter_init(&it, lista);
  guint64 numero = 0, desde = 0, hasta = 0;
  std::size_t resto = n;
  while (g_variant_iter_next(&it, "(ttt)", &numero, &desde, &hasta)) {
    auto p = espera.piezas.find(numero);
    const std::size_t previo = huecos.empty() ? 0 : huecos.back().hasta;
    Pieza* pieza = p == espera.piezas.end() ? nullptr : p->second.get();
    // A piece fills one place: two places of the text are two values.
    const bool usada =
        pieza && std::any_of(huecos.begin(), huecos.end(), [&](const Hueco& h) { return h.pieza == pieza; });
    if (!pieza || usada || desde < previo || desde > hasta || hasta > n || hasta - desde != pieza->tam ||
        std::memcmp(datos + desde, pieza->texto->datos(), pieza->tam) != 0) {
      return nullptr;
    }
    terminar(ctx, *pieza);
    if (pieza->fallida) return nullptr;
    huecos.push_back({pieza, desde, hasta});
    resto -= pieza->tam;
  }
  if (resto > RESTO_MAX) return nullptr;
  char marca_azar[17];
  g_snprintf(marca_azar, sizeof marca_azar, "%08x%08x", g_random_int(), g_random_int());
  const std::string marca = std::string("armadel-pieza-") + marca_azar + "-";
  std::string esqueleto;
  esqueleto.reserve(resto + huecos.size() * (marca.size() + 24));
  std::size_t desde_aqui = 0;
  std::vector<JSCValue*> valores;
  for (std::size_t i = 0; i < huecos.size(); ++i) {
    esqueleto.append(datos + desde_aqui, huecos[i].desde - desde_aqui);
    esqueleto.append("\"").append(marca).append(std::to_string(i)).append("\"");
    desde_aqui = huecos[i].hasta;
    valores.push_back(huecos[i].pieza->valor.get());
  }
  esqueleto.append(datos + desde_aqui, n - desde_aqui);
  Valor v = valor_de_json(ctx, esqueleto.c_str(), esqueleto.size());
  if (!v) return nullptr;
  std::vector<bool> puestos(valores.size(), false);
  bool bien = reponer(v.get(), marca, valores, puestos, 0);
  for (bool p : puestos) bien = bien && p;
  if (!bien) return nullptr;
  return v;
}

// A successful body's value: around the pieces that came ahead, or parsed whole.
Valor valor_de_respuesta(JSCContext* ctx, const char* datos, std::size_t n, GVariant* piezas, Espera& espera) {
  if (Valor v = valor_con_piezas(ctx, datos, n, piezas, espera)) return v;
  return valor_de_json(ctx, datos, n);
}

// A new page ArrayBuffer of n bytes (inside the engine's own heap: memory from
// elsewhere cannot back one in this process), filled by llenar.
template <class Llenar>
Valor nuevo_buffer(JSCContext* ctx, std::size_t n, Llenar llenar) {
  Valor global(jsc_context_get_global_object(ctx));
  Valor constructor(jsc_value_object_get_property(global.get(), "ArrayBuffer"));
  Valor buf(jsc_value_constructor_call(constructor.get(), G_TYPE_DOUBLE, static_cast<double>(n), G_TYPE_NONE));
  gsize tam = 0;
  void* datos = buf ? jsc_value_array_buffer_get_data(buf.get(), &tam) : nullptr;
  if (n > 0 && (!datos || tam != n || !llenar(static_cast<char*>(datos)))) return nullptr;
  return buf;
}

// A successful body's memfd holds the body and one NUL byte after it (see
// canal_mensajes.hpp); it is read where the kernel keeps it, without a copy.
Valor cuerpo_en_memfd(JSCContext* ctx, int fd, bool ok, std::size_t n, GVariant* piezas, Espera& espera,
                      bool& analizado) {
  auto tam = armadel::memfd::tam(fd);
  const std::size_t legibles = ok ? n + 1 : n;
  if (!tam || legibles < n || *tam < legibles) return nullptr;
  if (ok) {
    // The window lends the memfd sealed against shrinking: what is mapped stays there.
    auto mapa = armadel::memfd::Mapa::de_los_primeros(fd, legibles);
    if (!mapa) return nullptr;
    Valor v = valor_de_respuesta(ctx, mapa->datos(), n, piezas, espera);
    mapa.reset();
    if (v) {
      analizado = true;
      return v;
    }
  }
  return nuevo_buffer(ctx, n, [&](char* d) { return armadel::memfd::leer(fd, d, n); });
}

// Tells the window that the reply's memfd has been read, so it can write the next
// large reply into it.
void devolver_memfd(WebKitWebPage* pagina, uint64_t numero) {
  if (numero == 0) return;
  GVariant* params = g_variant_new(cm::TIPO_DEVOLVER, static_cast<guint64>(numero));
  webkit_web_page_send_message_to_view(pagina, webkit_user_message_new(cm::DEVOLVER_MENSAJE, params), nullptr, nullptr,
                                       nullptr);
}

Valor cuerpo_de_respuesta(JSCContext* ctx, WebKitUserMessage* r, GVariant* cuerpo, GVariant* piezas, Espera& espera,
                          bool ok, std::size_t largo, bool& analizado) {
  GUnixFDList* fds = webkit_user_message_get_fd_list(r);
  if (fds && g_unix_fd_list_get_length(fds) > 0) {
    // The list gives a copy of the descriptor.
    base::Descriptor fd(g_unix_fd_list_get(fds, 0, nullptr));
    if (!fd) return nullptr;
    return cuerpo_en_memfd(ctx, fd.fd(), ok, largo, piezas, espera, analizado);
  }
  gsize n = 0;
  const char* datos = static_cast<const char*>(g_variant_get_fixed_array(cuerpo, &n, 1));
  if (ok) {
    std::string con_nul(datos ? datos : "", n);
    if (Valor v = valor_de_respuesta(ctx, con_nul.c_str(), n, piezas, espera)) {
      analizado = true;
      return v;
    }
  }
  return nuevo_buffer(ctx, n, [&](char* d) {
    std::memcpy(d, datos, n);
    return true;
  });
}

// The call's wait was handed to the send with the message; the send always
// ends here, a failure included, and the wait goes with it.
void al_responder(GObject* pagina, GAsyncResult* res, gpointer datos) {
  std::unique_ptr<Espera> espera(static_cast<Espera*>(datos));
  en_espera.erase(espera->numero);
  JSCContext* ctx = jsc_value_get_context(espera->devolver.get());
  glib::Error error;
  glib::Objeto<WebKitUserMessage> r(
      webkit_web_page_send_message_to_view_finish(WEBKIT_WEB_PAGE(pagina), res, base::salida(error)));
  if (!r) {
    Valor t(jsc_value_new_string(ctx, error->message));
    devolver(espera->devolver.get(), cm::ESTADO_RECHAZO, t.get());
    return;
  }
  GVariant* params = webkit_user_message_get_parameters(r.get());
  uint32_t estado = cm::ESTADO_RECHAZO;
  Valor t;
  bool analizado = false;
  if (params && g_variant_is_of_type(params, G_VARIANT_TYPE(cm::TIPO_RESPUESTA))) {
    guint64 numero = 0;
    guint64 largo = 0;
    glib::Variante cuerpo, piezas;
    g_variant_get(params, cm::FORMATO_RESPUESTA, &estado, &numero, &largo, base::salida(cuerpo).puntero(),
                  base::salida(piezas).puntero());
    t = cuerpo_de_respuesta(ctx, r.get(), cuerpo.get(), piezas.get(), *espera, estado == cm::ESTADO_OK, largo,
                            analizado);
    devolver_memfd(WEBKIT_WEB_PAGE(pagina), numero);
  }
  if (!t) {
    estado = cm::ESTADO_RECHAZO;
    t.reset(jsc_value_new_string(ctx, "the reply could not be read"));
  }
  devolver(espera->devolver.get(), estado, t.get(), analizado);
}

// A piece of a call's coming reply: parsed in the loop's idle turns while the
// command goes on. One whose call has its reply already is dropped.
void al_recibir_pieza(WebKitUserMessage* m) {
  GVariant* params = webkit_user_message_get_parameters(m);
  GUnixFDList* fds = webkit_user_message_get_fd_list(m);
  if (!params || !g_variant_is_of_type(params, G_VARIANT_TYPE(cm::TIPO_ADELANTO)) || !fds ||
      g_unix_fd_list_get_length(fds) < 1) {
    return;
  }
  guint64 llamada = 0, numero = 0, tam = 0;
  g_variant_get(params, cm::TIPO_ADELANTO, &llamada, &numero, &tam);
  auto e = en_espera.find(llamada);
  if (e == en_espera.end()) return;
  // The list gives a copy of the descriptor; the mapping needs none once made.
  base::Descriptor fd(g_unix_fd_list_get(fds, 0, nullptr));
  if (!fd) return;
  auto texto = armadel::memfd::Mapa::de_sellado(fd.fd());
  fd = {};
  if (!texto || tam >= texto->tam() || e->second->piezas.count(numero)) return;
  e->second->piezas.emplace(numero, std::make_unique<Pieza>(std::move(texto), tam));
  por_analizar.emplace_back(llamada, numero);
  if (fuente_de_analisis == 0) fuente_de_analisis = g_idle_add(analizar_en_reposo, nullptr);
}

gboolean al_recibir_mensaje(WebKitWebPage*, WebKitUserMessage* m, gpointer) {
  if (g_strcmp0(webkit_user_message_get_name(m), cm::ADELANTO_MENSAJE) != 0) return FALSE;
  al_recibir_pieza(m);
  return TRUE;
}

void al_crear_pagina(WebKitWebProcessExtension*, WebKitWebPage* pagina, gpointer) {
  g_signal_connect(pagina, "user-message-received", G_CALLBACK(al_recibir_mensaje), nullptr);
}

using PaginaDebil = glib::Debil<WebKitWebPage>;

// __armadel_enviar(nombre, clave, argument JSON text, devolver). The engine
// encodes the text as UTF-8 here, once, instead of the page's TextEncoder and a
// copy of its bytes.
void enviar(GPtrArray* args, gpointer datos) {
  if (args->len < 4) return;
  auto arg = [&](guint i) { return static_cast<JSCValue*>(g_ptr_array_index(args, i)); };
  if (!jsc_value_is_function(arg(3)) || !jsc_value_is_string(arg(2))) return;
  // The page can be gone while its script still runs (the window closing):
  // then the call goes nowhere.
  auto pagina = static_cast<const PaginaDebil*>(datos)->tomar();
  if (!pagina) return;
  glib::Bytes texto(jsc_value_to_string_as_bytes(arg(2)));
  if (!texto) return;
  glib::Texto nombre(jsc_value_to_string(arg(0)));
  glib::Texto clave(jsc_value_to_string(arg(1)));
  gsize n = 0;
  const char* d = static_cast<const char*>(g_bytes_get_data(texto.get(), &n));
  GVariant* en_mensaje = nullptr;
  glib::Objeto<GUnixFDList> fds;
  base::Descriptor fd =
      n > cm::UMBRAL_MEMFD ? armadel::memfd::crear_con({d, n}, cm::RELLENO_LLAMADA, true) : base::Descriptor();
  if (fd) {
    en_mensaje = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, "", 0, 1);
    int suelto = fd.soltar();
    fds.reset(g_unix_fd_list_new_from_array(&suelto, 1));  // the list takes the descriptor over
  } else {
    // Small, or no memfd to be had: the text travels in the message.
    en_mensaje = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, d ? d : "", n, 1);
  }
  const uint64_t numero = ++ultima_llamada;
  GVariant* params =
      g_variant_new(cm::FORMATO_LLAMADA, nombre.get(), clave.get(), static_cast<guint64>(numero), en_mensaje);
  texto.reset();
  WebKitUserMessage* m = fds ? webkit_user_message_new_with_fd_list(cm::CALL_MENSAJE, params, fds.get())
                             : webkit_user_message_new(cm::CALL_MENSAJE, params);
  auto espera = std::make_unique<Espera>(glib::referencia(arg(3)), numero);
  en_espera.emplace(numero, espera.get());
  // The wait goes to the reply's callback, which always runs (see al_responder).
  webkit_web_page_send_message_to_view(pagina.get(), m, nullptr, al_responder, espera.release());
}

// Only the top frame of an app page gets the function, as with the bridge scripts.
void al_limpiar_ventana(WebKitScriptWorld* mundo, WebKitWebPage* pagina, WebKitFrame* marco, gpointer) {
  if (!webkit_frame_is_main_frame(marco)) return;
  const char* uri = webkit_frame_get_uri(marco);
  if (!uri || !g_str_has_prefix(uri, origen_app.c_str())) return;
  glib::Objeto<JSCContext> ctx(webkit_frame_get_js_context_for_script_world(marco, mundo));
  // The function takes the page's weak reference over, and frees it when the engine lets it go.
  Valor f(jsc_value_new_function_variadic(
      ctx.get(), cm::FUNCION_PAGINA, G_CALLBACK(enviar), new PaginaDebil(pagina),
      [](gpointer p) { delete static_cast<PaginaDebil*>(p); }, G_TYPE_NONE));
  Valor global(jsc_context_get_global_object(ctx.get()));
  jsc_value_object_define_property_data(global.get(), cm::FUNCION_PAGINA, JSC_VALUE_PROPERTY_CONFIGURABLE, f.get());
}

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_process_extension_initialize_with_user_data(
    WebKitWebProcessExtension* extension, const GVariant* datos) {
  auto* v = const_cast<GVariant*>(datos);
  if (!v || !g_variant_is_of_type(v, G_VARIANT_TYPE_STRING)) return;
  origen_app = g_variant_get_string(v, nullptr);
  g_signal_connect(webkit_script_world_get_default(), "window-object-cleared", G_CALLBACK(al_limpiar_ventana), nullptr);
  g_signal_connect(extension, "page-created", G_CALLBACK(al_crear_pagina), nullptr);
}
