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
#include "armadel/facilidades.hpp"
#include "base/argumentos.hpp"
#include "base/descriptor.hpp"
#include "base/error_os.hpp"
#include "base/json.hpp"
#include "base/temporal.hpp"

namespace armadel {

namespace {

using namespace actualizacion;

constexpr const char* SIN_FEED = "no update feed is configured";
constexpr const char* SIN_DESCARGA = "there is no downloaded update to install; download it first";

// Example: with version "2.0.0" the text reads "there is no update 2.0.0 to download…". Without a
// version the number is left out.
std::string sin_comprobar(const std::optional<std::string>& version) {
  return "there is no update" + (version ? " " + *version : std::string()) + " to download; check for updates first";
}

// Writes body, currentVersion, date and version, in that order. body and date appear only when the
// manifest carried them. actual is the application's configured version.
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

  // Returns false for commands it does not know, so atender_facilidad tries the next facility. The
  // arguments of a download are read here, before any work is queued. Known commands are answered
  // later from a blocking-pool thread.
  bool atender(Aplicacion& app, const Llamada& llamada, std::string_view, std::string_view comando) override {
    std::function<Respuesta()> trabajo;
    if (comando == "check") {
      // app is captured by reference, so the Aplicacion must outlive the queued work.
      trabajo = [this, &app] { return comprobar(app); };
    } else if (comando == "download" || comando == "download_and_install") {
      base::Argumentos args(comando, llamada.argumentos());
      auto version = args.texto_opcional("version");
      bool instalar_tambien = comando == "download_and_install";
      trabajo = [this, &app, version, instalar_tambien] {
        // m_ serialises check, download and install. No two of them can change the checked release
        // or the downloaded file at once.
        std::lock_guard l(m_);
        if (auto r = descargar(app, version); !r) return Respuesta::fallo(r.error());
        if (!instalar_tambien) return Respuesta::nulo();
        if (auto r = instalar_descargada(); !r) return Respuesta::fallo(r.error());
        return Respuesta::nulo();
      };
    } else if (comando == "install") {
      trabajo = [this] {
        std::lock_guard l(m_);
        if (auto r = instalar_descargada(); !r) return Respuesta::fallo(r.error());
        return Respuesta::nulo();
      };
    } else {
      return false;
    }
    // trabajo and llamada are copied into the task so the call can still be answered after atender
    // returns. Any exception from the work becomes a failure reply.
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
      auto cuerpo = descargar_en_memoria(feed, politica, LIMITES_MANIFIESTO);
      // A failing feed only records its error and the loop moves on. If no feed succeeds, the last
      // failure is the one the caller sees.
      if (!cuerpo) {
        error = "could not fetch the update manifest from " + feed + ": " + cuerpo.error();
        continue;
      }
      auto publicacion = analizar_manifiesto(cuerpo.valor());
      if (!publicacion) {
        error = publicacion.error();
        continue;
      }
      const Publicacion& p = publicacion.valor();
      // Any manifest that parses throws away the previous download and checked release, even when
      // it offers nothing newer.
      olvidar_descarga();
      comprobada_.reset();
      // A version that is not newer, including an equal one, answers null and leaves nothing to
      // download.
      if (!(app.contexto().paquete.version < p.version)) return Respuesta::nulo();
      // The feed's policy and public key are kept with the release, so the download follows the
      // same rules as the check that named it.
      comprobada_ = Comprobada{p, politica, ajustes.pubkey};
      return Respuesta::ok(como_json(p, app.contexto().config.version));
    }
    return Respuesta::fallo(error);
  }

  // Downloads the checked release into a temporary file and keeps it only when
  // its signature verifies. Holds m_.
  base::Resultado<void> descargar(Aplicacion&, const std::optional<std::string>& version) {
    using R = base::Resultado<void>;
    // A version the caller gives must match the checked release's text exactly.
    if (!comprobada_ || (version && *version != comprobada_->publicacion.version_texto)) {
      return R::fallo(sin_comprobar(version));
    }
    olvidar_descarga();
    std::string ruta = base::directorio_temporal() + "/armadel-actualizacion-XXXXXX";
    // mkostemp replaces XXXXXX in ruta with a unique name and opens the file. O_CLOEXEC keeps the
    // descriptor out of child processes.
    base::Descriptor fd(mkostemp(ruta.data(), O_CLOEXEC));
    if (!fd) return R::fallo("could not download the update: " + base::texto_error_os(errno));
    const Publicacion& p = comprobada_->publicacion;
    auto descargado = descargar_en_archivo(p.url, comprobada_->politica, LIMITES_ARCHIVO, fd.fd());
    // A close error counts only when the download itself succeeded, so the first failure is the
    // one reported.
    if (auto c = fd.cerrar(); !c && descargado) descargado = R::fallo(c.error());
    if (!descargado) {
      unlink(ruta.c_str());
      return R::fallo("could not download the update from " + p.url + ": " + descargado.error());
    }
    // Each failing step unlinks the file, so descargada_ is only ever set to an archive whose
    // signature and link to this version and platform were both checked.
    auto comentario = verificar_firma(comprobada_->clave_publica, p.firma, ruta);
    if (!comentario) {
      unlink(ruta.c_str());
      return R::fallo("the update's signature does not verify: " + comentario.error());
    }
    if (auto r = comprobar_vinculo(comentario.valor(), p.version_texto, clave_de_plataforma()); !r) {
      unlink(ruta.c_str());
      return R::fallo("the update does not match its manifest: " + r.error());
    }
    descargada_ = ruta;
    return {};
  }

  // Holds m_.
  base::Resultado<void> instalar_descargada() {
    using R = base::Resultado<void>;
    if (!descargada_) return R::fallo(SIN_DESCARGA);
    if (auto r = instalar(*descargada_, ruta_del_programa()); !r) {
      return R::fallo("could not install the update: " + r.error());
    }
    // After a successful install, both the file and the checked release are dropped. A new install
    // needs a fresh check and download.
    olvidar_descarga();
    comprobada_.reset();
    return {};
  }

  // Deletes the previous download from disk before forgetting its path.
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
