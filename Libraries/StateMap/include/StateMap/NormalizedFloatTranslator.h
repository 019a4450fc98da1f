#pragma once

#include "StateMap/Translator.h"

#include <QByteArray>

// A continuous value (type 0): faders, knobs, EQs, effect parameters. The payload keeps the
// position 0..1; a curve maps it to the real value between minimum and maximum (optionally on a
// grid) and a printf format turns that into text. Hardware controls go through soft take-over:
// a control far from the value only moves the soft value until it reaches or crosses the value.
// Every change is a modify (1001..1015) applied by `modifyState`, so it works the same locally,
// queued to another thread or mirrored from a peer.
//
// Payload (88 bytes, little-endian): 0 last change type, 4 last take-over type, 8 flashing,
// 9 editable, 10 locked, 11 show soft, 12 reserved, 16 timestamp (double), 24 value,
// 28 default, 32 soft value, 36 stored value, 40 minimum, 44 maximum, 48 grid (floats),
// 52 curve number, 56 format (32 bytes, NUL-terminated), 88 extension.
class NormalizedFloatTranslator : public Translator, public ExternalControllerTranslator
{
    Q_OBJECT
    Q_PROPERTY(float value READ value WRITE setValue NOTIFY valueChanged)
    Q_PROPERTY(float unnormalized READ unnormalized WRITE setUnnormalized NOTIFY valueChanged)
    Q_PROPERTY(float defaultValue READ defaultValue WRITE setDefaultValue NOTIFY defaultValueChanged)
    Q_PROPERTY(bool flashing READ flashing NOTIFY flashChanged)
    Q_PROPERTY(float softValue READ softValue WRITE setSoftValue NOTIFY softValueChanged)
    Q_PROPERTY(QString string READ string WRITE setString NOTIFY stringChanged)
    Q_PROPERTY(bool editable READ editable NOTIFY editableChanged)
    Q_PROPERTY(float minimum READ minimum WRITE setMinimum NOTIFY minimumChanged)
    Q_PROPERTY(float maximum READ maximum WRITE setMaximum NOTIFY maximumChanged)
    Q_PROPERTY(bool showSoft READ showSoft NOTIFY showSoftChanged)
    Q_PROPERTY(float zeroValue READ zeroValue NOTIFY minimumChanged)
    Q_PROPERTY(QString format READ format WRITE setFormat NOTIFY formatChanged)
    Q_PROPERTY(float grid READ grid NOTIFY gridChanged)
public:
    // Modify kinds of the continuous value.
    enum Modify : int32_t
    {
        ModifyValue = 1001,
        ModifyDefault = 1002,
        ModifyStore = 1003,
        ModifyRestore = 1004,
        ModifyFlashing = 1005,
        ModifyEditable = 1006,
        ModifyShowSoft = 1007,
        ModifyRange = 1008,
        ModifyDelta = 1009,
        ModifyResetSoftTakeOver = 1010,
        ModifyLoseLock = 1011,
        ModifyResetNonValueRelated = 1012,
        ModifyFormat = 1013,
        ModifySoftValue = 1014,
        ModifyGrid = 1015,
    };
    // Bit of the take-over word that makes a hardware control take the value at once.
    static constexpr uint32_t kForceTakeOver = 0x10000000u;

    static const float kAllenHeathDecibelPartThresholdDbfs;
    static const float kAllenHeathDecibelPartThresholdValue;
    static const float kAllenHeathDecibelSlope;
    static const float kAllenHeathDecibelPartThresholdLin;
    static const float kAllenHeathLinearSlope;

    explicit NormalizedFloatTranslator(const vyx::weakptr<Property>& property);
    // Exists only for Qt's type registration; calling it ends the program.
    NormalizedFloatTranslator();

