// Colour texts come from state files, peers and scheme files. Any text gives either an invalid
// colour or a colour that survives being written back and read again; a text property watched by
// a colour handle never crashes it, and a write from QML stores "#rrggbb".
#include "../../../StateMap/fuzz/FuzzSupport.h"

#include "StateMapQml/QObjProperty.h"

#include <StateMap/StringTranslator.h>

#include <QRegularExpression>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    silenceQtMessages();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<int>(size));
    vyx::refptr<StateMap> map = makeFuzzMap();
    vyx::refptr<Property> property = map->getProperty("/Scheme/Color");
    property->replace(StringTranslator::createInitialState(text.toUtf8().constData(), false), false);
    QObjColorProperty handle(property, nullptr);

    const QColor parsed = handle.parseColor(text);
    if (parsed.isValid()) {
        const QColor again = handle.parseColor(parsed.name());
        if (!again.isValid() || again.rgb() != parsed.rgb()) {
            std::abort();
        }
    }
    // The handle read the same text from the property (up to the first zero byte, which ends a
    // stored text).
    const QColor read = handle.getColor();
    if (!text.contains(QChar(0)) && (read.isValid() != parsed.isValid() || read.rgba() != parsed.rgba())) {
        std::abort();
    }
    handle.setRed(static_cast<int>(size) * 37);
    handle.setHue(static_cast<int>(size) * 11 - 300);
    handle.setAlpha(static_cast<int>(size));
    const QString stored = property->translatorAs<StringTranslator>()->string();
    static const QRegularExpression written(QStringLiteral("^#[0-9a-f]{6}$"));
    if (!written.match(stored).hasMatch()) {
        std::abort();
    }
    return 0;
}
