#pragma once

#include "StateMap/Translator.h"

// One double (type 14). A state of size 0 reads as 0.0.
class DoubleTranslator : public Translator
{
    Q_OBJECT
    Q_PROPERTY(int unnormalized READ unnormalized WRITE setUnnormalized NOTIFY valueChanged)
    Q_PROPERTY(double value READ value WRITE setValue NOTIFY valueChanged)
public:
    explicit DoubleTranslator(const vyx::weakptr<Property>& property);
    DoubleTranslator();

    static State createInitialState(double value);
    static double valueFromState(const State& state);

    double value();
    void setValue(double value);
    // The value truncated toward zero (saturating), and its setter taking a whole number.
    int unnormalized();
    void setUnnormalized(int value) { setValue(static_cast<double>(value)); }
    void onStateChanged() override;

public slots:
    void toJson(QJsonObject& json, State state) override;
    void fromJson(QJsonObject json) override;

signals:
    void valueChanged();
};
