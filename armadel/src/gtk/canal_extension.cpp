#include "canal_extension.hpp"

#include <gio/gunixfdlist.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "armadel/glib.hpp"
#include "base/descriptor.hpp"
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
  if (glib::Texto exe{g_file_read_link("/proc/self/exe", nullptr)}) {
    glib::Texto dir(g_path_get_dirname(exe.get()));
    glib::Texto junto(g_build_filename(dir.get(), "..", "lib", "armadel", nullptr));
    glib::Texto archivo(g_build_filename(junto.get(), ARCHIVO_EXTENSION, nullptr));
    if (g_file_test(archivo.get(), G_FILE_TEST_IS_REGULAR)) return junto.get();
  }
  return ARMADEL_DIR_EXTENSION;
}

// Memfds of large replies: lent to the web process of one view with a number,
// and kept for that view's next large reply once it hands them back. Writing over
// pages that exist costs a small part of making fresh ones.
class Pozo {
 public:
  struct Prestado {
    std::shared_ptr<memfd::Reutilizable> memfd;
    uint64_t numero = 0;  // 0: not lent (closed with its last holder, after sending)
  };

  Prestado prestar(const void* vista) {
    std::lock_guard<std::mutex> cierre(m_);
    auto libre = std::find_if(libres_.begin(), libres_.end(), [&](const Entrada& e) { return e.vista == vista; });
    std::shared_ptr<memfd::Reutilizable> m;
    if (libre != libres_.end()) {
      m = std::move(libre->memfd);
      libres_.erase(libre);
    } else {
      m = memfd::Reutilizable::crear();
      if (!m) return {};
    }
    // One whose number never comes back (a page gone mid-reply) stays lent; past a
    // few, replies get memfds of their own.
    if (prestados_.size() >= PRESTADOS_MAX) return {std::move(m), 0};
    prestados_.push_back({m, ++ultimo_, vista});
    return {std::move(m), ultimo_};
  }

  // The web process of vista has read memfd numero (or the window could not send it).
  void devuelto(const void* vista, uint64_t numero) {
    std::lock_guard<std::mutex> cierre(m_);
    auto it = std::find_if(prestados_.begin(), prestados_.end(),
                           [&](const Entrada& e) { return e.numero == numero && e.vista == vista; });
    if (it == prestados_.end()) return;
    Entrada e = std::move(*it);
    prestados_.erase(it);
    if (libres_.size() < LIBRES_MAX) libres_.push_back(std::move(e));
  }

 private:
  struct Entrada {
    std::shared_ptr<memfd::Reutilizable> memfd;
    uint64_t numero;
    const void* vista;
  };
  static constexpr std::size_t PRESTADOS_MAX = 8;
  static constexpr std::size_t LIBRES_MAX = 2;
  std::mutex m_;
  std::vector<Entrada> prestados_;
  std::vector<Entrada> libres_;
  uint64_t ultimo_ = 0;
};

Pozo& pozo() {
  static Pozo p;
  return p;
}

// The reply's parameters, and the memfd of a large body (none when it is inline).
struct CuerpoListo {
  glib::Variante params;
  std::shared_ptr<memfd::Reutilizable> memfd;
  uint64_t numero = 0;
};

GVariant* lista_de_piezas(const std::vector<PiezaAdelantada>& piezas) {
  GVariantBuilder b;
  g_variant_builder_init(&b, G_VARIANT_TYPE(cm::TIPO_PIEZAS));
  for (const auto& p : piezas) {
    g_variant_builder_add(&b, "(ttt)", static_cast<guint64>(p.numero), static_cast<guint64>(p.desde),
                          static_cast<guint64>(p.hasta));
  }
  return g_variant_builder_end(&b);
}

CuerpoListo preparar_respuesta(const void* vista, uint32_t estado, std::string cuerpo,
                               const std::vector<PiezaAdelantada>& piezas = {}) {
  CuerpoListo r;
  if (cuerpo.size() > cm::UMBRAL_MEMFD) {
    auto p = pozo().prestar(vista);
    if (p.memfd && !p.memfd->escribir(cuerpo, estado == cm::ESTADO_OK ? 1 : 0)) {
      if (p.numero != 0) pozo().devuelto(vista, p.numero);
      p = {};
    }
    r.memfd = std::move(p.memfd);
    r.numero = p.numero;
  }
  GVariant* bytes;
  uint64_t largo = cuerpo.size();
  if (r.memfd) {
    bytes = g_variant_new_from_data(G_VARIANT_TYPE_BYTESTRING, nullptr, 0, TRUE, nullptr, nullptr);
  } else {
    auto* guardado = new std::string(std::move(cuerpo));
    bytes = g_variant_new_from_data(
        G_VARIANT_TYPE_BYTESTRING, guardado->data(), guardado->size(), TRUE,
        [](gpointer p) { delete static_cast<std::string*>(p); }, guardado);
  }
  r.params.reset(g_variant_ref_sink(
      g_variant_new(cm::FORMATO_RESPUESTA, estado, r.numero, largo, bytes, lista_de_piezas(piezas))));
  return r;
}

void enviar_respuesta(WebKitUserMessage* mensaje, const CuerpoListo& c) {
  WebKitUserMessage* r;
  if (c.memfd) {
    // The list holds a copy of the descriptor; a lent memfd stays open in the pool.
    glib::Objeto<GUnixFDList> fds(g_unix_fd_list_new());
    g_unix_fd_list_append(fds.get(), c.memfd->fd(), nullptr);
    r = webkit_user_message_new_with_fd_list(cm::CALL_MENSAJE, c.params.get(), fds.get());
  } else {
    r = webkit_user_message_new(cm::CALL_MENSAJE, c.params.get());
  }
  webkit_user_message_send_reply(mensaje, r);
}

