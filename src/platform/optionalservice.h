#pragma once

#include <cstddef>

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
