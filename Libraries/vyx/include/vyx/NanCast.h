#pragma once

#include <boost/numeric/conversion/converter_policies.hpp>

namespace vyx {

// Thrown where a NaN would have to become an integer; caught as any Boost numeric cast failure.
class nan_cast : public boost::numeric::bad_numeric_cast
{
public:
    const char* what() const noexcept override { return "bad numeric conversion: cast from NaN"; }
};

} // namespace vyx
