#pragma once

#include "StateMap/StringListTranslator.h"

#include <QList>

// A string list (type 5) in which any subset of the entries can be selected besides the current
// one. Its extra area holds the selection-can-be-empty flag (byte 48), the offset of the
// selection bits (always 56) and one bit per entry.
class SelectableStringListTranslator : public StringListTranslator
{
    Q_OBJECT
    Q_PROPERTY(QList<int> selection READ selection WRITE setSelection NOTIFY selectionChanged)
    Q_PROPERTY(QStringList selectedEntries READ selectedEntries NOTIFY selectionChanged)
    Q_PROPERTY(bool selectionCanBeEmpty READ selectionCanBeEmpty WRITE setSelectionCanBeEmpty NOTIFY
            selectionCanBeEmptyChanged)
public:
    enum Modify : int32_t
    {
        ModifySelection = 1053,
        ModifySelectionCanBeEmpty = 1054,
    };

    explicit SelectableStringListTranslator(const vyx::weakptr<Property>& property);
    SelectableStringListTranslator();

    // With the flag false, a non-empty list and no selection, entry 0 is selected. Indices
    // outside the list are ignored.
    static State createInitialState(
        int index, int defaultIndex, const QList<int>& selection, const QStringList& entries, bool canBeEmpty);
    // The selected indices in ascending order; empty for a state of another type.
    static QList<int> selectionFromState(const State& state);
    static int currentIndexFromState(const State& state);
    static void cleanSerializedState(State* state, char* bytes);

    State modifyState(const State& current, const State& modification) override;
    void onStateChanged() override;
    bool stateTypeAccepted(int type) override;

    QList<int> selection();
    void setSelection(const QList<int>& selection);
    QStringList selectedEntries();
    bool selectionCanBeEmpty();
    void setSelectionCanBeEmpty(bool canBeEmpty);

public slots:
    void toJson(QJsonObject& json, State state) override;
    void fromJson(QJsonObject json) override;

signals:
    void selectionChanged();
    void selectionCanBeEmptyChanged();

protected:
    State buildReplacement(
        const State& current, const QStringList& strings, int index, int defaultIndex, int removedEntry) override;

private:
    void sendSelection(const State& current, const QList<int>& selection);
};
