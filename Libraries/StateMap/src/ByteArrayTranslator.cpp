#include "StateMap/ByteArrayTranslator.h"

#include "StateMap/Logging.h"
#include "StateMap/StateTypes.h"

#include <cstring>

ByteArrayTranslator::ByteArrayTranslator(const vyx::weakptr<Property>& property)
    : Translator(property)
{ }

ByteArrayTranslator::ByteArrayTranslator()
    : Translator()
{ }

State ByteArrayTranslator::createInitialState()
{
    return StateTypes::byteArray();
}

void ByteArrayTranslator::onStateChanged()
{
    emit valueChanged();
    Translator::onStateChanged();
}

QByteArray ByteArrayTranslator::bytearray()
{
    const State state = propertyState();
    if (state.type() != StateTypes::ByteArray) {
        qCDebug(log_vyx_statemap_translator) << "ByteArray: Wrong Type";
    }
    return state.data() ? QByteArray(state.data(), state.size()) : QByteArray();
}

QByteArray ByteArrayTranslator::getByteArray()
{
    return bytearray();
}

qint64 ByteArrayTranslator::getSize()
{
    return bytearray().size();
}

void ByteArrayTranslator::setByteArray(const QByteArray& bytes)
{
    if (propertyState().type() != StateTypes::ByteArray) {
        qCDebug(log_vyx_statemap_translator) << "ByteArray: Wrong Type";
        return;
    }
    char* d = nullptr;
    State state(StateTypes::ByteArray, bytes.size(), &d);
    if (!bytes.isEmpty()) {
        std::memcpy(d, bytes.constData(), static_cast<size_t>(bytes.size()));
    }
    sendStateReplace(state);
}

void ByteArrayTranslator::toJson(QJsonObject& json, State state)
{
    const QByteArray bytes = state.data() ? QByteArray(state.data(), state.size()) : QByteArray();
    json.insert(QStringLiteral("state"), QString::fromLatin1(bytes.toBase64()));
}

void ByteArrayTranslator::fromJson(QJsonObject json)
{
    setByteArray(QByteArray::fromBase64(json.value(QStringLiteral("state")).toString().toUtf8()));
}
