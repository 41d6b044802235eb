#pragma once

#include <string>
#include <utility>
#include <variant>

namespace base {

// A value or the one message string that explains why there is none.
template <class T>
class Resultado {
 public:
  Resultado(T valor) : v_(std::in_place_index<0>, std::move(valor)) {}
  static Resultado fallo(std::string mensaje) { return Resultado(std::in_place_index<1>, std::move(mensaje)); }

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }
  T& valor() & { return std::get<0>(v_); }
  const T& valor() const& { return std::get<0>(v_); }
  T&& valor() && { return std::get<0>(std::move(v_)); }
  const std::string& error() const { return std::get<1>(v_); }

 private:
  template <std::size_t I, class U>
  Resultado(std::in_place_index_t<I> i, U&& u) : v_(i, std::forward<U>(u)) {}
  std::variant<T, std::string> v_;
};

// Done, or the one message that explains why not.
template <>
class Resultado<void> {
 public:
  Resultado() = default;
  static Resultado fallo(std::string mensaje) {
    Resultado r;
    r.error_ = std::move(mensaje);
    r.ok_ = false;
    return r;
  }

  bool ok() const { return ok_; }
  explicit operator bool() const { return ok_; }
  const std::string& error() const { return error_; }

 private:
  bool ok_ = true;
  std::string error_;
};

}  // namespace base
