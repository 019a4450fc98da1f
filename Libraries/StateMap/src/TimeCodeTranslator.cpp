#include "StateMap/TimeCodeTranslator.h"

#include "StateMap/StateTypes.h"

#include <algorithm>
#include <cstring>

using namespace statebytes;

namespace {

State build(int32_t type, const TimeCode& time)
{
    char* d = nullptr;
    State state(type, TimeCodeTranslator::kRecordSize, &d);
    putInt32(d, 0, time.bar);
    putInt32(d, 4, time.beat);
    putInt32(d, 8, time.tick);
    return state;
}

} // namespace

TimeCodeTranslator::TimeCodeTranslator(const vyx::weakptr<Property>& property)
    : Translator(property)
{ }

TimeCodeTranslator::TimeCodeTranslator()
    : Translator()
{ }

State TimeCodeTranslator::createInitialState(const TimeCode& time)
{
    return build(StateTypes::TimeCode, time);
}

State TimeCodeTranslator::createInitialState(int bar, unsigned int beat, unsigned int tick)
{
    return StateTypes::timeCode(bar, static_cast<int>(beat), static_cast<int>(tick), StateTypes::TimeCode);
}

int32_t TimeCodeTranslator::ownType() const
{
    return StateTypes::TimeCode;
}

void TimeCodeTranslator::onStateChanged()
{
    emit timeChanged();
    Translator::onStateChanged();
}

void TimeCodeTranslator::setTime(const TimeCode& time)
{
    const State current = propertyState();
    const bool timeCodeType = current.type() == StateTypes::TimeCode || current.type() == StateTypes::TimeCodeLength;
    const int32_t type = timeCodeType ? current.type() : ownType();
    char* d = nullptr;
    State next(type, std::max(current.size(), static_cast<int32_t>(kRecordSize)), &d);
    if (current.data() && timeCodeType) {
        std::memcpy(d, current.data(), static_cast<size_t>(current.size()));
    }
    putInt32(d, 0, time.bar);
    putInt32(d, 4, time.beat);
    putInt32(d, 8, time.tick);
    sendStateReplace(next);
}

TimeCode TimeCodeTranslator::time()
{
    const State state = propertyState();
    TimeCode time;
    time.bar = state.readInt32(0);
    time.beat = state.readInt32(4);
    time.tick = state.readInt32(8);
    return time;
}

QString TimeCodeTranslator::getTickText()
{
    return QString::number(time().tick).rightJustified(3, QLatin1Char('0'));
}

QString TimeCodeTranslator::getText()
{
    return QStringLiteral("%1| %2| %3").arg(getBarText(), getBeatText(), getTickText());
}

QString TimeCodeTranslator::getBeatText()
{
    return QString::number(static_cast<int64_t>(time().beat) + 1);
}

QString TimeCodeTranslator::getBarText()
{
    return QString::number(static_cast<int64_t>(time().bar) + 1);
}

void TimeCodeTranslator::toJson(QJsonObject& json, State)
{
    json.insert(QStringLiteral("time"), getText());
}

void TimeCodeTranslator::fromJson(QJsonObject)
{
    // Positions and lengths are not restored from state files.
}

TimeCodeLengthTranslator::TimeCodeLengthTranslator(const vyx::weakptr<Property>& property)
    : TimeCodeTranslator(property)
{ }

TimeCodeLengthTranslator::TimeCodeLengthTranslator()
    : TimeCodeTranslator()
{ }

State TimeCodeLengthTranslator::createInitialState(const TimeCode& time)
{
    return build(StateTypes::TimeCodeLength, time);
}

State TimeCodeLengthTranslator::createInitialState(int bar, unsigned int beat, unsigned int tick)
{
    return StateTypes::timeCode(bar, static_cast<int>(beat), static_cast<int>(tick), StateTypes::TimeCodeLength);
}

int32_t TimeCodeLengthTranslator::ownType() const
{
    return StateTypes::TimeCodeLength;
}

QString TimeCodeLengthTranslator::getText()
{
    return QStringLiteral("%1| %2| %3").arg(getBarText(), getBeatText(), getTickText());
}

QString TimeCodeLengthTranslator::getBeatText()
{
    return QString::number(time().beat);
}

QString TimeCodeLengthTranslator::getBarText()
{
    return QString::number(time().bar);
}
