#pragma once

#include "StateMap/StringListTranslator.h"

#include <map>
#include <string>

// An ordered map of key and value strings (type 25) kept in the string-list layout: key i and
// value i are strings 2i and 2i + 1, the current index is an entry index, and the 8-byte extra
// area starts with the maximum number of entries (-1 for none). The editing modifies work on the
// packed layout that the writers produce; a state laid out otherwise is left as it is.
class StringMapTranslator : public StringListTranslator
{
    Q_OBJECT
public:
    enum Modify : int32_t
    {
        ModifyAddEntry = 1049,
        ModifyKey = 1050,
        ModifyValue = 1051,
        ModifyRemoveEntry = 1052,
    };

    explicit StringMapTranslator(const vyx::weakptr<Property>& property);
    StringMapTranslator();

    static State createInitialState(int maxEntries);
    static State createInitialState(const std::map<std::string, std::string>& entries);
    // The editing steps on a whole state; each answers the state unchanged when it cannot apply.
    static State addEntry(const State& state);
    static State setStringAtIndex(const State& state, const QByteArray& bytes, int position);
    static State removeEntry(const State& state, int entry);
    // Length of string `position` of a packed list (next offset - own offset - 1), -1 if none.
    static int stringLengthAtIndex(const State& state, int position);

    State modifyState(const State& current, const State& modification) override;
    QString string() override;
    bool stateTypeAccepted(int type) override;
    int numStrings() override;
    int numStrings(const State& state) override;

    int numEntries() { return numStrings(); }
    int maxEntries();
    Q_INVOKABLE void addEntry();
    Q_INVOKABLE QString key(unsigned int index);
    Q_INVOKABLE QString valueString(unsigned int index);
    Q_INVOKABLE void setKey(unsigned int index, const QString& label);
    Q_INVOKABLE void setValueString(unsigned int index, const QString& value);
    Q_INVOKABLE void removeEntry(unsigned int index);
    QString currentKey();
    QString currentValue();
    State setStringAtIndex(const QByteArray& bytes, int position);

public slots:
    void toJson(QJsonObject& json, State state) override;
    void fromJson(QJsonObject json) override;

protected:
    int stringsPerEntry() const override { return 2; }
    State buildReplacement(
        const State& current, const QStringList& strings, int index, int defaultIndex, int removedEntry) override;

private:
    State acceptedMap();
    void sendText(int32_t code, unsigned int index, const QString& text);
};
