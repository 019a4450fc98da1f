#include "vyx/Key.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), int(size));
    const int circle = Key::getCircleOfFifthsKeyIndex(text);
    if (circle < -1 || circle > 23)
        __builtin_trap();
    for (int table = Key::Alphabetical; table <= Key::CircleOfFifths; ++table) {
        const int index = Key::getIndex(text, Key::Table(table));
        if (index < -1 || index > 23)
            __builtin_trap();
        Key::getTextualRepresentation(index, Key::Default, Key::Table(table));
        Key::isMajor(index, Key::Table(table));
    }
    for (int format = Key::Default; format <= Key::Camelot; ++format)
        Key::getPossibleIndicesAsStrings(text, Key::Format(format), Key::Normalized);
    Key::getPossibleIndicesAsStrings(std::string(reinterpret_cast<const char*>(data), size), Key::Camelot);
    Key::getCompatibleIndices(circle);
    return 0;
}
