#pragma once

namespace vyx {

// Root of the component family.
class IObject
{
public:
    virtual ~IObject() = default;
};

} // namespace vyx
