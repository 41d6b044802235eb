#include "canal_extension.hpp"

#include <gio/gunixfdlist.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "canal_ipc.hpp"
#include "canal_mensajes.hpp"
#include "memfd.hpp"

#ifndef ARMADEL_DIR_EXTENSION
#define ARMADEL_DIR_EXTENSION ""
#endif

namespace armadel::canal_extension {

namespace {

namespace cm = canal_mensajes;

constexpr const char* ARCHIVO_EXTENSION = "libarmadel-canal.so";

// Installed beside the program (<prefix>/bin and <prefix>/lib/armadel), or where the build put it.
std::string dir_extension() {
  char* exe = g_file_read_link("/proc/self/exe", nullptr);
  if (exe) {
    char* dir = g_path_get_dirname(exe);
    char* junto = g_build_filename(dir, "..", "lib", "armadel", nullptr);
    char* archivo = g_build_filename(junto, ARCHIVO_EXTENSION, nullptr);
    bool existe = g_file_test(archivo, G_FILE_TEST_IS_REGULAR);
    std::string r = existe ? junto : "";
    g_free(archivo);
    g_free(junto);
    g_free(dir);
    g_free(exe);
    if (!r.empty()) return r;
  }
  return ARMADEL_DIR_EXTENSION;
}

// The reply's parameters, and the memfd of a large body (-1 when it is inline).
struct CuerpoListo {
  GVariant* params = nullptr;
  int fd = -1;
};

CuerpoListo preparar_respuesta(uint32_t estado, std::string cuerpo) {
  CuerpoListo r;
  if (cuerpo.size() > cm::UMBRAL_MEMFD) r.fd = memfd::crear_con(cuerpo, estado == cm::ESTADO_OK ? 1 : 0);
  GVariant* bytes;
  if (r.fd >= 0) {
    bytes = g_variant_new_from_data(G_VARIANT_TYPE_BYTESTRING, nullptr, 0, TRUE, nullptr, nullptr);
  } else {
    auto* guardado = new std::string(std::move(cuerpo));
    bytes = g_variant_new_from_data(G_VARIANT_TYPE_BYTESTRING, guardado->data(), guardado->size(), TRUE,
                                    [](gpointer p) { delete static_cast<std::string*>(p); }, guardado);
  }
  r.params = g_variant_ref_sink(g_variant_new(cm::FORMATO_RESPUESTA, estado, bytes));
  return r;
}

void enviar_respuesta(WebKitUserMessage* mensaje, CuerpoListo c) {
  WebKitUserMessage* r;
  if (c.fd >= 0) {
    GUnixFDList* fds = g_unix_fd_list_new_from_array(&c.fd, 1);
    r = webkit_user_message_new_with_fd_list(cm::CALL_MENSAJE, c.params, fds);
    g_object_unref(fds);
  } else {
    r = webkit_user_message_new(cm::CALL_MENSAJE, c.params);
  }
  g_variant_unref(c.params);
  webkit_user_message_send_reply(mensaje, r);
}

// Answers on the main thread; a large body is put in its memfd first, on the
// replying thread, so the main loop does not copy it.
std::function<void(Respuesta)> respondedor(Aplicacion& app, WebKitUserMessage* mensaje) {
  g_object_ref(mensaje);
  return [&app, mensaje](Respuesta r) {
    bool ok = r.es_ok();
    auto listo = std::make_shared<CuerpoListo>(
        preparar_respuesta(ok ? cm::ESTADO_OK : cm::ESTADO_FALLO, r.tomar_contenido()));
    app.en_hilo_principal([mensaje, listo] {
      enviar_respuesta(mensaje, *listo);
      g_object_unref(mensaje);
    });
  };
}

void rechazar(WebKitUserMessage* mensaje) {
  enviar_respuesta(mensaje, preparar_respuesta(cm::ESTADO_RECHAZO, "call dropped"));
}

}  // namespace

void preparar_contexto(WebKitWebContext* contexto, const std::string& origen) {
  std::string dir = dir_extension();
  if (dir.empty()) return;
  webkit_web_context_set_web_process_extensions_directory(contexto, dir.c_str());
  webkit_web_context_add_path_to_sandbox(contexto, dir.c_str(), TRUE);
  webkit_web_context_set_web_process_extensions_initialization_user_data(contexto,
                                                                         g_variant_new_string((origen + "/").c_str()));
}

bool atender(Aplicacion& app, WebKitWebView* vista, WebKitUserMessage* mensaje) {
  if (g_strcmp0(webkit_user_message_get_name(mensaje), cm::CALL_MENSAJE) != 0) return false;
  GVariant* params = webkit_user_message_get_parameters(mensaje);
  if (!params || !g_variant_is_of_type(params, G_VARIANT_TYPE(cm::TIPO_LLAMADA))) {
    rechazar(mensaje);
    return true;
  }
  const char* nombre = nullptr;
  const char* clave = nullptr;
  GVariant* en_mensaje = nullptr;
  g_variant_get(params, "(&s&s@ay)", &nombre, &clave, &en_mensaje);
  if (!canal_ipc::admitida(app, vista, clave)) {
    g_variant_unref(en_mensaje);
    // Dropped before any command sees it.
    rechazar(mensaje);
    return true;
  }
  gsize n = 0;
  const char* datos = static_cast<const char*>(g_variant_get_fixed_array(en_mensaje, &n, 1));
  std::string args(datos ? datos : "", n);
  g_variant_unref(en_mensaje);

  GUnixFDList* fds = webkit_user_message_get_fd_list(mensaje);
  int fd = fds && g_unix_fd_list_get_length(fds) > 0 ? g_unix_fd_list_get(fds, 0, nullptr) : -1;
  auto llamada = std::make_shared<Llamada>(canal_ipc::nueva_llamada(app, nombre, std::move(args),
                                                                    respondedor(app, mensaje)));
  if (fd < 0) {
    app.recibir(std::move(*llamada));
    return true;
  }
  // A large argument is mapped off the main loop and parsed where it lies; the
  // call then goes on as any other.
  app.runtime().bloqueante([&app, llamada, fd] {
    auto mapa = memfd::Mapa::de_sellado(fd);
    close(fd);
    if (!mapa || mapa->tam() < cm::RELLENO_LLAMADA) {
      llamada->responder(Respuesta::fallo(LLAMADA_DESCARTADA));
      return;
    }
    std::string_view texto(mapa->datos(), mapa->tam() - cm::RELLENO_LLAMADA);
    llamada->args_fuera = TextoArgumentos{texto, mapa->tam(), std::move(mapa)};
    app.en_hilo_principal([&app, llamada] { app.recibir(std::move(*llamada)); });
  });
  return true;
}

}  // namespace armadel::canal_extension
