// Project folders: choosing one, showing it in the file browser, and reading and
// writing the project's files by name inside it.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "archivo.hpp"
#include "autorizadas.hpp"
#include "base/error_os.hpp"
#include "base/json.hpp"
#include "base/resultado.hpp"
#include "base/ruta.hpp"
#include "base/texto.hpp"
#include "lanzar.hpp"
#include "nombre_de_proyecto.hpp"
#include "nucleo/huella.hpp"
#include "ordenes.hpp"

namespace zurvo {

namespace {

constexpr const char* TITULO_DIALOGO = "La carpeta del proyecto";
constexpr const char* NO_ES_CARPETA = "Eso no es una carpeta.";
constexpr const char* CARPETA_INEXISTENTE = "Esa carpeta ya no existe.";
constexpr const char* NO_SE_PUDO_ABRIR = "No se pudo abrir la carpeta en el sistema.";
// The cap on how many names one read may ask for and how many files one write may carry.
constexpr std::size_t PROYECTO_ARCHIVOS_MAX = 24;
// The per-file cap, 64 × 1024 × 1024 bytes. A read over it reports the size without content, and a
// write over it is refused before any file is written.
constexpr uint64_t PROYECTO_CONTENIDO_MAX = 67108864;

std::string demasiados_archivos() {
  return "Un proyecto de Zurvo son como mucho " + std::to_string(PROYECTO_ARCHIVOS_MAX) + " archivos.";
}
std::string nombre_no_leible(std::string_view n) {
  return "«" + std::string(n) + "» no es un nombre de archivo que Zurvo lea en un proyecto. La lista es cerrada.";
}
std::string nombre_no_escribible(std::string_view n) {
  return "«" + std::string(n) + "» no es un nombre de archivo que Zurvo escriba en un proyecto. La lista es cerrada.";
}
std::string demasiado_grande(std::string_view n) { return "«" + std::string(n) + "» es demasiado grande."; }
std::string no_se_pudo_leer(std::string_view n, const std::string& error) {
  return "no se pudo leer «" + std::string(n) + "»: " + error;
}
std::string no_se_pudo_escribir(std::string_view n, const std::string& error) {
  return "no se pudo escribir «" + std::string(n) + "»: " + error;
}

// One file to write: its name inside the project and its full text.
struct ArchivoDeProyecto {
  std::string nombre;
  std::string contenido;
};

// stat follows symlinks, so a link to a folder also passes. Any stat failure counts as not a
// folder.
bool es_carpeta(const std::string& ruta) {
  struct stat st;
  return stat(ruta.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The granted folder `ruta` held open: nothing when it cannot be opened as a
// folder (gone, or not one); NO_AUTORIZADA when what opened is not that folder.
base::Resultado<std::optional<CarpetaAutorizada>> abrir_carpeta(const std::string& ruta) {
  using R = base::Resultado<std::optional<CarpetaAutorizada>>;
  auto dir = Archivo::abrir_carpeta(ruta);
  // A failed open is returned as a value, not a failure. leer_proyecto then reports every file as
  // missing, while the other callers turn it into CARPETA_INEXISTENTE.
  if (!dir) return R(std::nullopt);
  auto c = CarpetaAutorizada::probar(std::move(dir).valor(), ruta);
  if (!c) return R::fallo(NO_AUTORIZADA);
  return R(std::move(c));
}

// A project file as read; the too-large entry has no content.
struct Leido {
  // The size from the file's status, or the number of bytes actually read when the file grew past
  // the cap.
  uint64_t bytes;
  std::optional<std::string> contenido;
  // Taken from st_mtim and sent as milliseconds in the reply.
  struct timespec modificado;
};

// Nothing when the file is not there for the project: it cannot be examined,
// it lies outside the folder, or it is not a regular file; all of this is
// known before it is opened. The open's or the read's error text otherwise.
base::Resultado<std::optional<Leido>> leer_de_proyecto(const CarpetaAutorizada& carpeta, const std::string& nombre) {
  using R = base::Resultado<std::optional<Leido>>;
  // senalar examines the name inside the folder without reading it. Any failure there means the
  // file is not there for the project.
  auto examinado = carpeta.senalar(nombre);
  if (!examinado) return R(std::nullopt);
  auto st = examinado.valor().estado();
  if (!st || !S_ISREG(st.valor().st_mode)) return R(std::nullopt);
  // The entry is built from the status before any read, so an oversized file is answered with its
  // size but no content.
  Leido l{static_cast<uint64_t>(st.valor().st_size), std::nullopt, st.valor().st_mtim};
  if (l.bytes > PROYECTO_CONTENIDO_MAX) return R(std::move(l));
  // Only a regular file within the cap is reopened for reading, and it is reopened from the
  // examined handle.
  auto f = examinado.valor().reabrir_para_leer();
  if (!f) return R::fallo(f.error());
  // The read is bounded by the same cap, and the size from the status goes along as the second
  // argument.
  auto contenido = f.valor().leer_hasta(PROYECTO_CONTENIDO_MAX, l.bytes);
  if (!contenido) return R::fallo(contenido.error());
  if (contenido.valor().size() > PROYECTO_CONTENIDO_MAX) {
    // It grew past the limit while it was read.
    l.bytes = contenido.valor().size();
  } else {
    // The content is kept only when it fits. If the file shrank since stat, bytes still holds the
    // earlier size.
    l.contenido = std::move(contenido).valor();
  }
  return R(std::move(l));
}

// `archivos`: each element an object {nombre, contenido} (other members ignored)
// or an array of exactly those two texts.
std::vector<ArchivoDeProyecto> leer_archivos(base::Argumentos& args) {
  std::vector<ArchivoDeProyecto> out;
  // The element shapes and their member names are handed to args.pares, and each name and content
  // pair it yields is moved into the list.
  for (auto& [nombre, contenido] : args.pares("archivos", "ArchivoDeProyecto", "nombre", "contenido")) {
    out.push_back({std::move(nombre), std::move(contenido)});
  }
  return out;
}

// The replies of zr_proyecto_leer and zr_proyecto_escribir, on the blocking pool.
armadel::Respuesta leer_proyecto(const std::string& carpeta, const std::vector<std::string>& nombres);
armadel::Respuesta escribir_proyecto(const std::string& carpeta, const std::vector<ArchivoDeProyecto>& archivos);

}  // namespace

Contestacion zr_carpeta_elegir(Peticion& p) {
  // An empty filter list with the folder flag set turns the open dialog into a folder picker.
  armadel::DialogoAbrir d{TITULO_DIALOGO, {}, /*carpeta=*/true};
  return responder_tras_elegir(p, std::move(d), "", [&app = p.app](std::optional<std::string> elegida) {
    if (!elegida) return armadel::Respuesta::nulo();
    // This is checked before granting, so a choice that is not a folder never enters Autorizadas.
    if (!es_carpeta(*elegida)) return armadel::Respuesta::fallo(NO_ES_CARPETA);
    // Unlike the file dialogs, the raw path is granted here. The UTF-8 replacement is applied only
    // to the reply text.
    app.estado<Autorizadas>().autorizar(*elegida);
    std::string out;
    base::EscritorJson w(out);
    w.empezar_objeto();
    w.clave("nombre");
    w.texto(base::utf8_con_reemplazo(base::nombre_de_ruta(*elegida)));
    w.clave("ruta");
    w.texto(base::utf8_con_reemplazo(*elegida));
    w.terminar_objeto();
    return armadel::Respuesta::ok(std::move(out));
  });
}

Contestacion zr_carpeta_abrir(Peticion& p) {
  std::string pedida = p.args.texto("carpeta");
  // Only a granted folder goes on. Its granted form is what the work opens and passes to the
  // launcher.
  auto carpeta = p.app.estado<Autorizadas>().esta_autorizada(pedida);
  if (!carpeta) return armadel::Respuesta::fallo(NO_AUTORIZADA);
  return responder_desde_bloqueante(p, "", [&app = p.app, carpeta = std::move(*carpeta)] {
    auto abierta = abrir_carpeta(carpeta);
    if (!abierta) return armadel::Respuesta::fallo(abierta.error());
    // A granted folder that no longer opens is reported as gone.
    if (!abierta.valor()) return armadel::Respuesta::fallo(CARPETA_INEXISTENTE);
    // Only a false result from lanzar_sin_esperar becomes NO_SE_PUDO_ABRIR. Otherwise the reply is
    // null.
    if (!lanzar_sin_esperar(app.runtime(), "xdg-open", {carpeta})) return armadel::Respuesta::fallo(NO_SE_PUDO_ABRIR);
    return armadel::Respuesta::nulo();
  });
}

Contestacion zr_proyecto_leer(Peticion& p) {
  std::string pedida = p.args.texto("carpeta");
  std::vector<std::string> nombres = p.args.textos("nombres");
  auto carpeta = p.app.estado<Autorizadas>().esta_autorizada(pedida);
  if (!carpeta) return armadel::Respuesta::fallo(NO_AUTORIZADA);
  // The count is checked before the work is queued. The names themselves are checked later, inside
  // leer_proyecto.
  if (nombres.size() > PROYECTO_ARCHIVOS_MAX) return armadel::Respuesta::fallo(demasiados_archivos());
  return responder_desde_bloqueante(
      p, "", [carpeta = std::move(*carpeta), nombres = std::move(nombres)] { return leer_proyecto(carpeta, nombres); });
}

Contestacion zr_proyecto_escribir(Peticion& p) {
  std::string pedida = p.args.texto("carpeta");
  // The arguments are parsed before the grant check. The count and each name are validated later,
  // in escribir_proyecto on the blocking pool.
  std::vector<ArchivoDeProyecto> archivos = leer_archivos(p.args);
  auto carpeta = p.app.estado<Autorizadas>().esta_autorizada(pedida);
  if (!carpeta) return armadel::Respuesta::fallo(NO_AUTORIZADA);
  // The views into the arguments stay valid: the work keeps the call alive.
  return responder_desde_bloqueante(p, "", [carpeta = std::move(*carpeta), archivos = std::move(archivos)] {
    return escribir_proyecto(carpeta, archivos);
  });
}

namespace {

// Builds one entry per requested name, in request order. An invalid name or a read error answers a
// failure and drops the entries written so far.
armadel::Respuesta leer_proyecto(const std::string& carpeta, const std::vector<std::string>& nombres) {
  auto abierta = abrir_carpeta(carpeta);
  if (!abierta) return armadel::Respuesta::fallo(abierta.error());

  std::string out;
  base::EscritorJson w(out);
  w.empezar_objeto();
  w.clave("archivos");
  w.empezar_lista();
  for (const auto& nombre : nombres) {
    // nombre_de_proyecto decides which names are readable. A single name outside it fails the
    // whole read.
    if (!nombre_de_proyecto(nombre)) return armadel::Respuesta::fallo(nombre_no_leible(nombre));
    // A folder that is gone holds nothing.
    base::Resultado<std::optional<Leido>> leido(std::nullopt);
    // With the folder gone, leido stays an empty success, so every valid name reports existe
    // false.
    if (abierta.valor()) leido = leer_de_proyecto(*abierta.valor(), nombre);
    if (!leido) return armadel::Respuesta::fallo(no_se_pudo_leer(nombre, leido.error()));
    w.empezar_objeto();
    // A missing file gets only existe false and its name.
    if (!leido.valor()) {
      w.clave("existe");
      w.booleano(false);
    } else {
      const Leido& l = *leido.valor();
      w.clave("bytes");
      w.entero(l.bytes);
      w.clave("contenido");
      // Over the cap: bytes, a null contenido and demasiadoGrande true, with no modificado key.
      if (!l.contenido) {
        w.nulo();
        w.clave("demasiadoGrande");
        w.booleano(true);
        w.clave("existe");
        w.booleano(true);
      } else {
        // Invalid UTF-8 is replaced in the text sent. bytes stays the file's own size, not the
        // length of this text.
        w.texto(base::utf8_con_reemplazo(*l.contenido));
        w.clave("existe");
        w.booleano(true);
        w.clave("modificado");
        // modificado is null when nucleo::milisegundos_desde_1970 gives no value for the time.
        if (auto ms = nucleo::milisegundos_desde_1970(l.modificado)) {
          w.entero(*ms);
        } else {
          w.nulo();
        }
      }
    }
    // Every object here writes its keys in alphabetical order, so nombre always comes last.
    w.clave("nombre");
    w.texto(nombre);
    w.terminar_objeto();
  }
  w.terminar_lista();
  w.clave("carpeta");
  w.texto(base::utf8_con_reemplazo(carpeta));
  w.terminar_objeto();
  return armadel::Respuesta::ok(std::move(out));
}

// Every check runs before the first write. A missing folder, too many files, a name outside the
// list or oversized content refuses the whole call with nothing written.
armadel::Respuesta escribir_proyecto(const std::string& carpeta, const std::vector<ArchivoDeProyecto>& archivos) {
  auto abierta = abrir_carpeta(carpeta);
  if (!abierta) return armadel::Respuesta::fallo(abierta.error());
  if (!abierta.valor()) return armadel::Respuesta::fallo(CARPETA_INEXISTENTE);
  // The count is checked here because zr_proyecto_escribir does not check it before queueing.
  if (archivos.size() > PROYECTO_ARCHIVOS_MAX) return armadel::Respuesta::fallo(demasiados_archivos());
  for (const auto& a : archivos) {
    if (!nombre_de_proyecto(a.nombre)) return armadel::Respuesta::fallo(nombre_no_escribible(a.nombre));
    if (a.contenido.size() > PROYECTO_CONTENIDO_MAX) return armadel::Respuesta::fallo(demasiado_grande(a.nombre));
  }

  std::string out;
  base::EscritorJson w(out);
  w.empezar_objeto();
  w.clave("carpeta");
  w.texto(base::utf8_con_reemplazo(carpeta));
  w.clave("escritos");
  w.empezar_lista();
  for (const auto& a : archivos) {
    // Files are written in the given order. A failure stops there, leaves the earlier files
    // written and answers only the error.
    if (auto e = abierta.valor()->escribir(std::string(a.nombre), a.contenido); !e) {
      return armadel::Respuesta::fallo(no_se_pudo_escribir(a.nombre, e.error()));
    }
    w.empezar_objeto();
    w.clave("bytes");
    // This is the length of the content that was sent, not a size read back from disk.
    w.entero(a.contenido.size());
    w.clave("nombre");
    w.texto(a.nombre);
    w.terminar_objeto();
  }
  w.terminar_lista();
  w.terminar_objeto();
  return armadel::Respuesta::ok(std::move(out));
}

}  // namespace

}  // namespace zurvo
