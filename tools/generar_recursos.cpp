// Build-time generator of an embedded file table.
//
//   generar_recursos DIR SALIDA SIMBOLO [--comprimir] [--hashes]
//
// Walks DIR and writes SALIDA.bin (the stored bytes, one after another),
// SALIDA.S (which places them in the program with .incbin) and SALIDA.cpp (the
// static lookup table, and the script hashes of the content security policy).
// With --comprimir every file is stored Brotli-compressed; with --hashes every
// .js file gets its 'sha256-…' source, and every .html page the sources of its
// inline scripts.

#include <brotli/encode.h>
#include <openssl/evp.h>
#include <openssl/sha.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "armadel/recursos.hpp"

namespace fs = std::filesystem;

namespace {

struct Archivo {
  std::string clave;
  std::string original;
  std::string guardado;
  std::size_t desplazamiento = 0;
};

std::string leer(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  if (!f) throw std::runtime_error("cannot read " + p.string());
  return std::string(std::istreambuf_iterator<char>(f), {});
}

std::string comprimir(const std::string& s) {
  std::size_t tam = BrotliEncoderMaxCompressedSize(s.size());
  if (tam == 0) tam = s.size() + 1024;
  std::string out(tam, '\0');
  int calidad = s.size() > (4u << 20) ? 9 : BROTLI_MAX_QUALITY;
  if (!BrotliEncoderCompress(calidad, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, s.size(),
                             reinterpret_cast<const uint8_t*>(s.data()), &tam,
                             reinterpret_cast<uint8_t*>(out.data()))) {
    throw std::runtime_error("brotli failed");
  }
  out.resize(tam);
  return out;
}

// CR LF and a lone CR each become LF.
std::string fines_de_linea_lf(const std::string& s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\r') {
      out.push_back('\n');
      if (i + 1 < s.size() && s[i + 1] == '\n') ++i;
    } else {
      out.push_back(s[i]);
    }
  }
  return out;
}

std::string fuente_hash(const std::string& texto) {
  std::string norm = fines_de_linea_lf(texto);
  unsigned char d[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(norm.data()), norm.size(), d);
  unsigned char b64[64];
  int n = EVP_EncodeBlock(b64, d, sizeof d);
  return "'sha256-" + std::string(reinterpret_cast<char*>(b64), static_cast<std::size_t>(n)) + "'";
}

