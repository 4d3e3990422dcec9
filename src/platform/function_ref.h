#pragma once

#include <concepts>
#include <type_traits>
#include <utility>

namespace qor {

template <class Signature>
class FunctionRef;

/// A lambda passed down a call without a copy, an allocation or a template. It must not outlive that call.
template <class Result, class... Args>
class FunctionRef<Result(Args...)> {
 public:
  template <class Function>
  requires std::is_invocable_r_v<Result, const Function&, Args...> FunctionRef(const Function& function)
      : m_Function(&function), m_Call(&Call<Function>) {}

  Result operator()(Args... args) const { return m_Call(m_Function, std::forward<Args>(args)...); }

 private:
  template <class Function>
  static Result Call(const void* function, Args... args) {
    return static_cast<Result>((*static_cast<const Function*>(function))(std::forward<Args>(args)...));
  }

  const void* m_Function;
  Result (*m_Call)(const void*, Args...);
};

}  // namespace qor