    // A type-0 state of 88 + extraSize bytes; `extraOut` receives the payload address so a caller
    // can fill the extension. A format of 32 bytes or more is refused with a warning.
    static State createInitialState(float value, float defaultValue, float minimum, float maximum, float grid,
        const char* format, int algorithm, int extraSize = 0, char** extraOut = nullptr);
    static void cleanSerializedState(State* state, char* payload);
    // Real value to position for curve `algorithm`; always within 0..1.
    static float normalize(float value, float minimum, float maximum, int algorithm);
    // Position to real value for curve `algorithm`, then snapped to `grid` when it is above 0.
    static float unnormalizeCurve(float position, float minimum, float maximum, float grid, int algorithm);
    // Whether `format` is printf text with at most one floating-point conversion (flags, width and
    // precision allowed) besides ordinary characters and "%%": formats come from payloads.
    static bool isSafeFormat(const QByteArray& format);
    // `format` applied to one double in the C locale; empty when the format is not safe.
    static QByteArray formatNumber(const QByteArray& format, double value);

    State modifyState(const State& current, const State& modification) override;
    bool merge(const State& incoming, State& pending) override;
    QString string() override;
    void resetNonValueRelated() override;
    void onStateChanged() override;

    float value() override;
    float defaultValue() override;
    virtual void setDefaultValue(float value);
    virtual float softValue();
    virtual bool showSoft();
    void resetSoftTakeOver() override;
    void loseLock() override;
    void storeState() override;
    void restoreState() override;
    const char* getType() const override;
    QString getText() override;
    int lastChangeType() override;
    Q_INVOKABLE virtual int lastTakeOverType();
    bool flashing() override;
    void setFlashing(bool flashing) override;
    bool editable() override;
    void setEditable(bool editable) override;
    float unnormalized() override;
    virtual void setUnnormalized(float value);
    virtual void setUnnormalized(float value, int changeType);
    virtual void setMinimum(float minimum);
    virtual void setMaximum(float maximum);
    virtual void setRange(float minimum, float maximum);
    virtual float minimum();
    virtual float maximum();
    virtual QString format();
    virtual void setFormat(const QString& format);
    virtual float grid();
    virtual void setGrid(float grid);
    void setShowSoft(bool showSoft) override;
    virtual float unnormalize(const State& state, float position);
    double timestamp() override;
    virtual float normalize(const State& state, float value);
    virtual bool stateTypeAccepted(const State& state) const;

    // Sends the value (limited to 0..1, snapped to the grid of `state`) with the given types.
    void setValue(State& state, float value, unsigned int takeOverType, unsigned int changeType);
    // Snaps the value to `grid`, sends it, then sends the grid.
    void setValueAndGrid(float value, float grid, unsigned int takeOverType, unsigned int changeType);
    void setString(const QString& text);
    float zeroValue();
    int normalizeAlgo();

public slots:
    void setValueToDefault() override;
    void toJson(QJsonObject& json, State state) override;
    void fromJson(QJsonObject json) override;
    void setValue(float value, unsigned int takeOverType = 0, unsigned int changeType = 0) override;
    void incValue(float diff, float limit, float lowLimit, bool roundRobin, bool unNormalized = false,
        double timestamp = 0.0) override;
    void decValue(float diff, float limit, float highLimit, bool roundRobin, bool unNormalized = false,
        double timestamp = 0.0) override;
    virtual void inc(float delta);
    virtual void dec(float delta);
    void setSoftValue(float value) override;

signals:
    void valueChanged();
    void defaultValueChanged();
    void stringChanged();
    void softValueChanged();
    void flashChanged();
    void editableChanged();
    void showSoftChanged();
    void minimumChanged();
    void maximumChanged();
    void formatChanged();
    void gridChanged();

protected:
    // The current state when this translator accepts it and it holds the whole layout, else the
    // empty state. Every reader goes through it.
    State acceptedState();
    // The layout size of the accepted type.
    virtual int payloadSize() const;
    static State valueModify(float value, int32_t changeType, uint32_t takeOverType, double timestamp);
    void sendValue(float value, int32_t changeType, uint32_t takeOverType, double timestamp);
};

// Value limited to the range, then its place in it; 0 when the bounds are equal.
float normalizeLinear(float minimum, float maximum, float value);
