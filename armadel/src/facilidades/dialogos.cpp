// The dialog facility: message and question boxes, open and save dialogs.

#include <simdjson.h>

#include "../json_interno.hpp"
#include "base/argumentos.hpp"
#include "base/ruta.hpp"
#include "armadel/facilidades.hpp"

namespace armadel {

namespace {

struct Etiquetas {
  const char* si;
  const char* no;
};
constexpr Etiquetas ETIQUETAS_ASK = {"Sí", "No"};
constexpr Etiquetas ETIQUETAS_CONFIRM = {"Aceptar", "Cancelar"};

TipoMensaje tipo_de(base::Argumentos& args) {
  auto kind = args.texto_opcional("kind");
  if (!kind || *kind == "info") return TipoMensaje::info;
  if (*kind == "warning") return TipoMensaje::aviso;
  if (*kind == "error") return TipoMensaje::error;
  args.fallar("kind", "unknown variant `" + *kind + "`, expected one of `info`, `warning`, `error`");
}

std::string ruta_o_nulo(const std::optional<std::string>& r) { return r ? json::cadena(*r) : "null"; }

std::vector<GrupoFiltro> filtros_de(base::Argumentos& args) {
  std::vector<GrupoFiltro> out;
  auto v = args.valor_opcional("filters");
  if (!v) return out;
  simdjson::ondemand::array lista;
  if (v->get_array().get(lista)) args.fallar_tipo("filters", *v, "a sequence");
  for (auto f : lista) {
    simdjson::ondemand::value fv;
    if (std::move(f).get(fv)) args.fallar("filters", "invalid JSON");
    simdjson::ondemand::object o;
    if (fv.get_object().get(o)) args.fallar_tipo("filters", fv, "a map");
    GrupoFiltro g;
    std::string_view s;
    simdjson::ondemand::value e;
    if (o.find_field_unordered("name").get(e) || e.get_string().get(s)) {
      args.fallar("filters", "each filter needs a `name` string");
    }
    g.nombre = std::string(s);
    simdjson::ondemand::array ext;
    if (o.find_field_unordered("extensions").get(e) || e.get_array().get(ext)) {
      args.fallar("filters", "each filter needs an `extensions` sequence");
    }
    for (auto x : ext) {
      simdjson::ondemand::value xv;
      if (std::move(x).get(xv)) args.fallar("filters", "invalid JSON");
      if (xv.get_string().get(s)) args.fallar_tipo("filters", xv, "a string");
      g.extensiones.emplace_back(s);
    }
    out.push_back(std::move(g));
  }
  return out;
}

class FacilidadDialogos : public Facilidad {
 public:
  std::vector<std::string> areas() const override { return {"dialog"}; }

  bool atender(Aplicacion& app, const Llamada& llamada, std::string_view,
               std::string_view comando) override {
    if (comando == "message" || comando == "ask" || comando == "confirm") {
      mensaje(app, llamada, comando);
      return true;
    }
    if (comando == "open") {
      base::Argumentos args(comando, llamada.argumentos());
      DialogoAbrir d;
      d.titulo = args.texto_opcional("title").value_or("");
      d.carpeta = args.booleano_opcional("directory").value_or(false);
      d.filtros = filtros_de(args);
      app.elegir(std::move(d), [llamada](std::optional<std::string> r) {
        llamada.responder(Respuesta::ok(ruta_o_nulo(r)));
      });
      return true;
    }
    if (comando == "save") {
      base::Argumentos args(comando, llamada.argumentos());
      // The save dialog takes a file name: the text after the path's last separator.
      DialogoGuardar d{args.texto_opcional("title").value_or(""),
                       base::partir_ruta(args.texto_opcional("defaultPath").value_or("")).nombre};
      app.elegir_destino(std::move(d), [llamada](std::optional<std::string> r) {
        llamada.responder(Respuesta::ok(ruta_o_nulo(r)));
      });
      return true;
    }
    return false;
  }

 private:
  // message: a box with one button, not awaited (null at once); with a
  // cancelLabel it is a question, like ask and confirm, answered true or false.
  static void mensaje(Aplicacion& app, const Llamada& llamada, std::string_view comando) {
    base::Argumentos args(comando, llamada.argumentos());
    DialogoMensaje d;
    d.texto = args.texto("message");
    d.titulo = args.texto_opcional("title").value_or(app.contexto().config.nombre_producto);
    d.tipo = tipo_de(args);
    auto si = args.texto_opcional("okLabel");
    auto no = args.texto_opcional("cancelLabel");
    if (comando == "message" && !no) {
      d.botones = {si.value_or("OK")};
      app.mostrar_mensaje(std::move(d), [](int) {});
      llamada.responder(Respuesta::nulo());
      return;
    }
    const Etiquetas& e = comando == "ask" ? ETIQUETAS_ASK : ETIQUETAS_CONFIRM;
    d.botones = {si.value_or(e.si), no.value_or(e.no)};
    app.mostrar_mensaje(std::move(d), [llamada](int boton) {
      llamada.responder(Respuesta::ok(boton == 0 ? "true" : "false"));
    });
  }
};

}  // namespace

std::unique_ptr<Facilidad> facilidad_dialogos() { return std::make_unique<FacilidadDialogos>(); }

}  // namespace armadel
