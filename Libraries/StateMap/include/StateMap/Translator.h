#pragma once

#include "StateMap/State.h"
#include "StateMap/WeakHandle.h"

#include <vyx/refcounted.h>

#include <QJsonObject>
#include <QMetaType>
#include <QObject>
#include <QString>

#include <atomic>

class Property;
class StateMap;

// The typed view of one property's State. A translator holds no value of its own: it caches the
// property's current State under a one-byte spin lock, every read decodes a copy taken under that
// lock, and every change is a new State handed to the property tree as a replace or a modify.
// Created only by the TranslatorFactory, on the map's idle thread.
class Translator : public QObject, public vyx::refcounted
{
    Q_OBJECT
public:
    explicit Translator(const vyx::weakptr<Property>& property);
    // Exists only for Qt's type registration; calling it ends the program.
    Translator();
    ~Translator() override;

    // The next value of the property from its current value and a modify (any thread; must touch
    // nothing but its inputs). The base leaves the value as it is.
    virtual State modifyState(const State& current, const State& modification);
    // Hand a whole new value or a modify to the property tree; nothing happens when the property
    // or its map is gone.
    virtual void sendStateReplace(const State& state);
    virtual void sendStateModify(const State& state);
    virtual bool merge(const State& incoming, State& pending);
    virtual QString string();
    virtual void resetNonValueRelated();
    // Run by the property after its observers have been told, when the map notifies translators.
    virtual void onStateChanged();
    // Run by the property when one of its filters refused a change.
    virtual void onStateRejected();
    virtual int stateType();

    // A copy of the cached state (sharing its bytes), taken under the lock. Any thread.
    State propertyState() const;
    // Replaces the cached state. Only the property calls it.
    void setState(const State& state);
    void setState(State&& state);
    bool checkState(const State& state, int type) const { return state.type() == type; }

    // The property this translator serves, or null once it is gone.
    vyx::refptr<Property> property() const;

public slots:
    virtual void toJson(QJsonObject& json, State state) = 0;
    virtual void fromJson(QJsonObject json) = 0;
    QString toString();
    QString valueOf();

signals:
    void stateChanged();
    void stateRejected();

protected:
    // Whether the property's map asks translators to emit their change signals.
    bool mapNotifiesTranslators() const;
    // Sends a modify made from `current`, the value this translator read: the map need not read
    // it again.
    void sendStateModify(const State& delta, const State& current);
    // Sends a one-byte modify of the given kind carrying a flag (1 or 0).
    void sendFlagModify(int32_t kind, bool flag);

private:
    void lock() const;
    void unlock() const;

    WeakHandle<Property> m_property;
    State m_state;
    mutable std::atomic<uint8_t> m_lock { 0 };
};

Q_DECLARE_METATYPE(State)

// The interface through which controls and control-surface mappings drive a value without knowing
// its type. Take-over type 0 is a software change, 1 a control that takes the value at once,
// 2 and above one number per hardware control subject to soft take-over; change types above 4
// leave the value alone.
class ExternalControllerTranslator : public virtual vyx::Irefcounted
{
public:
    ~ExternalControllerTranslator() override = default;

    virtual void setValue(float value, unsigned int takeOverType, unsigned int changeType) = 0;
    virtual float value() = 0;
    virtual float defaultValue() = 0;
    virtual void incValue(float diff, float limit, float lowLimit, bool roundRobin, bool unNormalized, double timestamp)
        = 0;
    virtual void decValue(
        float diff, float limit, float highLimit, bool roundRobin, bool unNormalized, double timestamp)
        = 0;
    virtual void setValueToDefault() = 0;
    virtual void storeState() = 0;
    virtual void restoreState() = 0;
    virtual void resetSoftTakeOver() = 0;
    virtual void loseLock() = 0;
    virtual const char* getType() const = 0;
    virtual QString getText() = 0;
    virtual int lastChangeType() = 0;
    virtual bool flashing() = 0;
    virtual void setFlashing(bool flashing) = 0;
    virtual bool editable() = 0;
    virtual void setEditable(bool editable) = 0;
    virtual void setShowSoft(bool showSoft) = 0;
    virtual void setSoftValue(float value) = 0;
    virtual float unnormalized() = 0;
    virtual void setLearnedExpression(const QString&) { }
    virtual QString learnedExpression() { return QString(); }
    virtual double timestamp() { return 0.0; }
};

// The same role for time values.
class ExternalTimeControllerTranslator : public virtual vyx::Irefcounted
{
public:
    ~ExternalTimeControllerTranslator() override = default;

    virtual void getTime(int* hours, int* minutes, int* seconds, int* milliseconds) = 0;
    virtual void setTime(int hours, int minutes, int seconds, int milliseconds) = 0;
    virtual bool flashing() = 0;
    virtual void setFlashing(bool flashing) = 0;
};