// Answers on the main thread; a large body is put in its memfd first, on the
// replying thread, so the main loop does not copy it. The message is held by
// the answer until it is sent, or until the answer is dropped unsent.
std::function<void(Respuesta)> respondedor(Aplicacion& app, WebKitWebView* vista, WebKitUserMessage* mensaje) {
  auto propio = glib::compartir_con_el_hilo_principal(glib::referencia(mensaje));
  return [&app, vista, propio](Respuesta r) {
    bool ok = r.es_ok();
    // Only a success carries pieces (Respuesta::ok); taking the text leaves them.
    auto listo = std::make_shared<CuerpoListo>(
        preparar_respuesta(vista, ok ? cm::ESTADO_OK : cm::ESTADO_FALLO, r.tomar_contenido(), r.piezas()));
    app.en_hilo_principal([propio, listo] { enviar_respuesta(propio.get(), *listo); });
  };
}

// Sends the pieces of call `llamada` ahead of its reply, each in a sealed memfd
// of its own. A small piece is not worth a message of its own: it stays in the
// reply. The view may be gone by the time the main loop gets to a piece.
Adelantar adelantador(Aplicacion& app, WebKitWebView* vista, uint64_t llamada) {
  auto debil = std::make_shared<glib::Debil<WebKitWebView>>(vista);
  auto ultimo = std::make_shared<std::atomic<uint64_t>>(0);
  return [&app, debil, ultimo, llamada](std::string json) -> uint64_t {
    if (json.size() <= cm::UMBRAL_MEMFD) return 0;
    // Closed once the piece is sent, or with the posted work should it never run.
    auto fd = std::make_shared<base::Descriptor>(memfd::crear_con(json, 1, true));
    if (!*fd) return 0;
    const uint64_t numero = ++*ultimo;
    const uint64_t tam = json.size();
    app.en_hilo_principal([debil, fd, llamada, numero, tam] {
      if (auto v = debil->tomar()) {
        glib::Objeto<GUnixFDList> fds(g_unix_fd_list_new());
        g_unix_fd_list_append(fds.get(), fd->fd(), nullptr);
        GVariant* params = g_variant_new(cm::TIPO_ADELANTO, static_cast<guint64>(llamada), static_cast<guint64>(numero),
                                         static_cast<guint64>(tam));
        webkit_web_view_send_message_to_page(
            v.get(), webkit_user_message_new_with_fd_list(cm::ADELANTO_MENSAJE, params, fds.get()), nullptr, nullptr,
            nullptr);
      }
    });
    return numero;
  };
}

void rechazar(WebKitUserMessage* mensaje) {
  enviar_respuesta(mensaje, preparar_respuesta(nullptr, cm::ESTADO_RECHAZO, LLAMADA_DESCARTADA));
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
  if (g_strcmp0(webkit_user_message_get_name(mensaje), cm::DEVOLVER_MENSAJE) == 0) {
    GVariant* params = webkit_user_message_get_parameters(mensaje);
    if (params && g_variant_is_of_type(params, G_VARIANT_TYPE(cm::TIPO_DEVOLVER))) {
      guint64 numero = 0;
      g_variant_get(params, cm::TIPO_DEVOLVER, &numero);
      pozo().devuelto(vista, numero);
    }
    return true;
  }
  if (g_strcmp0(webkit_user_message_get_name(mensaje), cm::CALL_MENSAJE) != 0) return false;
  GVariant* params = webkit_user_message_get_parameters(mensaje);
  if (!params || !g_variant_is_of_type(params, G_VARIANT_TYPE(cm::TIPO_LLAMADA))) {
    rechazar(mensaje);
    return true;
  }
  const char* nombre = nullptr;
  const char* clave = nullptr;
  guint64 numero = 0;
  glib::Variante en_mensaje;
  g_variant_get(params, "(&s&st@ay)", &nombre, &clave, &numero, base::salida(en_mensaje).puntero());
  if (!canal_ipc::admitida(app, vista, clave)) {
    // Dropped before any command sees it.
    rechazar(mensaje);
    return true;
  }
  gsize n = 0;
  const char* datos = static_cast<const char*>(g_variant_get_fixed_array(en_mensaje.get(), &n, 1));
  std::string args(datos ? datos : "", n);
  en_mensaje.reset();

  GUnixFDList* fds = webkit_user_message_get_fd_list(mensaje);
  // The list gives a copy of the descriptor, closed with the work below or on any way out.
  auto fd = std::make_shared<base::Descriptor>(
      fds && g_unix_fd_list_get_length(fds) > 0 ? g_unix_fd_list_get(fds, 0, nullptr) : -1);
  auto llamada = std::make_shared<Llamada>(canal_ipc::nueva_llamada(
      app, nombre, std::move(args), respondedor(app, vista, mensaje), adelantador(app, vista, numero)));
  if (!*fd) {
    app.recibir(std::move(*llamada));
    return true;
  }
  // A large argument is mapped off the main loop and parsed where it lies; the
  // call then goes on as any other.
  app.runtime().bloqueante([&app, llamada, fd] {
    auto mapa = cm::mapa_de_llamada(fd->fd());
    *fd = {};
    if (!mapa) {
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
