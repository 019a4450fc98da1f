#pragma once

#include <string>

namespace librarian {

// A schema version (major, minor, patch); (-1, -1, -1) stands for none.
class DatabaseVersion
{
public:
    DatabaseVersion() = default;
    DatabaseVersion(int major, int minor, int patch);
    DatabaseVersion(const DatabaseVersion&) = default;
    DatabaseVersion(DatabaseVersion&&) = default;
    DatabaseVersion& operator=(const DatabaseVersion&) = default;
    DatabaseVersion& operator=(DatabaseVersion&&) = default;
    virtual ~DatabaseVersion() = default;

    int getVersionMajor() const { return _major; }
    int getVersionMinor() const { return _minor; }
    int getVersionPatch() const { return _patch; }
    void reset(int major, int minor, int patch);
    bool isValid() const;
    std::string getVersion() const;
    // Same major version and not older in (minor, patch): a database of this version can be used
    // by code written for `other`.
    bool isCompatibleTo(const DatabaseVersion& other) const;

    bool operator==(const DatabaseVersion& o) const;
    bool operator!=(const DatabaseVersion& o) const { return !(*this == o); }
    bool operator<(const DatabaseVersion& o) const;
    bool operator>(const DatabaseVersion& o) const { return o < *this; }
    bool operator<=(const DatabaseVersion& o) const { return !(o < *this); }
    bool operator>=(const DatabaseVersion& o) const { return !(*this < o); }

private:
    int _major = -1;
    int _minor = -1;
    int _patch = -1;
};

} // namespace librarian
