#pragma once

#include <cassert>
#include <memory>

// A required service shared with work that may outlive the screen that asked
// for it (a scan on a read pool holds its own reference). Like Required: no
// default, so leaving it out of a Dependencies struct does not compile.
template <typename T>
class RequiredShared {
public:
    template <typename U>
    RequiredShared(std::shared_ptr<U> object) : m_object(std::move(object))  // NOLINT(google-explicit-constructor)
    {
        assert(m_object);
    }

    T* operator->() const { return m_object.get(); }
    T& operator*() const { return *m_object; }
    const std::shared_ptr<T>& shared() const { return m_object; }

private:
    std::shared_ptr<T> m_object;
};
