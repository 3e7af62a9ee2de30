// Result<T>: the value of a call that worked, or the fault of one that did not (net/fault.h).
// Result<void> carries only the fault. The caller asks Ok() before it reads either side.
#pragma once

#include <utility>
#include <variant>

#include "net/fault.h"

namespace net {

template <typename T, typename E = Fault>
class [[nodiscard]] Result {
  public:
    Result(T value) : held_(std::in_place_index<0>, std::move(value)) {}
    Result(E fault) : held_(std::in_place_index<1>, std::move(fault)) {}

    bool Ok() const { return held_.index() == 0; }
    T& Value() { return std::get<0>(held_); }
    const T& Value() const { return std::get<0>(held_); }
    E& Fault() { return std::get<1>(held_); }
    const E& Fault() const { return std::get<1>(held_); }

  private:
    std::variant<T, E> held_;
};

template <typename E>
class [[nodiscard]] Result<void, E> {
  public:
    Result() = default;
    Result(E fault) : fault_(std::move(fault)), ok_(false) {}

    bool Ok() const { return ok_; }
    E& Fault() { return fault_; }
    const E& Fault() const { return fault_; }

  private:
    E fault_{};
    bool ok_ = true;
};

}  // namespace net

// A protocol call's outcome as a result: nothing when it worked, else the fault it set
// (private to src/net).
inline net::Result<void> Outcome(bool worked) {
    if (worked) return {};
    return TakeFault();
}
