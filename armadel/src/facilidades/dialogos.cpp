// The dialog facility: message and question boxes, open and save dialogs.

#include "../json_interno.hpp"
#include "armadel/facilidades.hpp"
#include "base/argumentos.hpp"
#include "base/ruta.hpp"

namespace armadel {

namespace {

// Default labels for the two-button boxes. The first (si) becomes button 0, which mensaje reports
// as true. The second (no) becomes button 1.
struct Etiquetas {
  const char* si;
  const char* no;
};
constexpr Etiquetas ETIQUETAS_ASK = {"Sí", "No"};
constexpr Etiquetas ETIQUETAS_CONFIRM = {"Aceptar", "Cancelar"};

// variante_opcional yields the position of the matched word in its list, and TIPOS lists the types
// in the same order. For example, "warning" gives 1, which maps to aviso. A missing kind falls
// back to info.
TipoMensaje tipo_de(base::Argumentos& args) {
  constexpr TipoMensaje TIPOS[] = {TipoMensaje::info, TipoMensaje::aviso, TipoMensaje::error};
  auto kind = args.variante_opcional("kind", {"info", "warning", "error"});
  return kind ? TIPOS[*kind] : TipoMensaje::info;
}

// The chooser's answer as JSON text. A chosen path is written as a JSON string, and a cancel
// (nullopt) becomes the literal null.
std::string ruta_o_nulo(const std::optional<std::string>& r) { return r ? json::cadena(*r) : "null"; }

// Each named list under "filters" becomes one filter group, kept in the given order. The lists'
// texts are moved into the group's extensions.
std::vector<GrupoFiltro> filtros_de(base::Argumentos& args) {
  std::vector<GrupoFiltro> out;
  for (auto& l : args.listas_con_nombre_opcional("filters", "filter", "name", "extensions")) {
    out.push_back({std::move(l.nombre), std::move(l.textos)});
  }
  return out;
}

class FacilidadDialogos : public Facilidad {
 public:
  std::vector<std::string> areas() const override { return {"dialog"}; }

  // Returns true only for a command this facility handled, so other facilities can try the rest.
  // The dialogs answer later from callbacks that hold their own copy of llamada.
  bool atender(Aplicacion& app, const Llamada& llamada, std::string_view, std::string_view comando) override {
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
      // The reply is sent only when the chooser answers, so the page's call stays open while the
      // dialog is shown.
      app.elegir(std::move(d),
                 [llamada](std::optional<std::string> r) { llamada.responder(Respuesta::ok(ruta_o_nulo(r))); });
      return true;
    }
    if (comando == "save") {
      base::Argumentos args(comando, llamada.argumentos());
      // The save dialog takes a file name: the text after the path's last separator.
      DialogoGuardar d{args.texto_opcional("title").value_or(""),
                       base::partir_ruta(args.texto_opcional("defaultPath").value_or("")).nombre};
      app.elegir_destino(std::move(d),
                         [llamada](std::optional<std::string> r) { llamada.responder(Respuesta::ok(ruta_o_nulo(r))); });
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
    // With no title given, the box is titled with the configured product name.
    d.titulo = args.texto_opcional("title").value_or(app.contexto().config.nombre_producto);
    d.tipo = tipo_de(args);
    auto si = args.texto_opcional("okLabel");
    auto no = args.texto_opcional("cancelLabel");
    // A plain message is not awaited. The reply is null at once, and the button pressed is
    // ignored.
    if (comando == "message" && !no) {
      d.botones = {si.value_or("OK")};
      app.mostrar_mensaje(std::move(d), [](int) {});
      llamada.responder(Respuesta::nulo());
      return;
    }
    // A message with a cancelLabel reaches this point and takes the confirm defaults for any
    // missing label. For example, ask with only okLabel "Vale" gives the buttons {"Vale", "No"}.
    const Etiquetas& e = comando == "ask" ? ETIQUETAS_ASK : ETIQUETAS_CONFIRM;
    d.botones = {si.value_or(e.si), no.value_or(e.no)};
    // Button 0 is the affirmative one and gives true. Any other index, including -1 for a box
    // closed without a button, gives false.
    app.mostrar_mensaje(std::move(d),
                        [llamada](int boton) { llamada.responder(Respuesta::ok(boton == 0 ? "true" : "false")); });
  }
};

}  // namespace

// Each call builds a new, stateless facility for the dialog area.
std::unique_ptr<Facilidad> facilidad_dialogos() { return std::make_unique<FacilidadDialogos>(); }

}  // namespace armadel
