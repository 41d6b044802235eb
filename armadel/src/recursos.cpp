/*
 * Serves the embedded assets. A path from the page is percent-decoded, tried under several keys in
 * an open-addressing table, decompressed with Brotli when stored that way, and given a MIME type
 * from its extension. HTML pages also get a Content-Security-Policy built from the configured
 * policy plus the recorded script hashes.
 */
#include "armadel/recursos.hpp"

#include <brotli/decode.h>

#include <stdexcept>

#include "armadel/contexto.hpp"
#include "base/texto.hpp"

namespace armadel {

namespace {

std::string_view recortar_espacios(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

}  // namespace

// Linear probing starts at the hash modulo the slot count. A negative slot ends the search, and at
// most n probes are made, so even a full table terminates.
const Recurso* ConjuntoRecursos::buscar(std::string_view clave) const {
  if (ranuras.empty()) return nullptr;
  std::size_t n = ranuras.size();
  std::size_t i = hash_clave(clave) % n;
  for (std::size_t paso = 0; paso < n; ++paso, i = (i + 1) % n) {
    int32_t idx = ranuras[i];
    if (idx < 0) return nullptr;
    if (recursos[static_cast<std::size_t>(idx)].clave == clave) {
      return &recursos[static_cast<std::size_t>(idx)];
    }
  }
  return nullptr;
}

std::string ConjuntoRecursos::contenido(const Recurso& r) const {
  if (!r.comprimido) return std::string(reinterpret_cast<const char*>(r.datos), r.tam);
  // The output is sized to the recorded original size; a decode that fails or yields a different
  // length throws instead of serving truncated data.
  std::string salida(r.tam_original, '\0');
  std::size_t tam = salida.size();
  auto res = BrotliDecoderDecompress(r.tam, r.datos, &tam, reinterpret_cast<uint8_t*>(salida.data()));
  if (res != BROTLI_DECODER_RESULT_SUCCESS || tam != r.tam_original) {
    throw std::runtime_error("embedded asset is corrupt: " + std::string(r.clave));
  }
  return salida;
}

std::string decodificar_porcentajes(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    // A '%' needs two hex digits after it: "%2F" becomes "/", while "%zz" or a short escape at the
    // end is kept literally.
    if (s[i] == '%' && i + 2 < s.size()) {
      int a = base::valor_hex(s[i + 1]), b = base::valor_hex(s[i + 2]);
      if (a >= 0 && b >= 0) {
        out.push_back(static_cast<char>(a * 16 + b));
        i += 2;
        continue;
      }
    }
    out.push_back(s[i]);
  }
  return out;
}

std::string tipo_mime_de(std::string_view clave) {
  struct Tipo {
    std::string_view ext, mime;
  };
  static constexpr Tipo tipos[] = {
      {".html", "text/html"},   {".js", "text/javascript"},    {".mjs", "text/javascript"},
      {".css", "text/css"},     {".json", "application/json"}, {".webmanifest", "application/manifest+json"},
      {".png", "image/png"},    {".svg", "image/svg+xml"},     {".ico", "image/x-icon"},
      {".woff2", "font/woff2"}, {".woff", "font/woff"},        {".csv", "text/csv"},
      {".md", "text/markdown"}, {".txt", "text/plain"},        {".wasm", "application/wasm"},
  };
  // The first matching suffix wins; unknown extensions are served as application/octet-stream.
  for (const auto& t : tipos) {
    if (clave.ends_with(t.ext)) return std::string(t.mime);
  }
  return "application/octet-stream";
}

std::string politica_para_pagina(const Contexto& ctx, std::string_view clave_pagina) {
  std::string_view politica = ctx.config.politica;
  std::string salida;
  std::size_t inicio = 0;
  bool primera = true;
  // The `<=` lets the text after the last ';' be read too. Empty directives from ";;" or a
  // trailing ';' are skipped, and an empty policy yields an empty header value.
  while (inicio <= politica.size()) {
    std::size_t fin = politica.find(';', inicio);
    if (fin == std::string_view::npos) fin = politica.size();
    std::string_view directiva = recortar_espacios(politica.substr(inicio, fin - inicio));
    inicio = fin + 1;
    if (directiva.empty()) continue;
    if (!primera) salida += "; ";
    primera = false;
    salida += directiva;
    std::string_view nombre = directiva.substr(0, directiva.find(' '));
    // Only script-src gets extra sources: first the global script hashes, then those recorded for
    // this page, so "script-src 'self'" becomes "script-src 'self' h1 h2".
    if (nombre == "script-src") {
      for (auto h : ctx.recursos.hashes_scripts) {
        salida += ' ';
        salida += h;
      }
      for (const auto& p : ctx.recursos.hashes_por_pagina) {
        if (p.clave != clave_pagina) continue;
        for (auto h : p.hashes) {
          salida += ' ';
          salida += h;
        }
      }
    }
  }
  return salida;
}

base::Resultado<RespuestaRecurso> servir_recurso(const Contexto& ctx, std::string_view ruta) {
  // One trailing slash is dropped and a leading one removed. For example, "/docs/" becomes "docs",
  // which tries "/docs", "/docs.html", "/docs/index.html" and then "/index.html"; an empty path
  // tries "/index.html" first.
  if (ruta.ends_with('/')) ruta.remove_suffix(1);
  std::string camino = decodificar_porcentajes(ruta);
  if (camino.empty()) {
    camino = "index.html";
  } else if (camino.front() == '/') {
    camino.erase(0, 1);
  }
  const auto& tabla = ctx.recursos;
  const Recurso* r = nullptr;
  for (const std::string& intento :
       {"/" + camino, "/" + camino + ".html", "/" + camino + "/index.html", std::string("/index.html")}) {
    r = tabla.buscar(intento);
    if (r) break;
  }
  if (!r) return base::Resultado<RespuestaRecurso>::fallo("asset not found: " + camino);
  RespuestaRecurso resp;
  resp.cuerpo = tabla.contenido(*r);
  resp.tipo_mime = tipo_mime_de(r->clave);
  if (r->clave.ends_with(".html")) {
    resp.cabeceras.push_back({"Content-Security-Policy", politica_para_pagina(ctx, r->clave)});
  }
  // Every asset response, HTML or not, names the configured origin as the allowed origin.
  resp.cabeceras.push_back({"Access-Control-Allow-Origin", ctx.config.origen()});
  return resp;
}

}  // namespace armadel
