#pragma once

#include <QFile>
#include <QString>
#include <sndfile.h>
#include <vector>

// A sound file as the tests look at it: its format and all its samples as float.
struct WavInhalt {
    int rate = 0;
    int kanaele = 0;
    int format = 0;
    std::vector<float> proben; // interleaved
};

// Everything in it; nothing when it does not open.
inline WavInhalt wavLesen(const QString& pfad)
{
    SF_INFO info {};
    SNDFILE* f = sf_open(QFile::encodeName(pfad).constData(), SFM_READ, &info);
    WavInhalt w;
    if (!f)
        return w;
    w.rate = info.samplerate;
    w.kanaele = info.channels;
    w.format = info.format;
    w.proben.resize(size_t(info.frames * info.channels));
    w.proben.resize(size_t(sf_readf_float(f, w.proben.data(), info.frames) * info.channels));
    sf_close(f);
    return w;
}
