#include "QuorinDazuza/MixerChannels.h"
#include "QuorinDazuza/MicrophoneSender.h"

MixerChannel::~MixerChannel() = default;
CueChannel::~CueChannel() = default;
MainChannel::~MainChannel() = default;
OutputChannel::~OutputChannel() = default;
SpeakerChannel::~SpeakerChannel() = default;
PreviewChannel::~PreviewChannel() = default;
HeadphoneChannel::~HeadphoneChannel() = default;

MicrophoneSender::MicrophoneSender() = default;
MicrophoneSender::~MicrophoneSender() = default;

void MicrophoneSender::audio(
    unsigned int inputChannels, float** inputs, unsigned int, float**, unsigned int, long&, long)
{
    if (inputChannels == 2) {
        m_pair.store(inputs);
    }
}
