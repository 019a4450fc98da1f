#pragma once

#include "StateMap/Translator.h"

// A relative action (type 7, 32 bytes): each encoder turn is published as one signed amount with
// its time; the value is always the latest amount, never a running sum, and its sign is recorded
// as the change type (1 positive, 2 otherwise) so an observer sees every step.
// Payload: the controller head, 16 timestamp (double), 24 value (float).
class DeltaActionTranslator : public Translator, public ExternalControllerTranslator
{
    Q_OBJECT
    Q_PROPERTY(float value READ value WRITE setValue NOTIFY valueChanged)
    Q_PROPERTY(QString string READ string WRITE setString NOTIFY stringChanged)
    Q_PROPERTY(bool editable READ editable WRITE setEditable NOTIFY valueChanged)
public:
    enum Modify : int32_t
    {
        ModifyValue = 1030,
        ModifyIncrement = 1031,
        ModifyDecrement = 1032,
        ModifyFlashing = 1033,
        ModifyEditable = 1034,
        ModifyShowSoft = 1035,
        ModifyRestore = 1036,
        ModifyResetNonValueRelated = 1038,
    };

    explicit DeltaActionTranslator(const vyx::weakptr<Property>& property);
    // Exists only for Qt's type registration; calling it ends the program.
    DeltaActionTranslator();

    static State createInitialState();
    static void cleanSerializedState(State* state, char* payload);

    State modifyState(const State& current, const State& modification) override;
    QString string() override;
    void resetNonValueRelated() override;
    void onStateChanged() override;

    float value() override;
    float defaultValue() override { return 0.0f; }
    void resetSoftTakeOver() override { }
    void loseLock() override { }
    const char* getType() const override;
    QString getText() override;
    int lastChangeType() override;
    bool flashing() override;
    void setFlashing(bool flashing) override;
    bool editable() override;
    void setEditable(bool editable) override;
    float unnormalized() override;
    void setShowSoft(bool showSoft) override;
    void setSoftValue(float) override { }
    double timestamp() override;
    // The text is derived from the amount; a write is ignored.
    void setString(const QString&) { }

public slots:
    void toJson(QJsonObject& json, State state) override;
    void fromJson(QJsonObject json) override;
    void setValue(float value, unsigned int takeOverType = 0, unsigned int changeType = 0) override;
    void incValue(float diff, float limit, float lowLimit = 0.0f, bool roundRobin = true, bool unNormalized = false,
        double timestamp = 0.0) override;
    void decValue(float diff, float limit, float highLimit = 1.0f, bool roundRobin = true, bool unNormalized = false,
        double timestamp = 0.0) override;
    void setValueToDefault() override;
    void storeState() override { }
    void restoreState() override;

signals:
    void valueChanged();
    void stringChanged();
    void flashChanged();

private:
    void sendAmount(int32_t kind, float amount, float limit, double timestamp);
};
