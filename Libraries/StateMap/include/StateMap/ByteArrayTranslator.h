#pragma once

#include "StateMap/Translator.h"

#include <QByteArray>

// A raw byte array of any length (type 15). Stored in state files as Base64 under "state".
class ByteArrayTranslator : public Translator
{
    Q_OBJECT
    Q_PROPERTY(QByteArray bytearray READ bytearray WRITE setByteArray NOTIFY valueChanged)
    Q_PROPERTY(qulonglong size READ sizeForQml NOTIFY valueChanged)
public:
    explicit ByteArrayTranslator(const vyx::weakptr<Property>& property);
    // Exists only for Qt's type registration; calling it ends the program.
    ByteArrayTranslator();

    static State createInitialState();

    void onStateChanged() override;

    QByteArray bytearray();
    QByteArray getByteArray();
    qint64 getSize();
    void setByteArray(const QByteArray& bytes);

public slots:
    void toJson(QJsonObject& json, State state) override;
    void fromJson(QJsonObject json) override;

signals:
    void valueChanged();

private:
    qulonglong sizeForQml() { return static_cast<qulonglong>(getSize()); }
};
