#pragma once

#include "StateMap/Translator.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <limits>

// A whole number with a range and a default (type 10): counts, indices, modes, loop lengths.
// Payload (48 bytes): the controller head, 24 value, 28 default, 32 stored value, 36 minimum,
// 40 maximum (all signed 32-bit). Changes are the modifies 1016 and 1018 to 1022.
namespace IntUtils {
struct IntegerData
{
    int32_t value = 0;
    int32_t defaultValue = 0;
    int32_t storedValue = 0;
    int32_t minimum = 0;
    int32_t maximum = 0;
};
float normalize(const IntegerData* data, int value);
// minimum + (maximum - minimum) * position in single precision, rounded half away from zero.
int unnormalize(int minimum, int maximum, float position);
} // namespace IntUtils

class IntegerTranslator : public Translator, public ExternalControllerTranslator
{
    Q_OBJECT
    Q_PROPERTY(int unnormalized READ getUnnormalized WRITE setUnnormalized NOTIFY valueChanged)
    Q_PROPERTY(float value READ value WRITE setValue NOTIFY valueChanged)
    Q_PROPERTY(int defaultValue READ defaultValueTruncated NOTIFY defaultValueChanged)
    Q_PROPERTY(int minimum READ minimum WRITE setMinimum NOTIFY minimumChanged)
    Q_PROPERTY(int maximum READ maximum WRITE setMaximum NOTIFY maximumChanged)
    Q_PROPERTY(QString string READ string WRITE setString NOTIFY stringChanged)
    Q_PROPERTY(bool flashing READ flashing NOTIFY flashingChanged)
    Q_PROPERTY(bool editable READ editable NOTIFY editableChanged)
    Q_PROPERTY(QString valueType READ getValueType NOTIFY valueChanged)
public:
    enum Modify : int32_t
    {
        ModifyValue = 1016,
        ModifyRange = 1018,
        ModifyStore = 1019,
        ModifyRestore = 1020,
        ModifyFlashing = 1021,
        ModifyEditable = 1022,
    };

    explicit IntegerTranslator(const vyx::weakptr<Property>& property);
    // Exists only for Qt's type registration; calling it ends the program.
    IntegerTranslator();

    // The value is limited to the range; the default is kept as given.
    static State createInitialState(int value, int minimum, int maximum);

    State modifyState(const State& current, const State& modification) override;
    QString string() override;
    void onStateChanged() override;

    float value() override;
    float getValue() { return value(); }
    void storeState() override;
    void restoreState() override;
    void resetSoftTakeOver() override { }
    void loseLock() override { }
    QString getText() override;
    int lastChangeType() override;
    bool flashing() override;
    void setFlashing(bool flashing) override;
    bool editable() override;
    void setEditable(bool editable) override;
    void setShowSoft(bool) override { }
    void setSoftValue(float) override { }
    float unnormalized() override;
    const char* getType() const override;

    int getUnnormalized();
    int getValueFromState(const State& state);
    void setUnnormalized(int value);
    int minimum();
    int maximum();
    void setMinimum(int minimum);
    void setMaximum(int maximum);
    void inc(int n);
    void dec(int n);
    void setString(const QString& text);
    int defaultValueTruncated() { return static_cast<int>(defaultValue()); }

    // The clock that paces the out-of-range warning of `setValue` (steady clock when empty).
    // For tests; set it before the translator is used.
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    void setWarningClock(Clock clock) { m_warningClock = std::move(clock); }

public slots:
    void setValue(float position, unsigned int takeOverType = 0, unsigned int changeType = 0) override;
    void incValue(float diff, float rangeMax, float rangeMin, bool roundRobin = true, bool unNormalized = false,
        double timestamp = 0.0) override;
    void decValue(float diff, float rangeMin, float rangeMax, bool roundRobin = true, bool unNormalized = false,
        double timestamp = 0.0) override;
    QString getValueType();
    void setRange(int minimumValue, int maximumValue);
    void setValueToDefault() override;
    void toJson(QJsonObject& json, State state) override;
    void fromJson(QJsonObject json) override;
    float defaultValue() override;

signals:
    void valueChanged();
    void defaultValueChanged();
    void minimumChanged();
    void maximumChanged();
    void flashingChanged();
    void editableChanged();
    void stringChanged();

private:
    // The current state when it is an integer state holding the whole layout; the empty state
    // (after the wrong-type message for another type) otherwise.
    State checkedState();
    void sendValue(int32_t value, int32_t changeType, int32_t takeOverType);
    void sendRange(int minimum, int maximum);
    // One step of incValue (up) or decValue, the step being diff of the given range.
    void stepValue(float diff, float rangeMin, float rangeMax, bool roundRobin, bool up);
    // True at most once a second: a mapping that keeps sending a position just outside 0..1
    // must not flood the log. Lock-free, any thread.
    bool rangeWarningDue();

    Clock m_warningClock;
    std::atomic<int64_t> m_lastRangeWarning { std::numeric_limits<int64_t>::min() };
};
