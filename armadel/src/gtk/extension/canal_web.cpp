// The web-process half of the command channel: a native function in the app
// page's top frame that carries one call to the window and hands its reply to a
// callback. Large bodies go through a memfd (see canal_mensajes.hpp).

#include <gio/gunixfdlist.h>
#include <simdjson.h>
#include <sys/mman.h>
#include <webkit/webkit-web-process-extension.h>

#include <cstring>
#include <string>

#include "../canal_mensajes.hpp"
#include "../memfd.hpp"

namespace {

namespace cm = armadel::canal_mensajes;

std::string origen_app;  // given by the window at start-up: the app origin and "/"

struct Espera {
  // The page's callback (estado, cuerpo, analizado): cuerpo is the reply's value
  // when analizado is true, else an ArrayBuffer of the UTF-8 body or an error text.
  JSCValue* devolver;
};

void devolver(JSCValue* funcion, uint32_t estado, JSCValue* cuerpo, bool analizado = false) {
  JSCValue* r = jsc_value_function_call(funcion, G_TYPE_UINT, estado, JSC_TYPE_VALUE, cuerpo, G_TYPE_BOOLEAN,
                                        analizado ? TRUE : FALSE, G_TYPE_NONE);
  if (r) g_object_unref(r);
}

// The page value of a JSON body that ends in a NUL byte (not counted in n), made
// by the engine straight from its UTF-8, or nullptr when the page's own decoding
// must handle it: ill-formed UTF-8 (which the page's decoder replaces), a NUL
// inside the text, or text the engine does not parse.
JSCValue* valor_de_json(JSCContext* ctx, const char* datos, std::size_t n) {
  if (datos[n] != '\0' || std::strlen(datos) != n || !simdjson::validate_utf8(datos, n)) return nullptr;
  JSCValue* v = jsc_value_new_from_json(ctx, datos);
  if (!v || jsc_context_get_exception(ctx)) {
    jsc_context_clear_exception(ctx);
    if (v) g_object_unref(v);
    return nullptr;
  }
  return v;
}

// A new page ArrayBuffer of n bytes (inside the engine's own heap: memory from
// elsewhere cannot back one in this process), filled by llenar.
template <class Llenar>
JSCValue* nuevo_buffer(JSCContext* ctx, std::size_t n, Llenar llenar) {
  JSCValue* global = jsc_context_get_global_object(ctx);
  JSCValue* constructor = jsc_value_object_get_property(global, "ArrayBuffer");
  JSCValue* buf = jsc_value_constructor_call(constructor, G_TYPE_DOUBLE, static_cast<double>(n), G_TYPE_NONE);
  g_object_unref(constructor);
  g_object_unref(global);
  gsize tam = 0;
  void* datos = buf ? jsc_value_array_buffer_get_data(buf, &tam) : nullptr;
  if (n > 0 && (!datos || tam != n || !llenar(static_cast<char*>(datos)))) {
    if (buf) g_object_unref(buf);
    return nullptr;
  }
  return buf;
}

// A successful body's memfd holds the body and one NUL byte after it (see
// canal_mensajes.hpp); it is read where the kernel keeps it, without a copy.
JSCValue* cuerpo_en_memfd(JSCContext* ctx, int fd, bool ok, std::size_t n, bool& analizado) {
  auto tam = armadel::memfd::tam(fd);
  const std::size_t legibles = ok ? n + 1 : n;
  if (!tam || legibles < n || *tam < legibles) return nullptr;
  if (ok) {
    void* mapa = mmap(nullptr, legibles, PROT_READ, MAP_SHARED | MAP_POPULATE, fd, 0);
    if (mapa == MAP_FAILED) return nullptr;
    JSCValue* v = valor_de_json(ctx, static_cast<const char*>(mapa), n);
    munmap(mapa, legibles);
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
  webkit_web_page_send_message_to_view(pagina, webkit_user_message_new(cm::DEVOLVER_MENSAJE, params), nullptr,
                                       nullptr, nullptr);
}

JSCValue* cuerpo_de_respuesta(JSCContext* ctx, WebKitUserMessage* r, GVariant* cuerpo, bool ok, std::size_t largo,
                              bool& analizado) {
  GUnixFDList* fds = webkit_user_message_get_fd_list(r);
  if (fds && g_unix_fd_list_get_length(fds) > 0) {
    int fd = g_unix_fd_list_get(fds, 0, nullptr);
    if (fd < 0) return nullptr;
    JSCValue* v = cuerpo_en_memfd(ctx, fd, ok, largo, analizado);
    close(fd);
    return v;
  }
  gsize n = 0;
  const char* datos = static_cast<const char*>(g_variant_get_fixed_array(cuerpo, &n, 1));
  if (ok) {
    std::string con_nul(datos ? datos : "", n);
    if (JSCValue* v = valor_de_json(ctx, con_nul.c_str(), n)) {
      analizado = true;
      return v;
    }
  }
  return nuevo_buffer(ctx, n, [&](char* d) {
    std::memcpy(d, datos, n);
    return true;
  });
}

void al_responder(GObject* pagina, GAsyncResult* res, gpointer datos) {
  auto* espera = static_cast<Espera*>(datos);
  JSCContext* ctx = jsc_value_get_context(espera->devolver);
  GError* error = nullptr;
  WebKitUserMessage* r = webkit_web_page_send_message_to_view_finish(WEBKIT_WEB_PAGE(pagina), res, &error);
  if (!r) {
    JSCValue* t = jsc_value_new_string(ctx, error->message);
    devolver(espera->devolver, cm::ESTADO_RECHAZO, t);
    g_object_unref(t);
    g_error_free(error);
  } else {
    GVariant* params = webkit_user_message_get_parameters(r);
    uint32_t estado = cm::ESTADO_RECHAZO;
    GVariant* cuerpo = nullptr;
    JSCValue* t = nullptr;
    bool analizado = false;
    if (params && g_variant_is_of_type(params, G_VARIANT_TYPE(cm::TIPO_RESPUESTA))) {
      guint64 numero = 0;
      guint64 largo = 0;
      g_variant_get(params, cm::FORMATO_RESPUESTA, &estado, &numero, &largo, &cuerpo);
      t = cuerpo_de_respuesta(ctx, r, cuerpo, estado == cm::ESTADO_OK, largo, analizado);
      g_variant_unref(cuerpo);
      devolver_memfd(WEBKIT_WEB_PAGE(pagina), numero);
    }
    if (!t) {
      estado = cm::ESTADO_RECHAZO;
      t = jsc_value_new_string(ctx, "the reply could not be read");
    }
    devolver(espera->devolver, estado, t, analizado);
    g_object_unref(t);
    g_object_unref(r);
  }
  g_object_unref(espera->devolver);
  delete espera;
}

// __armadel_enviar(nombre, clave, Uint8Array of the argument JSON, devolver)
void enviar(GPtrArray* args, gpointer datos) {
  auto* pagina = static_cast<WebKitWebPage*>(datos);
  if (args->len < 4) return;
  auto arg = [&](guint i) { return static_cast<JSCValue*>(g_ptr_array_index(args, i)); };
  if (!jsc_value_is_function(arg(3))) return;
  char* nombre = jsc_value_to_string(arg(0));
  char* clave = jsc_value_to_string(arg(1));
  gsize n = 0;
  const char* d = jsc_value_is_typed_array(arg(2))
                      ? static_cast<const char*>(jsc_value_typed_array_get_data(arg(2), &n))
                      : nullptr;
  GVariant* en_mensaje = nullptr;
  GUnixFDList* fds = nullptr;
  if (n <= cm::UMBRAL_MEMFD) {
    en_mensaje = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, d ? d : "", n, 1);
  } else {
    int fd = armadel::memfd::crear_con({d, n}, cm::RELLENO_LLAMADA, true);
    en_mensaje = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, "", 0, 1);
    if (fd >= 0) fds = g_unix_fd_list_new_from_array(&fd, 1);  // takes the descriptor
  }
  GVariant* params = g_variant_new(cm::FORMATO_LLAMADA, nombre, clave, en_mensaje);
  g_free(nombre);
  g_free(clave);
  WebKitUserMessage* m = fds ? webkit_user_message_new_with_fd_list(cm::CALL_MENSAJE, params, fds)
                             : webkit_user_message_new(cm::CALL_MENSAJE, params);
  if (fds) g_object_unref(fds);
  auto* espera = new Espera{static_cast<JSCValue*>(g_object_ref(arg(3)))};
  webkit_web_page_send_message_to_view(pagina, m, nullptr, al_responder, espera);
}

