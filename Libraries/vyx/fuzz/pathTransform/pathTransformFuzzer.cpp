#include "vyx/PathUtils.h"

#include <cstdint>
#include <cstdlib>
#include <string>

using namespace vyxUtils::path;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);

    const std::string converted = transformMacSpecificCharactersToUnicode(bytes);
    const std::string back = transformMacSpecificCharactersFromUnicode(converted);
    // Names that hold no substitutes of their own come back unchanged.
    if (bytes.find("\xEF\x80") == std::string::npos && back != bytes) {
        std::abort();
    }
    if (!bytes.empty()) {
        transformMacSpecificCharactersToUnicodeInName(bytes);
    }
    transformMacSpecificCharactersFromUnicode(bytes);

    const QString path = QString::fromUtf8(bytes.data(), static_cast<int>(bytes.size()));
    getRootFromPath(path);
    lastPathElement(path);
    splitPath(bytes);
    QString rest = path;
    // Popping must empty any path in at most as many steps as it has characters.
    for (int steps = 0; !rest.isEmpty(); ++steps) {
        if (steps > path.size()) {
            std::abort();
        }
        popFrontElement(rest);
    }
    return 0;
}
