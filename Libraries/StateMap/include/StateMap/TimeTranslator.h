#pragma once

#include "StateMap/Translator.h"

Q_DECLARE_INTERFACE(ExternalTimeControllerTranslator, "ExternalTimeControllerTranslator")

// A clock time (type 12): hours, minutes, seconds and hundredths of a second (signed, not
// normalised), a flashing flag and an enabled flag that blanks the text forms while clear.
class TimeTranslator : public Translator, public ExternalTimeControllerTranslator
{
    Q_OBJECT
    Q_INTERFACES(ExternalTimeControllerTranslator)
    Q_PROPERTY(QString string READ getText WRITE setText NOTIFY timeChanged)
    Q_PROPERTY(QString shortString READ getShortText WRITE setText NOTIFY timeChanged)
    Q_PROPERTY(QString shortStringOptionalHour READ getShortTextOptionalHour NOTIFY timeChanged)
    Q_PROPERTY(QString shortStringOptionalHourNormalized READ getShortTextOptionalHourNormalized NOTIFY timeChanged)
    Q_PROPERTY(QString hoursString READ getHours NOTIFY timeChanged)
    Q_PROPERTY(QString minutesString READ getMinutes NOTIFY timeChanged)
    Q_PROPERTY(QString secondsString READ getSeconds NOTIFY timeChanged)
    Q_PROPERTY(QString millisecondsString READ getMilliseconds NOTIFY timeChanged)
    Q_PROPERTY(bool flashing READ flashing WRITE setFlashing NOTIFY flashingChanged)
    Q_PROPERTY(float seconds READ seconds NOTIFY timeChanged)
    Q_PROPERTY(float hundredth READ hundredth NOTIFY timeChanged)
public:
    enum Modify : int32_t
    {
        ModifyTime = 1041,
        ModifyFlashing = 1042,
        ModifyEnabled = 1043,
    };
    static constexpr int kRecordSize = 20;

    explicit TimeTranslator(const vyx::weakptr<Property>& property);
    TimeTranslator();

    // 00:00:00.00, disabled, not flashing; the argument has no effect.
    static State createInitialState(bool unused = false);

    State modifyState(const State& current, const State& modification) override;
    void onStateChanged() override;

    // The last field is in hundredths of a second.
    virtual void getTime(int* hours, int* minutes, int* seconds, int* milliseconds) override;
    virtual void setTime(int hours, int minutes, int seconds, int milliseconds) override;
    virtual bool flashing() override;
    virtual void setFlashing(bool flashing) override;
    virtual bool enabled();
    virtual void setEnabled(bool enabled);

    float seconds();
    float hundredth();
    QString stringFromNumber(int number) const;
    QString getText();
    QString getShortText();
    QString getShortTextOptionalHour();
    QString getShortTextOptionalHourNormalized();
    QString getHours();
    QString getMinutes();
    QString getSeconds();
    QString getMilliseconds();
    // The text forms are not parsed back.
    void setText(const QString&) { }

public slots:
    void toJson(QJsonObject& json, State state) override;
    void fromJson(QJsonObject json) override;

signals:
    void flashingChanged();
    void timeChanged();

private:
    bool readTime(int64_t fields[4]);
    // The fields behind a text form; false (the text is empty) when the property holds no time,
    // which is logged, or, where asked, when the time is disabled.
    bool readTimeForText(int64_t fields[4], bool onlyEnabled);
    // One field of the record, two digits at least; the magnitude only when asked.
    QString fieldText(int index, bool magnitude);
};
