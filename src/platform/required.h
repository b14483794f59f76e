#pragma once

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
