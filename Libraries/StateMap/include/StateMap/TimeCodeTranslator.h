#pragma once

#include "StateMap/Translator.h"

#include <cstdint>

// A musical position or length: 960 ticks a beat, 4 beats a bar.
struct TimeCode
{
    int32_t bar = 0;
    int32_t beat = 0;
    int32_t tick = 0;
};

// A musical position (type 18): bar, beat and tick, shown counting bars and beats from 1.
class TimeCodeTranslator : public Translator
{
    Q_OBJECT
    Q_PROPERTY(QString string READ getText NOTIFY timeChanged)
    Q_PROPERTY(QString tick READ getTickText NOTIFY timeChanged)
    Q_PROPERTY(QString beat READ getBeatText NOTIFY timeChanged)
    Q_PROPERTY(QString bar READ getBarText NOTIFY timeChanged)
public:
    static constexpr int kRecordSize = 12;
    static constexpr int kTicksPerBeat = 960;
    static constexpr int kBeatsPerBar = 4;

    explicit TimeCodeTranslator(const vyx::weakptr<Property>& property);
    TimeCodeTranslator();

    static State createInitialState(const TimeCode& time);
    // Carries ticks into beats and beats into bars.
    static State createInitialState(int bar, unsigned int beat, unsigned int tick);

    void onStateChanged() override;

    virtual void setTime(const TimeCode& time);
    virtual QString getText();
    virtual QString getBeatText();
    virtual QString getBarText();
    TimeCode time();
    QString getTickText();
    void setText(const QString&) { }

public slots:
    void toJson(QJsonObject& json, State state) override;
    void fromJson(QJsonObject json) override;

signals:
    void flashingChanged();
    void timeChanged();

protected:
    // The type a new record gets when the property holds none of the two time-code types.
    virtual int32_t ownType() const;
};

// A musical length (type 19): the same record, bars and beats counted from 0.
class TimeCodeLengthTranslator : public TimeCodeTranslator
{
    Q_OBJECT
public:
    explicit TimeCodeLengthTranslator(const vyx::weakptr<Property>& property);
    TimeCodeLengthTranslator();

    static State createInitialState(const TimeCode& time);
    static State createInitialState(int bar, unsigned int beat, unsigned int tick);

    QString getText() override;
    QString getBeatText() override;
    QString getBarText() override;

protected:
    int32_t ownType() const override;
};
