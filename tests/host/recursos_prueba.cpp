// Serving the app scheme from an embedded table.

#include <gtest/gtest.h>

#include "armadel/contexto.hpp"
#include "contexto.hpp"

armadel::ConjuntoRecursos zurvo_recursos_prueba();

namespace {

// Each test builds a fresh context from the same embedded table, so a change such as the scheme in
// one test does not carry into another.
armadel::Contexto contexto_de_prueba() { return zurvo::crear_contexto(zurvo_recursos_prueba()); }

// The first header whose name matches exactly, case included, is returned; an absent header gives
// "", so absent and empty look alike to the tests.
std::string cabecera(const armadel::RespuestaRecurso& r, std::string_view nombre) {
  for (const auto& c : r.cabeceras) {
    if (c.nombre == nombre) return c.valor;
  }
  return {};
}

TEST(Recursos, RutasYSusRespaldos) {
  auto ctx = contexto_de_prueba();
  struct Caso {
    const char* ruta;
    const char* servido;  // the expected body's first line
  };
  // An empty path and "/" serve the index, a trailing '/' after a file is dropped, %20 is decoded,
  // extensionless paths find their own page, and an unknown path falls back to the root page with
  // status 200.
  const Caso casos[] = {
      {"", "<!doctype html><title>raiz</title>"},
      {"/", "<!doctype html><title>raiz</title>"},
      {"/index.html", "<!doctype html><title>raiz</title>"},
      {"/assets/a.js/", "a();"},
      {"/con%20espacio.json", "{\"espacio\":true}"},
      {"/guia", "<!doctype html><title>guia</title>"},
      {"/seccion", "<!doctype html><title>seccion</title>"},
      {"/data/guides/no-existe.json", "<!doctype html><title>raiz</title>"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.ruta);
    auto r = armadel::servir_recurso(ctx, c.ruta);
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r.valor().estado, 200);
    EXPECT_EQ(r.valor().cuerpo.substr(0, r.valor().cuerpo.find('\n')), c.servido);
    // The allowed origin is the configured scheme followed by "://localhost", as the next test
    // shows by changing the scheme.
    EXPECT_EQ(cabecera(r.valor(), "Access-Control-Allow-Origin"), "zurvo://localhost");
  }
}

TEST(Recursos, ElOrigenPermitidoEsElDelEsquemaConfigurado) {
  auto ctx = contexto_de_prueba();
  ctx.config.esquema = "otra-app";
  auto r = armadel::servir_recurso(ctx, "/");
  ASSERT_TRUE(r);
  EXPECT_EQ(cabecera(r.valor(), "Access-Control-Allow-Origin"), "otra-app://localhost");
}

TEST(Recursos, SoloLasPaginasLlevanLaPolitica) {
  auto ctx = contexto_de_prueba();
  auto html = armadel::servir_recurso(ctx, "/");
  auto js = armadel::servir_recurso(ctx, "/assets/a.js");
  // The path is given here with a literal space instead of %20, and it finds the same asset.
  auto json = armadel::servir_recurso(ctx, "/con espacio.json");
  ASSERT_TRUE(html && js && json);
  EXPECT_EQ(html.valor().tipo_mime, "text/html");
  EXPECT_EQ(js.valor().tipo_mime, "text/javascript");
  EXPECT_EQ(cabecera(js.valor(), "Content-Security-Policy"), "");
  EXPECT_EQ(cabecera(json.valor(), "Content-Security-Policy"), "");
  std::string csp = cabecera(html.valor(), "Content-Security-Policy");
  // Only the text/html response carries a policy, and that policy forbids framing by others while
  // allowing frames from its own origin.
  EXPECT_NE(csp.find("frame-ancestors 'none'; frame-src 'self'"), std::string::npos) << csp;
}

TEST(Recursos, LaPoliticaLlevaUnHashPorScript) {
  auto ctx = contexto_de_prueba();
  std::string csp = armadel::politica_para_pagina(ctx, "/index.html");
  auto inicio = csp.find("script-src 'self' ");
  ASSERT_NE(inicio, std::string::npos);
  std::string directiva = csp.substr(inicio, csp.find(';', inicio) - inicio);
  // Three scripts: a.js, b.js with CR LF line ends, and c.js, a copy of b.js with LF ends.
  std::size_t n = 0;
  // Each 'sha256- token in the script-src directive counts as one hash.
  for (auto p = directiva.find("'sha256-"); p != std::string::npos; p = directiva.find("'sha256-", p + 1)) ++n;
  EXPECT_EQ(n, 3u) << directiva;
  // printf 'b();\nb();\n' | openssl dgst -sha256 -binary | base64
  const std::string lf = "'sha256-IEFL56jJTEL9cF7BIi/aAQKRrFlutLVXNxeGsGIC+fM='";
  std::size_t primera = directiva.find(lf);
  ASSERT_NE(primera, std::string::npos) << directiva;
  // The search starts again one byte after the first match, so a second, separate occurrence of
  // the hash must exist.
  EXPECT_NE(directiva.find(lf, primera + 1), std::string::npos) << "CR LF and LF copies hash alike";
}

TEST(Recursos, SinIndiceFallaConElTexto) {
  armadel::Contexto ctx;
  auto r = armadel::servir_recurso(ctx, "/x.js");
  ASSERT_FALSE(r);
  // A default context has no assets, and the error names the path with its leading '/' removed.
  EXPECT_EQ(r.error(), "asset not found: x.js");
}

TEST(Recursos, DecodificaPorcentajes) {
  EXPECT_EQ(armadel::decodificar_porcentajes("a%20b%2Fc"), "a b/c");
  // Escapes that are malformed or cut short pass through unchanged. Decoded bytes are returned
  // raw, so %C3%B1 gives two bytes.
  EXPECT_EQ(armadel::decodificar_porcentajes("%zz%4"), "%zz%4");
  EXPECT_EQ(armadel::decodificar_porcentajes("%C3%B1"), "\xC3\xB1");
}

}  // namespace
