#pragma once

#include "StateMap/NormalizedFloatTranslator.h"

// A continuous value (type 11, 96 bytes) whose curve has two linear segments meeting at the
// middle value (byte 88), which sits at position 0.5: pitch-like and centre-detent controls.
// Relative changes always work on positions, whatever the curve number says.
class BiLinearTranslator : public NormalizedFloatTranslator
{
    Q_OBJECT
public:
    explicit BiLinearTranslator(const vyx::weakptr<Property>& property);
    // Exists only for Qt's type registration; calling it ends the program.
    BiLinearTranslator();

    // Curve 0 with the middle value; a state that does not come out 96 bytes long ends the program.
    static State createInitialState(
        float value, float defaultValue, float minimum, float middle, float maximum, float grid, const char* format);
    static void cleanSerializedState(State* state, char* payload);
    // The two-segment curve; no grid.
    static float normalizeBiLinear(float value, float minimum, float middle, float maximum);
    static float unnormalizeBiLinear(float position, float minimum, float middle, float maximum);

    float unnormalize(const State& state, float position) override;
    float normalize(const State& state, float value) override;
    bool stateTypeAccepted(const State& state) const override;

public slots:
    void incValue(float diff, float limit, float lowLimit, bool roundRobin, bool unNormalized = false,
        double timestamp = 0.0) override;
    void decValue(float diff, float limit, float highLimit, bool roundRobin, bool unNormalized = false,
        double timestamp = 0.0) override;

protected:
    int payloadSize() const override;
};
