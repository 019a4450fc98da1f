#pragma once

#include "StateMap/Translator.h"

// The motorised platter's MIDI input (type 26, 24 bytes): angle difference, time stamp and motor
// time-stamp difference in milliseconds, three doubles. No JSON form.
class PlatterMidiTranslator : public Translator
{
    Q_OBJECT
public:
    explicit PlatterMidiTranslator(const vyx::weakptr<Property>& property);
    // Exists only for Qt's type registration; calling it ends the program.
    PlatterMidiTranslator();

    static State createInitialState();

    void onStateChanged() override;

public slots:
    void setValue(double angleDiff, double timeStampMs, double motorTimeStampDiffMs);
    double diff();
    double motorTimeStampDiffMs();
    double timeStampMs();
    void toJson(QJsonObject& json, State state) override;
    void fromJson(QJsonObject json) override;

signals:
    void valueChanged();

private:
    double field(int offset);
};
