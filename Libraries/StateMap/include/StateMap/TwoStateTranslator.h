#pragma once

#include "StateMap/Translator.h"

#include <QStringList>

// An on/off value (type 1; 2 and 3 for the action forms): the 160-byte record with the
// controller head, value, default, stored value, the inc/dec-toggles flag, an off and an on
// label of at most 31 bytes, the learned controller expression (64 bytes) and the number of
// off-to-on switches. Every change except store and restore travels as a small modify.
class TwoStateTranslator : public Translator, public ExternalControllerTranslator
{
    Q_OBJECT
    Q_PROPERTY(QString string READ string NOTIFY valueChanged)
    Q_PROPERTY(QString translatedString READ getTranslatedString NOTIFY valueChanged)
    Q_PROPERTY(float value READ value WRITE setValueFromQml NOTIFY valueChanged)
    Q_PROPERTY(bool state READ state WRITE toggle NOTIFY toggled)
    Q_PROPERTY(bool flashing READ flashing WRITE setFlashing NOTIFY flashChanged)
    Q_PROPERTY(bool editable READ editable WRITE setEditable NOTIFY editableChanged)
    Q_PROPERTY(int stateTrueCount READ stateTrueCount NOTIFY valueChanged)
    Q_PROPERTY(int index READ index WRITE setIndex NOTIFY valueChanged)
    Q_PROPERTY(int numEntries READ numEntries NOTIFY stringChanged)
    Q_PROPERTY(QStringList entries READ getQStringList NOTIFY stringChanged)
    Q_PROPERTY(QStringList translatedEntries READ getTranslatedQStringList NOTIFY stringChanged)
    Q_PROPERTY(QString learnedExpression READ learnedExpression NOTIFY valueChanged)
    Q_PROPERTY(QString valueType READ getValueType NOTIFY valueChanged)
public:
    // Modify codes of the record.
    enum Modify : int32_t
    {
        ModifyValue = 1023,
        ModifyShowSoft = 1024,
        ModifyFlashing = 1025,
        ModifyResetNonValueRelated = 1026,
        ModifyEditable = 1027,
        ModifyLearnedExpression = 1028,
        ModifyLabel = 1029,
    };
    static constexpr int kRecordSize = 160;
    static constexpr int kLabelSize = 32;
    static constexpr int kExpressionSize = 64;

    explicit TwoStateTranslator(const vyx::weakptr<Property>& property);
    TwoStateTranslator();

    // Labels longer than 31 bytes are cut; the learned expression starts as "Unassigned".
    static State createInitialState(
        bool value, bool defaultValue, const char* offText, const char* onText, bool toggles);
    // Clears the transient part of a serialized copy (`bytes`, the size of `state`).
    static void cleanSerializedState(State* state, char* bytes);
    static bool getStateFromState(const State& state);

    State modifyState(const State& current, const State& modification) override;
    bool merge(const State& incoming, State& pending) override;
    QString string() override;
    Q_INVOKABLE void resetNonValueRelated() override;
    void onStateChanged() override;

    // Controller interface. Only the low 8 bits of the take-over type are kept.
    Q_INVOKABLE void setValue(float value, unsigned int takeOverType = 0, unsigned int changeType = 0) override;
    float value() override;
    float defaultValue() override;
    Q_INVOKABLE void setValueToDefault() override;
    void storeState() override;
    void restoreState() override;
    void resetSoftTakeOver() override { }
    void loseLock() override { }
    const char* getType() const override;
    QString getText() override { return string(); }
    int lastChangeType() override;
    bool flashing() override;
    void setFlashing(bool flashing) override;
    bool editable() override;
    void setEditable(bool editable) override;
    virtual int stateTrueCount();
    float unnormalized() override;
    virtual void toggle(bool on);
    virtual bool state();
    void setShowSoft(bool showSoft) override;
    void setSoftValue(float) override { }
    void setLearnedExpression(const QString& expression) override;
    QString learnedExpression() override;

    QStringList getQStringList();
    QString getTranslatedString();
    QStringList getTranslatedQStringList();
    int index() { return state() ? 1 : 0; }
    void setIndex(int index) { toggle(index != 0); }
    int numEntries() const { return 2; }

public slots:
    void incValue(float diff, float limit, float lowLimit = 0.0f, bool roundRobin = false, bool unNormalized = false,
        double timestamp = 0.0) override;
    void decValue(float diff, float limit, float highLimit = 0.0f, bool roundRobin = false, bool unNormalized = false,
        double timestamp = 0.0) override;
    void setStringForState(QString string, bool state);
    QString stringForState(bool state);
    void toJson(QJsonObject& json, State state) override;
    void fromJson(QJsonObject json) override;
    QString getValueType() const { return QString::fromLatin1(getType()); }

signals:
    void valueChanged();
    void toggled();
    void flashChanged();
    void stringChanged();
    void editableChanged();

private:
    void setValueFromQml(float value) { setValue(value, 0, 0); }
    void sendValue(int32_t changeType, uint8_t takeOverType, bool on);
};

// A control that is on exactly while it is held (type 2).
class ActionHoldTranslator : public TwoStateTranslator
{
    Q_OBJECT
public:
    explicit ActionHoldTranslator(const vyx::weakptr<Property>& property);
    ActionHoldTranslator();

    static State createInitialState(
        bool value, bool defaultValue, const char* offText, const char* onText, bool toggles);
    const char* getType() const override { return "HoldAction"; }
};

// A momentary command (type 3): only the switch to on matters.
class ActionTriggerTranslator : public TwoStateTranslator
{
    Q_OBJECT
public:
    explicit ActionTriggerTranslator(const vyx::weakptr<Property>& property);
    ActionTriggerTranslator();

    static State createInitialState(bool value, bool defaultValue, const char* offText, const char* onText);
    static State createInitialState();
    // The value byte of a type-3 record of 160 bytes, else -1.
    static int stateFromState(const State& state);
    // The new value of a value modify (type 1023, 6 bytes), else -1.
    static int stateFromStateModify(const State& state);
    const char* getType() const override { return "Action"; }

public slots:
    // On, then off again: two value modifies, so observers see the press.
    void trigger();
};