// Only the top frame of an app page gets the function, as with the bridge scripts.
void al_limpiar_ventana(WebKitScriptWorld* mundo, WebKitWebPage* pagina, WebKitFrame* marco, gpointer) {
  if (!webkit_frame_is_main_frame(marco)) return;
  const char* uri = webkit_frame_get_uri(marco);
  if (!uri || !g_str_has_prefix(uri, origen_app.c_str())) return;
  JSCContext* ctx = webkit_frame_get_js_context_for_script_world(marco, mundo);
  JSCValue* f = jsc_value_new_function_variadic(ctx, cm::FUNCION_PAGINA, G_CALLBACK(enviar), pagina, nullptr,
                                                G_TYPE_NONE);
  JSCValue* global = jsc_context_get_global_object(ctx);
  jsc_value_object_define_property_data(global, cm::FUNCION_PAGINA, JSC_VALUE_PROPERTY_CONFIGURABLE, f);
  g_object_unref(global);
  g_object_unref(f);
  g_object_unref(ctx);
}

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_process_extension_initialize_with_user_data(
    WebKitWebProcessExtension*, const GVariant* datos) {
  auto* v = const_cast<GVariant*>(datos);
  if (!v || !g_variant_is_of_type(v, G_VARIANT_TYPE_STRING)) return;
  origen_app = g_variant_get_string(v, nullptr);
  g_signal_connect(webkit_script_world_get_default(), "window-object-cleared", G_CALLBACK(al_limpiar_ventana),
                   nullptr);
}
