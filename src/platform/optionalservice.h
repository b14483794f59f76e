#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

// A service a class works without by design, held by address: absent unless
// given. Its field says so in its type, so a reader tells it from a required
// one (Required<T>, which has no default) without reading the comments. It
// reads like the pointer it replaced (->, *, conversion to T*, a test for
// presence).
template <typename T>
class OptionalService {
public:
    OptionalService() = default;
    OptionalService(std::nullptr_t) { }                            // NOLINT(google-explicit-constructor)
    OptionalService(T& object) : m_object(&object) { }              // NOLINT(google-explicit-constructor)
    OptionalService(T* object) : m_object(object) { }               // NOLINT(google-explicit-constructor)

    T* operator->() const { return m_object; }
    T& operator*() const { return *m_object; }
    operator T*() const { return m_object; }  // NOLINT(google-explicit-constructor)
    T* get() const { return m_object; }

private:
    T* m_object = nullptr;
};

// The same for a service shared with work that may outlive its user (the
// optional counterpart of RequiredShared): absent unless given.
template <typename T>
class OptionalShared {
public:
    OptionalShared() = default;
    OptionalShared(std::nullptr_t) { }  // NOLINT(google-explicit-constructor)
    template <typename U>
    OptionalShared(std::shared_ptr<U> object) : m_object(std::move(object)) { }  // NOLINT(google-explicit-constructor)

    T* operator->() const { return m_object.get(); }
    T& operator*() const { return *m_object; }
    explicit operator bool() const { return static_cast<bool>(m_object); }
    T* get() const { return m_object.get(); }
    const std::shared_ptr<T>& shared() const { return m_object; }

private:
    std::shared_ptr<T> m_object;
};

// A callable a class works without by design (the optional counterpart of
// RequiredCall): empty unless given, and tested for presence before a call.
template <typename Signature>
class OptionalCall : public std::function<Signature> {
public:
    OptionalCall() = default;
    OptionalCall(std::nullptr_t) { }  // NOLINT(google-explicit-constructor)
    template <typename Callable>
        requires(std::is_constructible_v<std::function<Signature>, Callable>
                 && !std::is_same_v<std::decay_t<Callable>, std::nullptr_t>
                 && !std::is_same_v<std::decay_t<Callable>, OptionalCall>)
    OptionalCall(Callable callable) : std::function<Signature>(std::move(callable)) { }  // NOLINT(google-explicit-constructor)
};
