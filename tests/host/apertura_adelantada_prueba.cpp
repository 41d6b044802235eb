// The open's sample sent ahead of its reply: each piece is the bytes the reply
// says it fills, and the reply is the same as without pieces.

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <regex>
#include <string>
#include <vector>

#include "armadel/fin.hpp"
#include "armadel/headless.hpp"
#include "commands/ordenes.hpp"

namespace fs = std::filesystem;

namespace {

std::string sin_ms(const std::string& json) {
  return std::regex_replace(json, std::regex("\"ms\":[0-9]+"), "\"ms\":0");
}

// 30000 rows of three columns.
fs::path escribir_csv() {
  const fs::path ruta = fs::temp_directory_path() / ("apertura-adelantada-" + std::to_string(getpid()) + ".csv");
  std::ofstream f(ruta, std::ios::binary);
  f << "n,nombre,cita\n";
  for (int i = 0; i < 30000; ++i) f << i << ",ñandú-" << i % 977 << ",\"dijo \"\"hola\"\", 𝄞\"\n";
  return ruta;
}

TEST(AperturaAdelantada, CadaPiezaEsLoQueLaRespuestaTieneEnSuSitio) {
  const fs::path ruta = escribir_csv();
  armadel::AplicacionHeadless app([](const std::string&) {});
  const armadel::Respondedor sin_piezas([](armadel::Respuesta) {});

  // [muestraMax, whether the sample fills]: mid-file, the last row, one past it.
  const std::pair<uint64_t, bool> casos[] = {{1000, true}, {29999, true}, {30000, true}, {30001, false}};
  for (auto [muestra, se_llena] : casos) {
    SCOPED_TRACE("muestraMax " + std::to_string(muestra));
    std::mutex m;
    std::vector<std::string> enviadas;
    const armadel::Respondedor con_piezas([](armadel::Respuesta) {},
                                          [&](std::string json) {
                                            std::lock_guard<std::mutex> l(m);
                                            enviadas.push_back(std::move(json));
                                            return static_cast<uint64_t>(enviadas.size());
                                          });
    armadel::Respuesta r = zurvo::leer_y_perfilar(ruta.string(), muestra, app, con_piezas);
    ASSERT_TRUE(r.es_ok()) << r.contenido();
    armadel::Respuesta sola = zurvo::leer_y_perfilar(ruta.string(), muestra, app, sin_piezas);
    EXPECT_TRUE(sola.piezas().empty());
    EXPECT_EQ(sin_ms(r.contenido()), sin_ms(sola.contenido()));

    ASSERT_EQ(r.piezas().size(), se_llena ? 3u : 0u);
    EXPECT_EQ(enviadas.size(), r.piezas().size());
    size_t antes = 0;
    for (const auto& p : r.piezas()) {
      ASSERT_GE(p.numero, 1u);
      ASSERT_LE(p.numero, enviadas.size());
      ASSERT_LE(p.hasta, r.contenido().size());
      EXPECT_GE(p.desde, antes) << "in the reply's order";
      antes = p.hasta;
      EXPECT_EQ(r.contenido().substr(p.desde, p.hasta - p.desde), enviadas[p.numero - 1]);
      EXPECT_EQ(enviadas[p.numero - 1].front(), '[');
    }
  }
  fs::remove(ruta);
}

// Once the end of the run has begun the read ahead stops at once, and the reply
// is still the whole table. In a process of its own: the end cannot be undone.
TEST(AperturaAdelantada, TrasEmpezarElFinNoSeAdelantaNada) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const fs::path ruta = escribir_csv();
  EXPECT_EXIT(
      {
        armadel::AplicacionHeadless app([](const std::string&) {});
        std::atomic<int> enviadas{0};
        const armadel::Respondedor con_piezas([](armadel::Respuesta) {},
                                              [&](std::string) { return static_cast<uint64_t>(++enviadas); });
        armadel::fin::empezar();
        armadel::Respuesta r = zurvo::leer_y_perfilar(ruta.string(), 1000, app, con_piezas);
        const bool toda = r.es_ok() && r.contenido().find("\"filas\":30000") != std::string::npos;
        fs::remove(ruta);  // this process's own, made when it ran the test again
        std::_Exit(!toda ? 1 : enviadas != 0 || !r.piezas().empty() ? 2 : 0);
      },
      ::testing::ExitedWithCode(0), "");
  fs::remove(ruta);
}

}  // namespace
