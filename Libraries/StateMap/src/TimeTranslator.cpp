#include "StateMap/TimeTranslator.h"

#include "StateMap/Logging.h"
#include "StateMap/StateTypes.h"

#include <algorithm>
#include <cstring>

#include <cstdlib>

using namespace statebytes;

namespace {

constexpr int kFlashing = 16;
constexpr int kEnabled = 17;

// Decimal, padded on the left with "0" to two characters (a minus sign counts).
QString padded(int64_t number)
{
    return QString::number(number).rightJustified(2, QLatin1Char('0'));
}

// "-" when any field of the time is negative: the text forms show magnitudes after it.
QString signOf(const int64_t fields[4])
{
    return fields[0] < 0 || fields[1] < 0 || fields[2] < 0 || fields[3] < 0 ? QStringLiteral("-") : QString();
}

} // namespace

TimeTranslator::TimeTranslator(const vyx::weakptr<Property>& property)
    : Translator(property)
{ }

TimeTranslator::TimeTranslator()
    : Translator()
{ }

State TimeTranslator::createInitialState(bool)
{
    return StateTypes::time();
}

State TimeTranslator::modifyState(const State& current, const State& modification)
{
    // The record is expected here; anything shorter (only a peer sends one) is left alone.
    if (!current.hasBytes(0, kRecordSize)) {
        return current;
    }
    const int32_t code = modification.type();
    const int needed = code == ModifyTime ? 16 : (code == ModifyFlashing || code == ModifyEnabled) ? 1 : -1;
    if (needed < 0 || !modification.hasBytes(0, needed)) {
        return current;
    }
    char* d = nullptr;
    State next = State::clone(current, &d);
    switch (code) {
    case ModifyTime:
        std::memcpy(d, modification.data(), 16);
        d[kEnabled] = 1;
        break;
    case ModifyFlashing:
        d[kFlashing] = static_cast<char>(modification.readByte(0));
        break;
    case ModifyEnabled:
        d[kEnabled] = static_cast<char>(modification.readByte(0));
        break;
    default:
        break;
    }
    return next;
}

void TimeTranslator::onStateChanged()
{
    emit timeChanged();
    emit flashingChanged();
    Translator::onStateChanged();
}

bool TimeTranslator::readTime(int64_t fields[4])
{
    const State state = propertyState();
    if (state.type() != StateTypes::Time) {
        return false;
    }
    for (int i = 0; i < 4; ++i) {
        fields[i] = state.readInt32(4 * i);
    }
    return true;
}

bool TimeTranslator::readTimeForText(int64_t fields[4], bool onlyEnabled)
{
    if (!readTime(fields)) {
        qCDebug(log_vyx_statemap_translator) << "Time: Wrong Type";
        return false;
    }
    return !onlyEnabled || enabled();
}

void TimeTranslator::getTime(int* hours, int* minutes, int* seconds, int* milliseconds)
{
    const State state = propertyState();
    if (state.type() != StateTypes::Time) {
        qCDebug(log_vyx_statemap_translator) << "Time: Wrong Type";
        return;
    }
    if (hours) {
        *hours = state.readInt32(0);
    }
    if (minutes) {
        *minutes = state.readInt32(4);
    }
    if (seconds) {
        *seconds = state.readInt32(8);
    }
    if (milliseconds) {
        *milliseconds = state.readInt32(12);
    }
}

void TimeTranslator::setTime(int hours, int minutes, int seconds, int milliseconds)
{
    char* d = nullptr;
    State modify(ModifyTime, 16, &d);
    putInt32(d, 0, hours);
    putInt32(d, 4, minutes);
    putInt32(d, 8, seconds);
    putInt32(d, 12, milliseconds);
    sendStateModify(modify);
}

bool TimeTranslator::flashing()
{
    const State state = propertyState();
    if (state.type() != StateTypes::Time) {
        qCDebug(log_vyx_statemap_translator) << "Time: Wrong Type";
        return false;
    }
    return state.readByte(kFlashing) != 0;
}

void TimeTranslator::setFlashing(bool flag)
{
    sendFlagModify(ModifyFlashing, flag);
}

bool TimeTranslator::enabled()
{
    return propertyState().readByte(kEnabled) != 0;
}

void TimeTranslator::setEnabled(bool flag)
{
    sendFlagModify(ModifyEnabled, flag);
}

float TimeTranslator::seconds()
{
    int64_t f[4];
    if (!readTime(f)) {
        qCDebug(log_vyx_statemap_translator) << "Time: Wrong state type";
        return 0.0f;
    }
    return static_cast<float>(f[0] * 3600 + f[1] * 60 + f[2]);
}

float TimeTranslator::hundredth()
{
    int64_t f[4];
    if (!readTime(f)) {
        qCDebug(log_vyx_statemap_translator) << "Time: Wrong state type";
        return 0.0f;
    }
    return static_cast<float>(static_cast<double>(f[0]) * 360000.0 + static_cast<double>(f[1]) * 6000.0
        + static_cast<double>(f[2]) * 100.0 + static_cast<double>(f[3]));
}

QString TimeTranslator::stringFromNumber(int number) const
{
    return padded(number);
}

QString TimeTranslator::getText()
{
    int64_t f[4];
    if (!readTimeForText(f, true)) {
        return QString();
    }
    return signOf(f) + padded(std::llabs(f[0])) + QLatin1Char(':') + padded(std::llabs(f[1])) + QLatin1Char(':')
        + padded(std::llabs(f[2])) + QLatin1Char(':') + padded(std::llabs(f[3]));
}

QString TimeTranslator::getShortText()
{
    const QString text = getText();
    const int colon = text.lastIndexOf(QLatin1Char(':'));
    return colon >= 0 ? text.left(colon) : text;
}

QString TimeTranslator::getShortTextOptionalHour()
{
    int64_t f[4];
    if (!readTimeForText(f, true)) {
        return QString();
    }
    QString text = signOf(f);
    if (f[0] != 0) {
        text += padded(std::llabs(f[0])) + QLatin1Char(':');
    }
    return text + padded(std::llabs(f[1])) + QLatin1Char(':') + padded(std::llabs(f[2]));
}

QString TimeTranslator::getShortTextOptionalHourNormalized()
{
    int64_t f[4];
    if (!readTimeForText(f, true)) {
        return QString();
    }
    QString text = signOf(f);
    // Carries toward zero; 64-bit, so that no field of a record can overflow them.
    const int64_t seconds = f[2] + f[3] / 100;
    const int64_t minutes = f[1] + seconds / 60;
    const int64_t hours = f[0] + minutes / 60;
    if (hours != 0) {
        text += padded(std::llabs(hours)) + QLatin1Char(':');
    }
    return text + padded(std::llabs(minutes % 60)) + QLatin1Char(':') + padded(std::llabs(seconds % 60));
}

QString TimeTranslator::fieldText(int index, bool magnitude)
{
    int64_t f[4];
    if (!readTimeForText(f, false)) {
        return QString();
    }
    return padded(magnitude ? std::llabs(f[index]) : f[index]);
}

QString TimeTranslator::getHours()
{
    return fieldText(0, false);
}

QString TimeTranslator::getMinutes()
{
    return fieldText(1, false);
}

QString TimeTranslator::getSeconds()
{
    return fieldText(2, false);
}

QString TimeTranslator::getMilliseconds()
{
    return fieldText(3, true);
}

void TimeTranslator::toJson(QJsonObject& json, State)
{
    json.insert(QStringLiteral("time"), getText());
}

void TimeTranslator::fromJson(QJsonObject)
{
    // A time is not restored from a state file: the running clock sets it.
}
