#include "StateMap/StringTranslator.h"

#include "StateMap/Logging.h"
#include "StateMap/StateMap.h"
#include "StateMap/StateTypes.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cmath>
#include <cstring>

namespace {

bool isStringState(const State& state)
{
    return state.type() == StateTypes::String;
}

// The text bytes of a string state: everything before the two flag bytes.
QByteArray textBytes(const State& state)
{
    if (!isStringState(state) || state.size() <= 2 || !state.data()) {
        return QByteArray();
    }
    return QByteArray(state.data(), state.size() - 2);
}

} // namespace

StringTranslator::StringTranslator(const vyx::weakptr<Property>& property)
    : Translator(property)
{ }

StringTranslator::StringTranslator()
    : Translator()
{ }

State StringTranslator::createInitialState()
{
    return StateTypes::emptyString();
}

State StringTranslator::createInitialState(const char* text, bool resend)
{
    return StateTypes::string(text, text ? static_cast<uint32_t>(std::strlen(text)) : 0u, resend);
}

State StringTranslator::createInitialState(const char* text, unsigned int length, bool resend)
{
    return StateTypes::string(text, length, resend);
}

State StringTranslator::createInitialState(const std::string& text, bool resend)
{
    return StateTypes::string(text, resend);
}

QString StringTranslator::stringFromState(const State& state)
{
    const QByteArray bytes = textBytes(state);
    return QString::fromUtf8(bytes.constData(), bytes.size());
}

QString StringTranslator::stringFromProperty(StateMap* map, const QString& path)
{
    if (!map) {
        return QString();
    }
    vyx::refptr<Property> property = map->getProperty(path.toUtf8().toStdString());
    const State state = property ? property->state() : State();
    if (!isStringState(state) || state.size() < 3) {
        return QString();
    }
    return stringFromState(state);
}

QString StringTranslator::string()
{
    const State state = propertyState();
    if (!isStringState(state)) {
        qCDebug(log_vyx_statemap_translator) << "String: Wrong Type";
        return QString();
    }
    const QByteArray bytes = textBytes(state);
    const int zero = bytes.indexOf('\0');
    return QString::fromUtf8(bytes.constData(), zero >= 0 ? zero : bytes.size());
}

void StringTranslator::setString(const QString& text)
{
    const State state = propertyState();
    if (!isStringState(state)) {
        qCDebug(log_vyx_statemap_translator) << "String: Wrong Type";
        return;
    }
    const bool resend = state.size() >= 2 && state.readByte(state.size() - 2) != 0;
    const bool editableFlag = state.size() >= 1 ? state.readByte(state.size() - 1) != 0 : true;
    if (text == string()) {
        if (resend) {
            sendStateReplace(state);
        }
        return;
    }
    const QByteArray bytes = text.toUtf8();
    char* d = nullptr;
    State next(StateTypes::String, bytes.size() + 2, &d);
    std::memcpy(d, bytes.constData(), static_cast<size_t>(bytes.size()));
    d[bytes.size()] = resend ? 1 : 0;
    d[bytes.size() + 1] = editableFlag ? 1 : 0;
    sendStateReplace(next);
}

void StringTranslator::setString(const std::string& text)
{
    setString(QString::fromUtf8(text.data(), static_cast<int>(text.size())));
}

void StringTranslator::setString(const char* text)
{
    setString(text ? QString::fromUtf8(text) : QString());
}

bool StringTranslator::editable()
{
    const State state = propertyState();
    if (!isStringState(state)) {
        qCDebug(log_vyx_statemap_translator) << "String: Wrong Type";
        return false;
    }
    return state.size() >= 1 && state.readByte(state.size() - 1) != 0;
}

void StringTranslator::setEditable(bool editableFlag)
{
    const State state = propertyState();
    if (!isStringState(state)) {
        qCDebug(log_vyx_statemap_translator) << "String: Wrong Type";
        return;
    }
    // A state shorter than its two flag bytes is rebuilt as the empty text with those flags.
    const State source = state.size() >= 2 ? state : StateTypes::emptyString();
    char* d = nullptr;
    State next = State::clone(source, &d);
    d[next.size() - 1] = editableFlag ? 1 : 0;
    sendStateReplace(next);
}

QString StringTranslator::getTranslatedString()
{
    const QByteArray text = string().toUtf8();
    return QCoreApplication::translate("StringTranslator", "StateTranslator", text.constData(), 0);
}

int StringTranslator::toInt()
{
    const QString text = string();
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    if (ok) {
        return value;
    }
    return text.startsWith(QLatin1String("true"), Qt::CaseInsensitive) ? 1 : 0;
}

float StringTranslator::toFloat()
{
    QString text = string();
    text.remove(QLatin1Char('f'), Qt::CaseInsensitive);
    bool ok = false;
    const float value = text.toFloat(&ok);
    return ok ? value : 0.0f;
}

bool StringTranslator::toBool()
{
    const QString text = string();
    if (text.startsWith(QLatin1String("true"), Qt::CaseInsensitive)) {
        return true;
    }
    bool ok = false;
    const float value = text.toFloat(&ok);
    // Truncated toward zero; done in floating point, as a text may name any magnitude.
    return ok && std::trunc(value) > 0.0f;
}

bool StringTranslator::pathExists()
{
    return QFileInfo(QDir::cleanPath(string())).isDir();
}

bool StringTranslator::fileExists()
{
    return QFile::exists(string());
}

void StringTranslator::onStateChanged()
{
    emit stringChanged();
    emit editableChanged();
    Translator::onStateChanged();
}

void StringTranslator::toJson(QJsonObject& json, State state)
{
    json.insert(QStringLiteral("string"), stringFromState(state));
}

void StringTranslator::fromJson(QJsonObject json)
{
    const QString text = json.value(QStringLiteral("string")).toString();
    if (text != string()) {
        setString(text);
    }
}
