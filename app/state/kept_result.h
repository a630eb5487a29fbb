#pragma once

// A result the window state keeps for a screen: nothing, or one shared value that is never
// changed in place. It reads like std::optional (test it, *, ->, value(), has_value()), but the
// value's type needs to be complete only where a result is made or read, so the state's header
// names engine results without including their headers: an edit of an engine header rebuilds
// only the code that computes or shows that result.

#include <concepts>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

namespace zentra {

template <class T>
class KeptResult {
public:
    KeptResult() = default;
    KeptResult(std::nullopt_t) {}
    // Templates, so that nothing asks whether T converts (T may be incomplete here).
    template <class U>
        requires std::same_as<std::remove_cvref_t<U>, T>
    KeptResult(U&& value) : value_(std::make_shared<const T>(std::forward<U>(value))) {}
    template <class U>
        requires std::same_as<U, T>
    KeptResult(const std::optional<U>& value) {
        if (value) value_ = std::make_shared<const T>(*value);
    }

    explicit operator bool() const { return value_ != nullptr; }
    bool has_value() const { return value_ != nullptr; }
    const T& operator*() const { return *value_; }
    const T* operator->() const { return value_.get(); }
    const T& value() const {
        if (!value_) throw std::bad_optional_access();
        return *value_;
    }
    template <class U>
    T value_or(U&& fallback) const {
        return value_ ? *value_ : static_cast<T>(std::forward<U>(fallback));
    }
    void reset() { value_.reset(); }
    // A copy of the value for a snapshot that keeps one.
    template <class U>
        requires std::same_as<U, T>
    operator std::optional<U>() const {
        return value_ ? std::optional<U>(*value_) : std::nullopt;
    }

    friend bool operator==(const KeptResult& a, const KeptResult& b) {
        if (!a.value_ || !b.value_) return !a.value_ && !b.value_;
        if constexpr (std::equality_comparable<T>) return *a.value_ == *b.value_;
        else return a.value_ == b.value_;
    }
    friend bool operator==(const KeptResult& a, std::nullopt_t) { return !a.value_; }

private:
    std::shared_ptr<const T> value_;
};

}  // namespace zentra
