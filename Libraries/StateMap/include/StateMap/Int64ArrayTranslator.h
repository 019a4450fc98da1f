#pragma once

#include "StateMap/Translator.h"

#include <QVector>

#include <cstdint>

// An array of signed 64-bit integers (type 17), eight bytes each; a trailing remainder of fewer
// than eight bytes is ignored. Stored in state files as a JSON array under "data".
class Int64ArrayTranslator : public Translator
{
    Q_OBJECT
    Q_PROPERTY(QVector<qint64> array READ getArray WRITE setArray NOTIFY arrayChanged)
public:
    explicit Int64ArrayTranslator(const vyx::weakptr<Property>& property);
    // Exists only for Qt's type registration; calling it ends the program.
    Int64ArrayTranslator();

    static State createInitialState();

    void onStateChanged() override;

    QVector<qint64> getArray();
    QVector<qint64> getArrayFromState(const State& state);
    void setArray(const QVector<qint64>& array);

public slots:
    void toJson(QJsonObject& json, State state) override;
    void fromJson(QJsonObject json) override;

signals:
    void arrayChanged();
};
