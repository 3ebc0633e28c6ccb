#pragma once
// What the mixer uses of OpenAL Soft's extensions, for the browser's OpenAL (WebAudio), which has none
// of them but the float format: no filters (voices play unfiltered), no loopback device, one context
// current for the page's one thread.
#include <AL/al.h>
#include <AL/alc.h>

#define AL_FORMAT_MONO_FLOAT32 0x10010
#define ALC_HRTF_SOFT 0x1992
#define ALC_OUTPUT_LIMITER_SOFT 0x199A
#define ALC_FORMAT_CHANNELS_SOFT 0x1990
#define ALC_FORMAT_TYPE_SOFT 0x1991
#define ALC_STEREO_SOFT 0x1501
#define ALC_FLOAT_SOFT 0x1406
#define ALC_CONNECTED 0x313
#define AL_DIRECT_FILTER 0x20005
#define AL_FILTER_TYPE 0x8001
#define AL_FILTER_LOWPASS 0x0001
#define AL_LOWPASS_GAIN 0x0001
#define AL_LOWPASS_GAINHF 0x0002

namespace {

inline ALCboolean alcSetThreadContext(ALCcontext* context) { return alcMakeContextCurrent(context); }
inline ALCdevice* alcLoopbackOpenDeviceSOFT(const ALCchar*) { return nullptr; }
inline ALCboolean alcIsRenderFormatSupportedSOFT(ALCdevice*, ALCsizei, ALCenum, ALCenum) { return ALC_FALSE; }
inline void alcRenderSamplesSOFT(ALCdevice*, ALCvoid*, ALCsizei) {}
inline ALCboolean alcResetDeviceSOFT(ALCdevice*, const ALCint*) { return ALC_TRUE; }
inline void alGenFilters(ALsizei n, ALuint* filters) {
    for (ALsizei i = 0; i < n; ++i) filters[i] = 0;
}
inline void alDeleteFilters(ALsizei, const ALuint*) {}
inline void alFilteri(ALuint, ALenum, ALint) {}
inline void alFilterf(ALuint, ALenum, ALfloat) {}

}  // namespace
