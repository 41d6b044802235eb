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
#include "lanzar.hpp"
#include "nombre_de_proyecto.hpp"
#include "nucleo/error_os.hpp"
#include "nucleo/json.hpp"
#include "nucleo/huella.hpp"
#include "nucleo/resultado.hpp"
#include "nucleo/texto.hpp"
#include "ordenes.hpp"

namespace zurvo {

namespace {

constexpr const char* TITULO_DIALOGO = "La carpeta del proyecto";
constexpr const char* NO_ES_CARPETA = "Eso no es una carpeta.";
constexpr const char* CARPETA_INEXISTENTE = "Esa carpeta ya no existe.";
constexpr const char* NO_SE_PUDO_ABRIR = "No se pudo abrir la carpeta en el sistema.";
constexpr std::size_t PROYECTO_ARCHIVOS_MAX = 24;
constexpr uint64_t PROYECTO_CONTENIDO_MAX = 67108864;

std::string demasiados_archivos() {
  return "Un proyecto de Zurvo son como mucho " + std::to_string(PROYECTO_ARCHIVOS_MAX) + " archivos.";
}
std::string nombre_no_leible(std::string_view n) {
  return "«" + std::string(n) + "» no es un nombre de archivo que Zurvo lea en un proyecto. La lista es cerrada.";
}
std::string nombre_no_escribible(std::string_view n) {
  return "«" + std::string(n) +
         "» no es un nombre de archivo que Zurvo escriba en un proyecto. La lista es cerrada.";
}
std::string demasiado_grande(std::string_view n) { return "«" + std::string(n) + "» es demasiado grande."; }
std::string no_se_pudo_leer(std::string_view n, int e) {
  return "no se pudo leer «" + std::string(n) + "»: " + nucleo::texto_error_os(e);
}
std::string no_se_pudo_escribir(std::string_view n, int e) {
  return "no se pudo escribir «" + std::string(n) + "»: " + nucleo::texto_error_os(e);
}

// Views into the decoded arguments, which outlive the command's body.
struct ArchivoDeProyecto {
  std::string_view nombre;
  std::string_view contenido;
};

// Status following symbolic links.
std::optional<struct stat> examinar(const std::string& ruta) {
  struct stat st;
  if (stat(ruta.c_str(), &st) != 0) return std::nullopt;
  return st;
}

bool es_carpeta(const std::string& ruta) {
  auto st = examinar(ruta);
  return st && S_ISDIR(st->st_mode);
}

std::string unir(const std::string& carpeta, std::string_view nombre) {
  std::string r = carpeta;
  if (r.empty() || r.back() != '/') r.push_back('/');
  r.append(nombre);
  return r;
}

// The whole file; the errno of the first failure otherwise.
std::optional<int> leer_entero(const std::string& ruta, uint64_t previsto, std::string& contenido) {
  // O_NONBLOCK: should the name have become a pipe since it was examined, do not hang on it.
  int fd = open(ruta.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return errno;
  contenido.clear();
  contenido.reserve(previsto);
  return leer_y_cerrar(fd, contenido);
}

// Opens for writing a file that exists (through a link too, truncated in place)
// or creates a new one; a link to nothing is not followed to create its target.
int abrir_para_escribir(const std::string& ruta) {
  for (;;) {
    int fd = open(ruta.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd >= 0 || errno != ENOENT) return fd;
    fd = open(ruta.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
    struct stat st;
    // EEXIST from a dangling link: refuse it; from a file created meanwhile: open that one.
    if (lstat(ruta.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
      errno = EEXIST;
      return -1;
    }
  }
}

std::optional<int> escribir_entero(const std::string& ruta, std::string_view contenido) {
  int fd = abrir_para_escribir(ruta);
  if (fd < 0) return errno;
  return escribir_y_cerrar(fd, contenido);
}

std::string_view texto_de(simdjson::ondemand::value v, Argumentos& args, std::string_view clave) {
  std::string_view s;
  if (v.get_string().get(s)) args.fallar(clave, tipo_invalido(v, "a string"));
  return s;
}

// `archivos`: each element an object {nombre, contenido} (other members ignored)
// or an array of exactly those two texts.
std::vector<ArchivoDeProyecto> leer_archivos(Argumentos& args) {
  constexpr std::string_view CLAVE = "archivos";
  constexpr std::string_view ESPERADO = "struct ArchivoDeProyecto";
  auto v = args.valor(CLAVE);
  simdjson::ondemand::array lista;
  if (v.get_array().get(lista)) args.fallar(CLAVE, tipo_invalido(v, "a sequence"));
  std::vector<ArchivoDeProyecto> out;
  for (auto e : lista) {
    simdjson::ondemand::value x;
    if (e.get(x)) args.fallar(CLAVE, "invalid JSON");
    simdjson::ondemand::json_type t;
    if (x.type().get(t)) args.fallar(CLAVE, "invalid JSON");
    ArchivoDeProyecto a;
    if (t == simdjson::ondemand::json_type::object) {
      simdjson::ondemand::object obj;
      if (x.get_object().get(obj)) args.fallar(CLAVE, "invalid JSON");
      bool hay_nombre = false, hay_contenido = false;
      for (auto c : obj) {
        simdjson::ondemand::field campo;
        std::string_view k;
        if (std::move(c).get(campo) || campo.unescaped_key().get(k)) args.fallar(CLAVE, "invalid JSON");
        bool es_nombre = k == "nombre";
        if (!es_nombre && k != "contenido") continue;
        bool& visto = es_nombre ? hay_nombre : hay_contenido;
        if (visto) args.fallar(CLAVE, "duplicate field `" + std::string(k) + "`");
        visto = true;
        (es_nombre ? a.nombre : a.contenido) = texto_de(campo.value(), args, CLAVE);
      }
      if (!hay_nombre) args.fallar(CLAVE, "missing field `nombre`");
      if (!hay_contenido) args.fallar(CLAVE, "missing field `contenido`");
    } else if (t == simdjson::ondemand::json_type::array) {
      simdjson::ondemand::array par;
      if (x.get_array().get(par)) args.fallar(CLAVE, "invalid JSON");
      std::size_t n = 0;
      for (auto m : par) {
        simdjson::ondemand::value y;
        if (m.get(y)) args.fallar(CLAVE, "invalid JSON");
        if (n < 2) (n == 0 ? a.nombre : a.contenido) = texto_de(y, args, CLAVE);
        ++n;
      }
      if (n < 2) {
        args.fallar(CLAVE, "invalid length " + std::to_string(n) + ", expected " + std::string(ESPERADO) +
                               " with 2 elements");
      }
      if (n > 2) args.fallar(CLAVE, "invalid length " + std::to_string(n) + ", expected fewer elements in array");
    } else {
      args.fallar(CLAVE, tipo_invalido(x, ESPERADO));
    }
    out.push_back(std::move(a));
  }
  return out;
}

// The replies of zr_proyecto_leer and zr_proyecto_escribir, on the blocking pool.
armadel::Respuesta leer_proyecto(const std::string& carpeta, const std::vector<std::string>& nombres);
armadel::Respuesta escribir_proyecto(const std::string& carpeta, const std::vector<ArchivoDeProyecto>& archivos);

}  // namespace

Contestacion zr_carpeta_elegir(Peticion& p) {
  armadel::DialogoAbrir d{TITULO_DIALOGO, {}, /*carpeta=*/true};
  return responder_tras_elegir(p, std::move(d), "", [&app = p.app](std::optional<std::string> elegida) {
    if (!elegida) return armadel::Respuesta::nulo();
    if (!es_carpeta(*elegida)) return armadel::Respuesta::fallo(NO_ES_CARPETA);
    app.estado<Autorizadas>().autorizar(*elegida);
    std::string out;
    nucleo::EscritorJson w(out);
    w.empezar_objeto();
    w.clave("nombre");
    w.texto(nucleo::utf8_con_reemplazo(nucleo::nombre_de_ruta(*elegida)));
    w.clave("ruta");
    w.texto(nucleo::utf8_con_reemplazo(*elegida));
    w.terminar_objeto();
    return armadel::Respuesta::ok(std::move(out));
  });
}

Contestacion zr_carpeta_abrir(Peticion& p) {
  std::string pedida = p.args.texto("carpeta");
  auto carpeta = p.app.estado<Autorizadas>().esta_autorizada(pedida);
  if (!carpeta) return armadel::Respuesta::fallo(NO_AUTORIZADA);
  return responder_desde_bloqueante(p, "", [carpeta = std::move(*carpeta)] {
    if (!es_carpeta(carpeta)) return armadel::Respuesta::fallo(CARPETA_INEXISTENTE);
    if (lanzar_sin_esperar("xdg-open", {carpeta})) return armadel::Respuesta::fallo(NO_SE_PUDO_ABRIR);
    return armadel::Respuesta::nulo();
  });
}

Contestacion zr_proyecto_leer(Peticion& p) {
  std::string pedida = p.args.texto("carpeta");
  std::vector<std::string> nombres = p.args.textos("nombres");
  auto carpeta = p.app.estado<Autorizadas>().esta_autorizada(pedida);
  if (!carpeta) return armadel::Respuesta::fallo(NO_AUTORIZADA);
  if (nombres.size() > PROYECTO_ARCHIVOS_MAX) return armadel::Respuesta::fallo(demasiados_archivos());
  return responder_desde_bloqueante(p, "", [carpeta = std::move(*carpeta), nombres = std::move(nombres)] {
    return leer_proyecto(carpeta, nombres);
  });
}

namespace {

armadel::Respuesta leer_proyecto(const std::string& carpeta, const std::vector<std::string>& nombres) {
  std::string out;
  nucleo::EscritorJson w(out);
  w.empezar_objeto();
  w.clave("archivos");
  w.empezar_lista();
  std::string contenido;
  for (const auto& nombre : nombres) {
    if (!nombre_de_proyecto(nombre)) return armadel::Respuesta::fallo(nombre_no_leible(nombre));
    std::string ruta = unir(carpeta, nombre);
    auto st = examinar(ruta);
    w.empezar_objeto();
    if (!st || !S_ISREG(st->st_mode)) {
      w.clave("existe");
      w.booleano(false);
    } else {
      auto bytes = static_cast<uint64_t>(st->st_size);
      w.clave("bytes");
      w.entero(bytes);
      w.clave("contenido");
      if (bytes > PROYECTO_CONTENIDO_MAX) {
        w.nulo();
        w.clave("demasiadoGrande");
        w.booleano(true);
        w.clave("existe");
        w.booleano(true);
      } else {
        if (auto e = leer_entero(ruta, bytes, contenido)) return armadel::Respuesta::fallo(no_se_pudo_leer(nombre, *e));
        w.texto(nucleo::utf8_con_reemplazo(contenido));
        w.clave("existe");
        w.booleano(true);
        w.clave("modificado");
        if (auto ms = nucleo::milisegundos_desde_1970(st->st_mtim)) {
          w.entero(*ms);
        } else {
          w.nulo();
        }
      }
    }
    w.clave("nombre");
    w.texto(nombre);
    w.terminar_objeto();
  }
  w.terminar_lista();
  w.clave("carpeta");
  w.texto(nucleo::utf8_con_reemplazo(carpeta));
  w.terminar_objeto();
  return armadel::Respuesta::ok(std::move(out));
}

}  // namespace

Contestacion zr_proyecto_escribir(Peticion& p) {
  std::string pedida = p.args.texto("carpeta");
  std::vector<ArchivoDeProyecto> archivos = leer_archivos(p.args);
  auto carpeta = p.app.estado<Autorizadas>().esta_autorizada(pedida);
  if (!carpeta) return armadel::Respuesta::fallo(NO_AUTORIZADA);
  // The views into the arguments stay valid: the work keeps the call alive.
  return responder_desde_bloqueante(p, "", [carpeta = std::move(*carpeta), archivos = std::move(archivos)] {
    return escribir_proyecto(carpeta, archivos);
  });
}

namespace {

armadel::Respuesta escribir_proyecto(const std::string& carpeta, const std::vector<ArchivoDeProyecto>& archivos) {
  if (!es_carpeta(carpeta)) return armadel::Respuesta::fallo(CARPETA_INEXISTENTE);
  if (archivos.size() > PROYECTO_ARCHIVOS_MAX) return armadel::Respuesta::fallo(demasiados_archivos());
  for (const auto& a : archivos) {
    if (!nombre_de_proyecto(a.nombre)) return armadel::Respuesta::fallo(nombre_no_escribible(a.nombre));
    if (a.contenido.size() > PROYECTO_CONTENIDO_MAX) return armadel::Respuesta::fallo(demasiado_grande(a.nombre));
  }

  std::string out;
  nucleo::EscritorJson w(out);
  w.empezar_objeto();
  w.clave("carpeta");
  w.texto(nucleo::utf8_con_reemplazo(carpeta));
  w.clave("escritos");
  w.empezar_lista();
  for (const auto& a : archivos) {
    if (auto e = escribir_entero(unir(carpeta, a.nombre), a.contenido)) {
      return armadel::Respuesta::fallo(no_se_pudo_escribir(a.nombre, *e));
    }
    w.empezar_objeto();
    w.clave("bytes");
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
