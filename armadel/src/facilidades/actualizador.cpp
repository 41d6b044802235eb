// The updater facility: check the feed for a newer release, download it, verify
// its signature, and install it in place of the running program. The page then
// relaunches through the process facility.

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>

#include "actualizador_descarga.hpp"
#include "actualizador_firma.hpp"
#include "actualizador_instalacion.hpp"
#include "actualizador_manifiesto.hpp"
#include "base/argumentos.hpp"
#include "armadel/facilidades.hpp"
#include "base/descriptor.hpp"
#include "base/error_os.hpp"
#include "base/json.hpp"
#include "base/temporal.hpp"

namespace armadel {

namespace {

using namespace actualizacion;

constexpr const char* SIN_FEED = "no update feed is configured";
constexpr const char* SIN_DESCARGA = "there is no downloaded update to install; download it first";

std::string sin_comprobar(const std::optional<std::string>& version) {
  return "there is no update" + (version ? " " + *version : std::string()) + " to download; check for updates first";
}

std::string como_json(const Publicacion& p, const std::string& actual) {
  std::string out;
  base::EscritorJson w(out);
  auto texto = [&](const std::string& s) { w.texto(s); };
  w.empezar_objeto();
  if (p.notas) {
    w.clave("body");
    texto(*p.notas);
  }
  w.clave("currentVersion");
  texto(actual);
  if (p.fecha) {
    w.clave("date");
    texto(*p.fecha);
  }
  w.clave("version");
  texto(p.version_texto);
  w.terminar_objeto();
  return out;
}

class FacilidadActualizador : public Facilidad {
 public:
  std::vector<std::string> areas() const override { return {"updater"}; }

  bool atender(Aplicacion& app, const Llamada& llamada, std::string_view,
               std::string_view comando) override {
    std::function<Respuesta()> trabajo;
    if (comando == "check") {
      trabajo = [this, &app] { return comprobar(app); };
    } else if (comando == "download" || comando == "download_and_install") {
      base::Argumentos args(comando, llamada.argumentos());
      auto version = args.texto_opcional("version");
      bool instalar_tambien = comando == "download_and_install";
      trabajo = [this, &app, version, instalar_tambien] {
        std::lock_guard l(m_);
        if (auto e = descargar(app, version)) return Respuesta::fallo(*e);
        if (!instalar_tambien) return Respuesta::nulo();
        if (auto e = instalar_descargada()) return Respuesta::fallo(*e);
        return Respuesta::nulo();
      };
    } else if (comando == "install") {
      trabajo = [this] {
        std::lock_guard l(m_);
        if (auto e = instalar_descargada()) return Respuesta::fallo(*e);
        return Respuesta::nulo();
      };
    } else {
      return false;
    }
    app.runtime().bloqueante([trabajo, llamada] {
      try {
        llamada.responder(trabajo());
      } catch (const std::exception& e) {
        llamada.responder(Respuesta::fallo(e.what()));
      }
    });
    return true;
  }

 private:
  Respuesta comprobar(Aplicacion& app) {
    std::lock_guard l(m_);
    ConfigActualizador ajustes = app.ajustes_actualizador();
    if (ajustes.endpoints.empty()) return Respuesta::fallo(SIN_FEED);
    std::string error;
    // The first feed that serves a valid manifest answers.
    for (const auto& feed : ajustes.endpoints) {
      Politica politica = politica_para(feed);
      Descarga d = descargar_en_memoria(feed, politica, LIMITES_MANIFIESTO);
      if (!d.cuerpo) {
        error = "could not fetch the update manifest from " + feed + ": " + d.error;
        continue;
      }
      Manifiesto m = analizar_manifiesto(*d.cuerpo);
      if (!m.publicacion) {
        error = m.error;
        continue;
      }
      olvidar_descarga();
      comprobada_.reset();
      if (!(app.contexto().paquete.version < m.publicacion->version)) return Respuesta::nulo();
      comprobada_ = Comprobada{*m.publicacion, politica, ajustes.pubkey};
      return Respuesta::ok(como_json(*m.publicacion, app.contexto().config.version));
    }
    return Respuesta::fallo(error);
  }

  // Downloads the checked release into a temporary file and keeps it only when
  // its signature verifies. Holds m_.
  std::optional<std::string> descargar(Aplicacion&, const std::optional<std::string>& version) {
    if (!comprobada_ || (version && *version != comprobada_->publicacion.version_texto)) {
      return sin_comprobar(version);
    }
    olvidar_descarga();
    std::string ruta = base::directorio_temporal() + "/armadel-actualizacion-XXXXXX";
    base::Descriptor fd(mkostemp(ruta.data(), O_CLOEXEC));
    if (!fd) return "could not download the update: " + base::texto_error_os(errno);
    const Publicacion& p = comprobada_->publicacion;
    auto error = descargar_en_archivo(p.url, comprobada_->politica, LIMITES_ARCHIVO, fd.fd());
    if (auto c = fd.cerrar(); !c && !error) error = c.error();
    if (error) {
      unlink(ruta.c_str());
      return "could not download the update from " + p.url + ": " + *error;
    }
    std::string comentario;
    if (auto e = verificar_firma(comprobada_->clave_publica, p.firma, ruta, &comentario)) {
      unlink(ruta.c_str());
      return "the update's signature does not verify: " + *e;
    }
    if (auto e = comprobar_vinculo(comentario, p.version_texto, clave_de_plataforma())) {
      unlink(ruta.c_str());
      return "the update does not match its manifest: " + *e;
    }
    descargada_ = ruta;
    return std::nullopt;
  }

  // Holds m_.
  std::optional<std::string> instalar_descargada() {
    if (!descargada_) return SIN_DESCARGA;
    if (auto e = instalar(*descargada_, ruta_del_programa())) return "could not install the update: " + *e;
    olvidar_descarga();
    comprobada_.reset();
    return std::nullopt;
  }

  void olvidar_descarga() {
    if (descargada_) unlink(descargada_->c_str());
    descargada_.reset();
  }

  struct Comprobada {
    Publicacion publicacion;
    Politica politica;  // of the feed that named it
    std::string clave_publica;
  };

  std::mutex m_;
  std::optional<Comprobada> comprobada_;
  std::optional<std::string> descargada_;  // a verified archive
};

}  // namespace

std::unique_ptr<Facilidad> facilidad_actualizador() { return std::make_unique<FacilidadActualizador>(); }

}  // namespace armadel
