#pragma once

#include "StateMap/Translator.h"

// A parameter edited as a whole (type 21): normalised value, default, number of steps that
// quantises the value (0 = continuous) and a text. Every change is a complete new state.
class QhParamTranslator : public Translator
{
    Q_OBJECT
    Q_PROPERTY(float value READ value WRITE setValue NOTIFY valueChanged)
    Q_PROPERTY(float defaultValue READ defaultValue WRITE setDefaultValue NOTIFY defaultValueChanged)
    Q_PROPERTY(QString string READ string WRITE setString NOTIFY stringChanged)
    Q_PROPERTY(bool editable READ editable NOTIFY editableChanged)
    Q_PROPERTY(int steps READ steps WRITE setSteps NOTIFY stepsChanged)
public:
    static constexpr int kMinimumSize = 20;

    explicit QhParamTranslator(const vyx::weakptr<Property>& property);
    QhParamTranslator();

    static State createInitialState(float value);
    static State createInitialState(float value, float defaultValue, const char* text, int steps);
    // Whether `state` is a complete parameter record whose text lies inside it.
    static bool isValidState(const State& state);

    // A modify stands for a whole new parameter record; anything else is not applied.
    State modifyState(const State& current, const State& modification) override;
    bool merge(const State&, State&) override { return false; }
    QString string() override;
    void onStateChanged() override;

    virtual void setValue(float value);
    virtual float value();
    virtual float defaultValue();
    virtual void setDefaultValue(float value);
    virtual const char* getType() const { return "QhParam"; }
    virtual bool editable() { return true; }
    virtual void setEditable(bool) { }

    int steps();
    void setSteps(int steps);
    void setString(const QString& text);

public slots:
    void toJson(QJsonObject& json, State state) override;
    void fromJson(QJsonObject json) override;

signals:
    void valueChanged();
    void defaultValueChanged();
    void stringChanged();
    void editableChanged();
    void stepsChanged();

private:
    // The current record, or the empty state when it is not a valid one.
    State validState();
};
