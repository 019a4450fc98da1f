#pragma once

// The byte reader of the dazuza's fuzz targets: bytes, and numbers that favour the values that
// break position arithmetic (NaN, infinities, huge magnitudes).

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>

struct FuzzInput
{
    const uint8_t* data;
    size_t size;
    uint8_t byte()
    {
        if (size == 0)
            return 0;
        --size;
        return *data++;
    }
    double number()
    {
        switch (byte() % 6) {
        case 0:
            return std::numeric_limits<double>::quiet_NaN();
        case 1:
            return std::numeric_limits<double>::infinity() * (byte() & 1 ? 1 : -1);
        case 2:
            return (byte() & 1 ? 1e300 : -1e300);
        default: {
            double v = 0;
            uint8_t raw[8] = {};
            for (uint8_t& b : raw)
                b = byte();
            std::memcpy(&v, raw, sizeof v);
            return std::isfinite(v) ? std::fmod(v, 1e6) : static_cast<double>(byte()) - 64.0;
        }
        }
    }
};