std::string minusculas(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The contents of the page's <script> elements that have no src attribute.
std::vector<std::string> scripts_en_linea(const std::string& html) {
  std::vector<std::string> res;
  std::string bajo = minusculas(html);
  std::size_t pos = 0;
  while ((pos = bajo.find("<script", pos)) != std::string::npos) {
    std::size_t fin_tag = bajo.find('>', pos);
    if (fin_tag == std::string::npos) break;
    std::string tag = bajo.substr(pos, fin_tag - pos);
    std::size_t cierre = bajo.find("</script", fin_tag);
    if (cierre == std::string::npos) break;
    if (tag.find(" src") == std::string::npos) {
      std::string cuerpo = html.substr(fin_tag + 1, cierre - fin_tag - 1);
      if (!cuerpo.empty()) res.push_back(cuerpo);
    }
    pos = cierre;
  }
  return res;
}

std::string literal_cpp(const std::string& s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c >= 0x7f) {
      char b[8];
      std::snprintf(b, sizeof b, "\\%03o", c);
      out += b;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::cerr << "usage: generar_recursos DIR SALIDA SIMBOLO [--comprimir] [--hashes]\n";
    return 2;
  }
  fs::path dir = argv[1];
  std::string salida = argv[2];
  std::string simbolo = argv[3];
  bool con_compresion = false, con_hashes = false;
  for (int i = 4; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--comprimir") con_compresion = true;
    if (a == "--hashes") con_hashes = true;
  }

  try {
    std::vector<Archivo> archivos;
    for (const auto& e : fs::recursive_directory_iterator(dir)) {
      if (!e.is_regular_file()) continue;
      Archivo a;
      a.clave = "/" + fs::relative(e.path(), dir).generic_string();
      a.original = leer(e.path());
      archivos.push_back(std::move(a));
    }
    std::sort(archivos.begin(), archivos.end(), [](auto& x, auto& y) { return x.clave < y.clave; });

    std::string blob;
    std::vector<std::string> hashes;
    std::vector<std::pair<std::string, std::vector<std::string>>> por_pagina;
    for (auto& a : archivos) {
      a.guardado = con_compresion ? comprimir(a.original) : a.original;
      a.desplazamiento = blob.size();
      blob += a.guardado;
      if (con_hashes && a.clave.ends_with(".js")) hashes.push_back(fuente_hash(a.original));
      if (con_hashes && a.clave.ends_with(".html")) {
        std::vector<std::string> propios;
        for (const auto& s : scripts_en_linea(a.original)) propios.push_back(fuente_hash(s));
        por_pagina.emplace_back(a.clave, std::move(propios));
      }
    }

    std::size_t ranuras = 1;
    while (ranuras < archivos.size() * 2 + 1) ranuras <<= 1;
    std::vector<int32_t> tabla(ranuras, -1);
    for (std::size_t i = 0; i < archivos.size(); ++i) {
      std::size_t s = armadel::hash_clave(archivos[i].clave) % ranuras;
      while (tabla[s] >= 0) s = (s + 1) % ranuras;
      tabla[s] = static_cast<int32_t>(i);
    }

    std::ofstream(salida + ".bin", std::ios::binary) << blob;
    std::string bin_abs = fs::absolute(salida + ".bin").string();
    {
      std::ofstream s(salida + ".S");
      s << "  .section .rodata\n  .balign 16\n  .global " << simbolo << "_datos\n"
        << simbolo << "_datos:\n  .incbin \"" << bin_abs << "\"\n  .byte 0\n"
        << "  .section .note.GNU-stack,\"\",@progbits\n";
    }
    std::ofstream c(salida + ".cpp");
    c << "// Generated by generar_recursos; do not edit.\n#include \"armadel/recursos.hpp\"\n\n"
      << "extern \"C\" const uint8_t " << simbolo << "_datos[];\n\nnamespace {\n\n"
      << "using armadel::Recurso;\nusing namespace std::string_view_literals;\n\n"
      << "const Recurso recursos[] = {\n";
    for (const auto& a : archivos) {
      c << "  {" << literal_cpp(a.clave) << "sv, " << simbolo << "_datos + " << a.desplazamiento << ", "
        << a.guardado.size() << ", " << a.original.size() << ", " << (con_compresion ? "true" : "false") << "},\n";
    }
    if (archivos.empty()) c << "  {\"\"sv, nullptr, 0, 0, false},\n";
    c << "};\n\nconst int32_t ranuras[] = {";
    for (std::size_t i = 0; i < tabla.size(); ++i) c << (i % 16 ? " " : "\n  ") << tabla[i] << ",";
    c << "\n};\n\nconst std::string_view hashes[] = {\n";
    for (const auto& h : hashes) c << "  " << literal_cpp(h) << "sv,\n";
    if (hashes.empty()) c << "  \"\"sv,\n";
    c << "};\n\n";
    for (std::size_t i = 0; i < por_pagina.size(); ++i) {
      c << "const std::string_view pagina_" << i << "[] = {";
      for (const auto& h : por_pagina[i].second) c << literal_cpp(h) << "sv, ";
      c << "\"\"sv};\n";
    }
    c << "const armadel::PaginaConHashes paginas[] = {\n";
    for (std::size_t i = 0; i < por_pagina.size(); ++i) {
      c << "  {" << literal_cpp(por_pagina[i].first) << "sv, std::span<const std::string_view>(pagina_" << i << ", "
        << por_pagina[i].second.size() << ")},\n";
    }
    if (por_pagina.empty()) c << "  {\"\"sv, {}},\n";
    c << "};\n\n}  // namespace\n\narmadel::ConjuntoRecursos " << simbolo << "() {\n"
      << "  return {std::span<const Recurso>(recursos, " << archivos.size() << "), ranuras,\n"
      << "          std::span<const std::string_view>(hashes, " << hashes.size() << "),\n"
      << "          std::span<const armadel::PaginaConHashes>(paginas, " << por_pagina.size() << ")};\n}\n";
  } catch (const std::exception& e) {
    std::cerr << "generar_recursos: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
