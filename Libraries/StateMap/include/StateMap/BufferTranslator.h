#pragma once

#include "StateMap/Translator.h"

// A typed buffer (type 20): a 32-bit sub-type chosen by its creator, then the buffer bytes. It
// has no JSON form and must not be registered persistent.
class BufferTranslator : public Translator
{
    Q_OBJECT
    Q_PROPERTY(int subType READ subType NOTIFY subTypeChanged)
public:
    explicit BufferTranslator(const vyx::weakptr<Property>& property);
    // Exists only for Qt's type registration; calling it ends the program.
    BufferTranslator();

    static State createInitialState(int subType, const char* data, int length);
    // The first byte after the sub-type and the number of bytes there (0 and null for a state
    // too short to hold a sub-type).
    static const char* bufferFromState(const State& state, int& length);

    void onStateChanged() override;
    int subType();
    virtual const char* getType() const;

public slots:
    void toJson(QJsonObject& json, State state) override;
    void fromJson(QJsonObject json) override;

signals:
    void subTypeChanged();
};
