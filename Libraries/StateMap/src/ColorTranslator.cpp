#include "StateMap/ColorTranslator.h"

#include "StateMap/StateTypes.h"

#include <QRegularExpression>

namespace CUtils {

QColor stringToColor(const QString& text)
{
    static const QRegularExpression pattern(QStringLiteral("^#([A-Fa-f0-9]{8})"));
    const QRegularExpressionMatch match = pattern.match(text);
    if (match.hasMatch() && match.capturedLength(0) == text.size()) {
        const QString digits = match.captured(1);
        QColor color;
        color.setRgb(digits.midRef(2, 2).toInt(nullptr, 16), digits.midRef(4, 2).toInt(nullptr, 16),
            digits.midRef(6, 2).toInt(nullptr, 16), digits.midRef(0, 2).toInt(nullptr, 16));
        return color;
    }
    QColor color;
    color.setNamedColor(text);
    return color;
}

} // namespace CUtils

ColorTranslator::ColorTranslator(const vyx::weakptr<Property>& property)
    : Translator(property)
{ }

ColorTranslator::ColorTranslator()
    : Translator()
{ }

State ColorTranslator::createInitialState(const QString& text)
{
    return createInitialState(CUtils::stringToColor(text));
}

State ColorTranslator::createInitialState(const QColor& color)
{
    return StateTypes::color(color);
}

QString ColorTranslator::stringFromState(const State& state)
{
    // Missing bytes of a short state read as 0.
    return QString::asprintf(
        "#%02x%02x%02x%02x", state.readByte(0), state.readByte(1), state.readByte(2), state.readByte(3));
}

State ColorTranslator::modifyState(const State& current, const State& modification)
{
    if (modification.type() == StateTypes::Color) {
        return modification;
    }
    return current;
}

QString ColorTranslator::string()
{
    return stringFromState(propertyState());
}

void ColorTranslator::onStateChanged()
{
    emit valueChanged();
    Translator::onStateChanged();
}

QColor ColorTranslator::color()
{
    const State state = propertyState();
    QColor color;
    color.setRgb(state.readByte(1), state.readByte(2), state.readByte(3), state.readByte(0));
    return color;
}

void ColorTranslator::setColor(const QColor& color)
{
    sendStateModify(StateTypes::color(color));
}

void ColorTranslator::setString(const QString& text)
{
    setColor(CUtils::stringToColor(text));
}

void ColorTranslator::toJson(QJsonObject& json, State state)
{
    json.insert(QStringLiteral("color"), stringFromState(state));
}

void ColorTranslator::fromJson(QJsonObject json)
{
    const QString text = json.value(QStringLiteral("color")).toString();
    if (text != string()) {
        setString(text);
    }
}
