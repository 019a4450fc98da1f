#pragma once

#include "StateMap/Translator.h"

#include <QByteArray>
#include <QStringList>

#include <vector>

// Readers of the string-list layout (types 4, 5 and 25): a 48-byte header (change type,
// take-over type, editable flag at 9, count at 24, default index at 28, current index at 32,
// stored index at 36, wrap flag at 40, offset of the offset table at 44), the extra area of a
// derived type, the offset table and the zero-terminated strings. A state may come from a peer,
// so every reader is bounded by the bytes really there: a count or an offset that does not fit
// reads as fewer or empty strings, never past the end.
namespace StringListTranslatorUtils {
// The number of strings whose table entries lie inside the payload (0 for a malformed header).
int count(const State& state);
int tableOffset(const State& state);
// The bytes of string `index` up to its terminator, or up to the payload's end when it has none;
// empty for an index or offset outside the payload.
QByteArray entry(const State& state, int index);
// The byte range of every string of a packed list (strings in list order, each ending in a zero
// byte right before the next one). False when the state is not laid out that way.
struct Span
{
    int offset;
    int length;
};
bool packedSpans(const State& state, std::vector<Span>* spans);
// A state of the type and with the header and extra area of `source`, holding `strings` packed in
// order; the count is set, every other header field is copied.
State rebuild(const State& source, const std::vector<QByteArray>& strings);
} // namespace StringListTranslatorUtils

// An ordered list of strings with a current, a default and a stored index (type 4). QML shows the
// entries, controllers step through them, writers select by index, text or normalised position.
class StringListTranslator : public Translator, public ExternalControllerTranslator
{
    Q_OBJECT
    Q_PROPERTY(float value READ value WRITE setValueFromQml NOTIFY valueChanged)
    Q_PROPERTY(bool editable READ editable WRITE setEditable NOTIFY editableChanged)
    Q_PROPERTY(int index READ currentIdx WRITE setCurrentIdx NOTIFY valueChanged)
    Q_PROPERTY(int defaultIndex READ defaultIndex NOTIFY valueChanged)
    Q_PROPERTY(int numEntries READ numStrings NOTIFY stringChanged)
    Q_PROPERTY(QStringList entries READ getQStringList WRITE setQStringList NOTIFY stringChanged)
    Q_PROPERTY(QStringList translatedEntries READ getTranslatedQStringList NOTIFY stringChanged)
    Q_PROPERTY(QString string READ string WRITE setString NOTIFY stringChanged)
    Q_PROPERTY(QString translatedString READ getTranslatedString NOTIFY stringChanged)
    Q_PROPERTY(int unnormalized READ currentIdx WRITE setCurrentIdx NOTIFY valueChanged)
    Q_PROPERTY(bool state READ state WRITE toggle NOTIFY toggled)
public:
    enum Modify : int32_t
    {
        ModifyIndex = 1046,
        ModifyStoredIndex = 1047,
        ModifyEditable = 1048,
    };

    explicit StringListTranslator(const vyx::weakptr<Property>& property);
    StringListTranslator();

    // Builders. `strings` holds zero-terminated strings back to back; every one becomes an entry.
    static State createInitialState(int index, int defaultIndex, const std::vector<char>& strings, int extraSize,
        bool wrap, char** buffer = nullptr);
    static State createInitialState(
        int index, int defaultIndex, const QStringList& strings, int extraSize, bool wrap, char** buffer = nullptr);
    static State createInitialStateCStr(int index, int defaultIndex, const std::vector<const char*>& strings,
        int extraSize, bool wrap, char** buffer = nullptr);
    // The string at the state's current index, or empty (wrong type, no data, index outside).
    static QString stringFromState(const State& state);
    static int currentIndexFromState(const State& state);
    static int string2int(const char* text, const State& state);
    static int value2int(float value, int count);
    static float value2float(int index, int count);
    static void cleanSerializedState(State* state, char* bytes);

    State modifyState(const State& current, const State& modification) override;
    QString string() override;
    void onStateChanged() override;

    virtual int numStrings();
    int currentIdx();
    int defaultIndex();
    float value() override;
    float defaultValue() override;
    void storeState() override;
    void restoreState() override;
    void resetSoftTakeOver() override { }
    void loseLock() override { }
    const char* getType() const override { return "DiscreteValue"; }
    QString getText() override { return string(); }
    virtual QString getStringList();
    virtual QStringList getQStringList();
    virtual QStringList getTranslatedQStringList();
    QString getTranslatedString();
    virtual void setQStringList(const QStringList& strings);
    int lastChangeType() override;
    bool flashing() override { return false; }
    void setFlashing(bool) override { }
    bool editable() override;
    void setEditable(bool editable) override;
    float unnormalized() override;
    void setShowSoft(bool) override { }
    void setSoftValue(float) override { }
    virtual void toggle(bool on);
    virtual bool state();
    Q_INVOKABLE void setValueToDefault() override;
    Q_INVOKABLE void incValue(float diff, float limit, float lowLimit, bool roundRobin, bool unNormalized = false,
        double timestamp = 0.0) override;
    Q_INVOKABLE void decValue(float diff, float limit, float highLimit, bool roundRobin, bool unNormalized = false,
        double timestamp = 0.0) override;
    Q_INVOKABLE void setValue(float value, unsigned int takeOverType = 0, unsigned int changeType = 0) override;
    virtual bool stateTypeAccepted(int type);
    virtual int numStrings(const State& state);

    int indexOf(const char* text);
    void setCurrentIdx(int index);
    void setString(const QString& text);
    void appendString(const QString& text);
    bool removeOneString(const QString& text);

public slots:
    void toJson(QJsonObject& json, State state) override;
    void fromJson(QJsonObject json) override;
    virtual void setQStringListWithIndex(const QStringList& strings, int index, int defaultIndex);

signals:
    void valueChanged();
    void stringChanged();
    void flashChanged();
    void toggled();
    void editableChanged();

protected:
    // The current state when it is of the class's own type, else the empty state (after the
    // wrong-type message when `report` is set).
    State acceptedState(bool report);
    // How many strings make one entry of the list (a map's entry is a key and a value).
    virtual int stringsPerEntry() const { return 1; }
    // The state that replaces the list by `strings`. A derived type keeps its type and its extra
    // data from `current`; `removedEntry` is the entry that was dropped from it (-1 for none).
    virtual State buildReplacement(
        const State& current, const QStringList& strings, int index, int defaultIndex, int removedEntry);
    void sendIndex(int index, uint32_t takeOverType, int32_t changeType);

private:
    void setValueFromQml(float value) { setValue(value, 0, 0); }
};
