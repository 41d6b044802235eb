// The dialog facility: message and question boxes, open and save dialogs.

#include <simdjson.h>

#include "../json_interno.hpp"
#include "armadel/facilidades.hpp"

namespace armadel {

namespace {

std::string texto_o(simdjson::dom::element obj, const char* clave, std::string defecto = {}) {
  std::string_view s;
  if (obj[clave].get(s)) return defecto;
  return std::string(s);
}

bool booleano_o(simdjson::dom::element obj, const char* clave, bool defecto) {
  bool b;
  if (obj[clave].get(b)) return defecto;
  return b;
}

TipoMensaje tipo_de(std::string_view kind) {
  if (kind == "warning") return TipoMensaje::aviso;
  if (kind == "error") return TipoMensaje::error;
  return TipoMensaje::info;
}

std::string ruta_o_nulo(const std::optional<std::string>& r) {
  return r ? json::cadena(*r) : "null";
}

class FacilidadDialogos : public Facilidad {
 public:
  std::vector<std::string> areas() const override { return {"dialog"}; }

  bool atender(Aplicacion& app, const Llamada& llamada, std::string_view,
               std::string_view comando) override {
    if (comando != "message" && comando != "ask" && comando != "confirm" && comando != "open" &&
        comando != "save") {
      return false;
    }
    simdjson::dom::parser parser;
    simdjson::dom::element args;
    if (parser.parse(llamada.args_json).get(args) || !args.is_object()) {
      llamada.responder(Respuesta::fallo("invalid args for command " + llamada.nombre));
      return true;
    }
    std::string orden(comando);
    if (orden == "message" || orden == "ask" || orden == "confirm") {
      DialogoMensaje d;
      d.titulo = texto_o(args, "title", app.contexto().config.nombre_producto);
      d.texto = texto_o(args, "message");
      d.tipo = tipo_de(texto_o(args, "kind"));
      if (orden == "message") {
        d.botones = {texto_o(args, "okLabel", "OK")};
        // The page's alert does not wait for the box to be closed.
        app.mostrar_mensaje_sin_esperar(d);
        llamada.responder(Respuesta::nulo());
        return true;
      }
      bool es_ask = orden == "ask";
      d.botones = {texto_o(args, "okLabel", es_ask ? "Sí" : "Aceptar"),
                   texto_o(args, "cancelLabel", es_ask ? "No" : "Cancelar")};
      app.runtime().tarea([&app, d, llamada] {
        int boton = app.mostrar_mensaje(d);
        llamada.responder(Respuesta::ok(boton == 0 ? "true" : "false"));
      });
      return true;
    }
    if (orden == "open") {
      DialogoAbrir d;
      d.titulo = texto_o(args, "title");
      d.carpeta = booleano_o(args, "directory", false);
      simdjson::dom::array filtros;
      if (!args["filters"].get(filtros)) {
        for (auto f : filtros) {
          GrupoFiltro g;
          g.nombre = texto_o(f, "name");
          simdjson::dom::array ext;
          if (!f["extensions"].get(ext)) {
            for (auto e : ext) {
              std::string_view s;
              if (!e.get(s)) g.extensiones.emplace_back(s);
            }
          }
          d.filtros.push_back(std::move(g));
        }
      }
      app.runtime().tarea([&app, d, llamada] {
        llamada.responder(Respuesta::ok(ruta_o_nulo(app.elegir(d))));
      });
      return true;
    }
    DialogoGuardar d{texto_o(args, "title"), texto_o(args, "defaultPath")};
    app.runtime().tarea([&app, d, llamada] {
      llamada.responder(Respuesta::ok(ruta_o_nulo(app.elegir_destino(d))));
    });
    return true;
  }
};

}  // namespace

std::unique_ptr<Facilidad> facilidad_dialogos() { return std::make_unique<FacilidadDialogos>(); }

}  // namespace armadel
