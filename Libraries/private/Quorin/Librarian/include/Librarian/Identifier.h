#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace librarian {

// The local row id of a T in one database.
template<class T> class Id
{
public:
    Id() = default;
    explicit Id(long long value)
        : _value(value)
    { }
    long long get() const { return _value; }
    bool operator==(const Id& other) const { return _value == other._value; }
    bool operator!=(const Id& other) const { return _value != other._value; }

private:
    long long _value = 0;
};

// A database uuid, held as its text (empty or 36 characters).
class Uuid
{
public:
    Uuid() = default;
    explicit Uuid(std::string text)
        : _text(std::move(text))
    { }
    const std::string& text() const { return _text; }

private:
    std::string _text;
};

// A T across databases: its local id and the uuid of the database that holds it.
template<class T> class Identifier
{
public:
    Identifier() = default;
    Identifier(Id<T> id, Uuid uuid)
        : _id(id)
        , _uuid(std::move(uuid))
    { }
    const Id<T>& getId() const { return _id; }
    const Uuid& getUuid() const { return _uuid; }

    // Equal ids and byte-for-byte equal uuid texts; no case folding.
    bool operator==(const Identifier& other) const { return _id == other._id && _uuid.text() == other._uuid.text(); }
    bool operator!=(const Identifier& other) const { return !(*this == other); }

private:
    Id<T> _id;
    Uuid _uuid;
};

} // namespace librarian

template<class T> struct std::hash<librarian::Identifier<T>>
{
    std::size_t operator()(const librarian::Identifier<T>& identifier) const noexcept
    {
        const std::size_t id = std::hash<long long>()(identifier.getId().get());
        return id
            ^ (std::hash<std::string>()(identifier.getUuid().text()) + 0x9e3779b97f4a7c15ULL + (id << 6) + (id >> 2));
    }
};
