/*
 * Checks that texto_error_os renders an error number as the system's description followed by "(os
 * error N)", even for numbers the system does not know, and that threads calling it at once each
 * get the text for their own number.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <thread>
#include <vector>

#include "base/error_os.hpp"

namespace {

TEST(ErrorOs, LaDescripcionDelSistemaYElNumero) {
  struct Caso {
    int numero;
    const char* texto;
  } casos[] = {
      {ENOENT, "No such file or directory (os error 2)"},
      {EISDIR, "Is a directory (os error 21)"},
      {EACCES, "Permission denied (os error 13)"},
      {99999, "Unknown error 99999 (os error 99999)"},
  };
  for (const auto& c : casos) EXPECT_EQ(base::texto_error_os(c.numero), c.texto);
}

TEST(ErrorOs, HilosALaVezObtienenCadaUnoSuTexto) {
  std::vector<std::thread> hilos;
  std::vector<std::string> vistos(8);
  for (int i = 0; i < 8; ++i) {
    hilos.emplace_back([&, i] {
      // Odd threads ask for a known number and even ones for distinct unknown numbers, so text
      // mixed up between threads shows as a mismatch.
      int numero = i % 2 ? ENOENT : 99990 + i;
      for (int n = 0; n < 2000; ++n) {
        std::string t = base::texto_error_os(numero);
        // On the first change after the opening round, the thread records the text with a
        // "distinto:" prefix and stops, so the expectation below fails and shows what it saw.
        if (t != vistos[i] && n > 0) {
          vistos[i] = "distinto: " + t;
          return;
        }
        vistos[i] = t;
      }
    });
  }
  for (auto& h : hilos) h.join();
  for (int i = 0; i < 8; ++i) {
    std::string esperado =
        i % 2 ? "No such file or directory (os error 2)"
              : "Unknown error " + std::to_string(99990 + i) + " (os error " + std::to_string(99990 + i) + ")";
    EXPECT_EQ(vistos[i], esperado);
  }
}

}  // namespace
