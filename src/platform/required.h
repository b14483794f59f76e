#pragma once

#include <cstddef>
#include <functional>
#include <type_traits>
#include <utility>

// A service a class cannot work without, held by address: made only from a
// reference, so it is never null, and it has no default, so a Dependencies
// struct that leaves one out does not compile. It reads like the pointer it
// replaced (->, *, conversion to T*).
template <typename T>
class Required {
public:
    Required(T& object) : m_object(&object) { }  // NOLINT(google-explicit-constructor): used as a field initialiser

    T* operator->() const { return m_object; }
    T& operator*() const { return *m_object; }
    operator T*() const { return m_object; }  // NOLINT(google-explicit-constructor)
    T* get() const { return m_object; }

private:
    T* m_object;
};

// A callable a class cannot work without: a std::function made only from a
// callable, with no default, so a Dependencies struct that leaves one out
// does not compile either.
template <typename Signature>
class RequiredCall : public std::function<Signature> {
public:
    template <typename Callable>
        requires(std::is_constructible_v<std::function<Signature>, Callable>
                 && !std::is_same_v<std::decay_t<Callable>, std::nullptr_t>
                 && !std::is_same_v<std::decay_t<Callable>, RequiredCall>)
    RequiredCall(Callable callable) : std::function<Signature>(std::move(callable)) { }  // NOLINT(google-explicit-constructor)
};
