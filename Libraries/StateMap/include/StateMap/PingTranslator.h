#pragma once

#include "StateMap/Translator.h"

namespace PTUtils {
// The time source of pings: a constant.
int32_t getCurrentTime();
} // namespace PTUtils

// A ping (type 9, 8 bytes: toTime, fromTime). `ping` sends the modify 1055 holding a time stamp;
// applying it stores the stamp's complement as toTime and 1 as fromTime. No JSON form.
class PingTranslator : public Translator
{
    Q_OBJECT
    Q_PROPERTY(int toTime READ toTime NOTIFY timeChanged)
    Q_PROPERTY(int fromTime READ fromTime NOTIFY timeChanged)
public:
    explicit PingTranslator(const vyx::weakptr<Property>& property);
    // Exists only for Qt's type registration; calling it ends the program.
    PingTranslator();

    static State createInitialState();

    State modifyState(const State& current, const State& modification) override;
    void onStateChanged() override;

    int toTime();
    int fromTime();
    Q_INVOKABLE void ping();

public slots:
    void toJson(QJsonObject& json, State state) override;
    void fromJson(QJsonObject json) override;

signals:
    void timeChanged();
};
