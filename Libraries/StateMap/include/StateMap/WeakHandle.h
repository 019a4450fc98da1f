#pragma once

#include <vyx/refcounted.h>

// A weak reference that keeps the object's address beside its life sign, so that taking a strong
// reference needs no run-time type check: the property tree takes one for every change, on the
// audio thread too. Any thread.
template<class T> class WeakHandle
{
public:
    WeakHandle() = default;
    explicit WeakHandle(T* object)
        : m_life(static_cast<vyx::Irefcounted*>(object))
        , m_object(object)
    { }
    // From a plain weak pointer: the object is looked up once, here.
    explicit WeakHandle(const vyx::weakptr<T>& weak)
    {
        if (vyx::refptr<T> object = weak.lock()) {
            m_life = vyx::weakptr<vyx::Irefcounted>(static_cast<vyx::Irefcounted*>(object.get()));
            m_object = object.get();
        }
    }

    // A strong reference, or empty once the object was released to zero or destroyed.
    vyx::refptr<T> lock() const
    {
        // The count is the object's one count, whichever base takes it: adopt what the life
        // sign's lock took.
        if (m_life.lock().detach()) {
            return vyx::refptr<T>(m_object, false);
        }
        return vyx::refptr<T>();
    }
    bool isEmpty() const { return m_life.isEmpty(); }

private:
    vyx::weakptr<vyx::Irefcounted> m_life;
    T* m_object = nullptr;
};
