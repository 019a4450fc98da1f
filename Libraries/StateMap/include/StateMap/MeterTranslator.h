#pragma once

#include "StateMap/Translator.h"

// Level meters (type 13, 40 bytes): an overall, a left and a right level in decibels at bytes
// 24, 28 and 32 after the controller head. The audio side reports linear levels many times a
// second; only a level that really moved is published, so meters that stand still cost nothing.
class MeterTranslator : public Translator, public ExternalControllerTranslator
{
    Q_OBJECT
    Q_PROPERTY(float value READ value NOTIFY valueChanged)
    Q_PROPERTY(float unnormalized READ unnormalized NOTIFY valueChanged)
    Q_PROPERTY(float leftUnnormalized READ leftUnnormalized NOTIFY valueChanged)
    Q_PROPERTY(float rightUnnormalized READ rightUnnormalized NOTIFY valueChanged)
public:
    enum Modify : int32_t
    {
        ModifyLevels = 1039,
        ModifyFlashing = 1040,
    };

    explicit MeterTranslator(const vyx::weakptr<Property>& property);
    // Exists only for Qt's type registration; calling it ends the program.
    MeterTranslator();

    static State createInitialState();
    // Whether a new decibel level differs noticeably (relative 1e-5) from the stored one.
    static bool levelChanged(float newDecibels, float storedDecibels);

    State modifyState(const State& current, const State& modification) override;
    void onStateChanged() override;

    void setValue(float level, unsigned int takeOverType, unsigned int changeType) override;
    float value() override;
    float unnormalized() override;
    void setFlashing(bool flashing) override;
    bool flashing() override;
    float defaultValue() override { return 0.0f; }
    void setValueToDefault() override;
    void storeState() override { }
    void restoreState() override { }
    void incValue(float, float, float, bool, bool, double) override { }
    void decValue(float, float, float, bool, bool, double) override { }
    const char* getType() const override;
    QString getText() override { return QString(); }
    void resetSoftTakeOver() override { }
    void loseLock() override { }
    int lastChangeType() override { return 0; }
    bool editable() override { return true; }
    void setEditable(bool) override { }
    void setShowSoft(bool) override { }
    void setSoftValue(float) override { }

    // Linear levels (any thread, typically the audio report): sends one modify when a level moved.
    void setValue(float level, float left, float right, unsigned int takeOverType, unsigned int changeType);
    float leftUnnormalized();
    float rightUnnormalized();

public slots:
    void toJson(QJsonObject& json, State state) override;
    void fromJson(QJsonObject json) override;

signals:
    void valueChanged();
};
