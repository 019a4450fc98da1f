#pragma once

#include "QuorinDazuza/DspChain.h"

#include <atomic>

// The chains of the mixer's graph. Each is a plain DSP chain; they are distinct types for the
// controls that fill them (the mixer-and-effects subsystem). CueChannel and MainChannel belong to
// that subsystem, which extends them; they are defined here as the mixer needs them.

class MixerChannel : public vyx::DspChain
{
public:
    ~MixerChannel() override;
    // Set by the channel's control; the mixer does not read it.
    bool lineIn() const { return m_lineIn.load(); }
    void setLineIn(bool lineIn) { m_lineIn.store(lineIn); }

private:
    std::atomic<bool> m_lineIn { false };
};

class CueChannel : public vyx::DspChain
{
public:
    ~CueChannel() override;
};

class MainChannel : public vyx::DspChain
{
public:
    ~MainChannel() override;
};

class OutputChannel : public vyx::DspChain
{
public:
    ~OutputChannel() override;
};

class SpeakerChannel : public vyx::DspChain
{
public:
    ~SpeakerChannel() override;
};

class PreviewChannel : public vyx::DspChain
{
public:
    ~PreviewChannel() override;
};

class HeadphoneChannel : public vyx::DspChain
{
public:
    ~HeadphoneChannel() override;
};
