/*
 * Decodes a WAV held in memory to float samples and plays them through one server connection
 * shared by all playbacks. A playback's play() asks the connection for a ready context, opens a
 * stream on it and leaves the rest to callbacks: the server's write requests are fed until the
 * samples run out, then a drain waits for the last one to be heard. The outcome goes back to the
 * main thread as a queued call. The event thread's callbacks and the main thread share one state
 * block per playback, guarded by the event loop's lock.
 */
#include "PulseWiedergabe.h"

#include "PulseSperre.h"
#include "platform/Log.h"

#include <QCoreApplication>
#include <QPointer>
#include <cstring>
#include <functional>
#include <pulse/pulseaudio.h>
#include <sndfile.h>

namespace {

// More than ten minutes of stereo at 48 kHz is no sound we were meant to play.
constexpr sf_count_t maxSamples = 64 * 1024 * 1024;

// A read cursor over bytes it only borrows: the array must outlive the libsndfile handle that
// reads through it.
struct Lesestelle {
    const QByteArray* daten;
    sf_count_t pos = 0;
};

// Lets libsndfile read from a Lesestelle passed as user data, as if it were a file.
SF_VIRTUAL_IO speicherIO()
{
    SF_VIRTUAL_IO io {};
    io.get_filelen = [](void* d) -> sf_count_t { return static_cast<Lesestelle*>(d)->daten->size(); };
    io.seek = [](sf_count_t offset, int woher, void* d) -> sf_count_t {
        auto* l = static_cast<Lesestelle*>(d);
        // Positions are clamped to the data. With 100 bytes, SEEK_END with -20 gives 80, and
        // SEEK_CUR with +50 from there stops at 100.
        const sf_count_t basis = woher == SEEK_CUR ? l->pos : woher == SEEK_END ? l->daten->size() : 0;
        l->pos = std::clamp<sf_count_t>(basis + offset, 0, l->daten->size());
        return l->pos;
    };
    io.read = [](void* ziel, sf_count_t anzahl, void* d) -> sf_count_t {
        auto* l = static_cast<Lesestelle*>(d);
        // A read near the end is shortened: at 80 of 100 bytes a request for 50 returns 20 and the
        // next returns 0, which libsndfile takes as the end of the file.
        const sf_count_t n = std::clamp<sf_count_t>(l->daten->size() - l->pos, 0, anzahl);
        std::memcpy(ziel, l->daten->constData() + l->pos, size_t(n));
        l->pos += n;
        return n;
    };
    io.write = [](const void*, sf_count_t, void*) -> sf_count_t { return 0; };
    io.tell = [](void* d) -> sf_count_t { return static_cast<Lesestelle*>(d)->pos; };
    return io;
}

} // namespace

// The connection to the server, with its own event thread. Everything here is touched
// with the event thread's lock held.
class PulseAusgang {
public:
    PulseAusgang()
        : m_loop(pa_threaded_mainloop_new())
    {
        // Only the event thread starts here; the connection is made when mitKontext first needs
        // one.
        pa_threaded_mainloop_start(m_loop);
    }
    ~PulseAusgang()
    {
        {
            // The lock has to be released before the loop is stopped: stopping waits for the event
            // thread, which could not finish while we hold it.
            const PulseSperre s = sperre();
            trennen();
        }
        pa_threaded_mainloop_stop(m_loop);
        pa_threaded_mainloop_free(m_loop);
    }

    // Holds the event thread still while our code touches the connection.
    PulseSperre sperre() const { return PulseSperre(m_loop); }

    // Runs `weiter` with the ready context as soon as there is one (nullptr: none can be
    // had). Called with the lock held; `weiter` runs with it held too.
    void mitKontext(std::function<void(pa_context*)> weiter)
    {
        // No context yet counts as a failed one, so the first call and a call after a lost
        // connection both take the path to verbinden.
        const pa_context_state_t zustand = m_ctx ? pa_context_get_state(m_ctx) : PA_CONTEXT_FAILED;
        if (zustand == PA_CONTEXT_READY) {
            weiter(m_ctx);
            return;
        }
        // Queued before connecting, because an immediate failure in verbinden already answers the
        // whole queue. While an attempt is under way, further callers just join it.
        m_wartend.push_back(std::move(weiter));
        if (!PA_CONTEXT_IS_GOOD(zustand))
            verbinden();
    }

private:
    void verbinden()
    {
        trennen();
        m_ctx = pa_context_new(pa_threaded_mainloop_get_api(m_loop), "Velodikt");
        pa_context_set_state_callback(
            m_ctx, [](pa_context*, void* a) { static_cast<PulseAusgang*>(a)->zustandGeaendert(); }, this);
        // No server is started if none is running. A refused connect is handled at once, since no
        // later state change can be relied on to answer those waiting.
        if (pa_context_connect(m_ctx, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
            zustandGeaendert();
    }

    void trennen()
    {
        if (!m_ctx)
            return;
        // The callback goes first, so that the state change caused by our own disconnect does not
        // reach zustandGeaendert and pass for a lost connection.
        pa_context_set_state_callback(m_ctx, nullptr, nullptr);
        pa_context_disconnect(m_ctx);
        pa_context_unref(m_ctx);
        m_ctx = nullptr;
    }

    // Ignores the steps on the way to a connection and answers the queue at the end of it, with
    // the context if ready, otherwise with nullptr. A connection lost later also lands here,
    // usually with nobody waiting.
    void zustandGeaendert()
    {
        const pa_context_state_t zustand = pa_context_get_state(m_ctx);
        if (zustand != PA_CONTEXT_READY && PA_CONTEXT_IS_GOOD(zustand))
            return;
        if (zustand != PA_CONTEXT_READY)
            qCWarning(lcAudio).noquote() << QStringLiteral("Keine Verbindung zum Audioserver: %1")
                                                .arg(QString::fromUtf8(pa_strerror(pa_context_errno(m_ctx))));
        pa_context* ctx = zustand == PA_CONTEXT_READY ? m_ctx : nullptr;
        // The queue is emptied before anyone is called, so a function that calls mitKontext again
        // adds to a fresh list and not to the one being walked.
        for (auto& weiter : std::exchange(m_wartend, {}))
            weiter(ctx);
    }

    pa_threaded_mainloop* m_loop;
    pa_context* m_ctx = nullptr;
    std::vector<std::function<void(pa_context*)>> m_wartend;
};

namespace {

// A playback for one use: it can be started once, and stop() ends it for good. It keeps a share of
// the connection, so that outlives every playback made from it.
class PulseAbspielung final : public Abspielung {
public:
    PulseAbspielung(std::shared_ptr<PulseAusgang> ausgang, PulseWiedergabe::Klang klang)
        : m_ausgang(std::move(ausgang))
        , m_z(std::make_shared<Zustand>())
    {
        m_z->klang = std::move(klang);
        m_z->ziel = this;
    }
    ~PulseAbspielung() override { stop(); }

    // True means only that the start was requested; a failure to connect or open the stream is
    // reported later through beendet(false). A second call and a sound without samples are
    // refused.
    bool play() override
    {
        if (m_gestartet || m_z->klang.samples.empty())
            return false;
        m_gestartet = true;
        const PulseSperre s = m_ausgang->sperre();
        // The function holds a share of the state, not of this object, so it may still be waiting
        // for the connection when the playback is destroyed.
        m_ausgang->mitKontext([z = m_z](pa_context* ctx) { oeffnen(z, ctx); });
        return true;
    }

    void stop() override
    {
        if (m_gestoppt)
            return;
        m_gestoppt = true;
        const PulseSperre s = m_ausgang->sperre();
        // With the lock held no callback is running. The flag makes an oeffnen still in the queue
        // do nothing; clearing the callbacks and cancelling the drain below matters because they
        // hold the state as a bare pointer.
        m_z->aus = true;
        if (m_z->leeren) {
            pa_operation_cancel(m_z->leeren);
            pa_operation_unref(m_z->leeren);
            m_z->leeren = nullptr;
        }
        if (m_z->strom) {
            pa_stream_set_state_callback(m_z->strom, nullptr, nullptr);
            pa_stream_set_write_callback(m_z->strom, nullptr, nullptr);
            pa_stream_disconnect(m_z->strom);
            pa_stream_unref(m_z->strom);
            m_z->strom = nullptr;
        }
    }

private:
    // What the event thread works with; it outlives this object while the thread may hold it.
    struct Zustand : std::enable_shared_from_this<Zustand> {
        PulseWiedergabe::Klang klang;
        size_t gesendet = 0; // samples written
        pa_stream* strom = nullptr;
        // Set once the drain has been requested, which also keeps schreiben from requesting a
        // second one; released in stop().
        pa_operation* leeren = nullptr;
        bool aus = false;
        bool gemeldet = false;
        QPointer<PulseAbspielung> ziel; // read on the main thread only
    };

    // Passes on the first outcome only, so a stream that fails after its end was reported changes
    // nothing. The call is queued even when made from the main thread, so beendet is not emitted
    // from inside play() or with the lock held.
    static void melden(Zustand* z, bool erfolgreich)
    {
        if (std::exchange(z->gemeldet, true))
            return;
        // The main thread learns it; a playback stopped or gone by then hears nothing.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [z = z->shared_from_this(), erfolgreich] {
                if (z->ziel && !z->ziel->m_gestoppt)
                    Q_EMIT z->ziel->beendet(erfolgreich);
            },
            Qt::QueuedConnection);
    }

    // Runs inside play() when the connection is already up, otherwise on the event thread once the
    // attempt has ended. The lock is held either way.
    static void oeffnen(const std::shared_ptr<Zustand>& z, pa_context* ctx)
    {
        if (z->aus)
            return;
        if (!ctx) {
            melden(z.get(), false);
            return;
        }
        pa_sample_spec spec {PA_SAMPLE_FLOAT32NE, std::uint32_t(z->klang.rate), std::uint8_t(z->klang.kanaele)};
        pa_channel_map karte;
        pa_channel_map_init_extend(&karte, spec.channels, PA_CHANNEL_MAP_DEFAULT);
        pa_proplist* eigenschaften = pa_proplist_new();
        pa_proplist_sets(eigenschaften, PA_PROP_MEDIA_ROLE, "a11y");
        z->strom = pa_stream_new_with_proplist(ctx, "Vorlesen", &spec, &karte, eigenschaften);
        pa_proplist_free(eigenschaften);
        if (!z->strom) {
            melden(z.get(), false);
            return;
        }
        pa_stream_set_state_callback(
            z->strom,
            [](pa_stream* s, void* d) {
                if (pa_stream_get_state(s) == PA_STREAM_FAILED)
                    melden(static_cast<Zustand*>(d), false);
            },
            z.get());
        pa_stream_set_write_callback(
            z->strom, [](pa_stream* s, size_t bytes, void* d) { schreiben(s, bytes, static_cast<Zustand*>(d)); },
            z.get());
        // A short buffer: a stop silences at once and the first sample is soon heard.
        pa_buffer_attr puffer;
        puffer.maxlength = std::uint32_t(-1);
        // 100 ms of sound: for stereo floats at 48 kHz that is 4800 frames of 8 bytes, or 38400
        // bytes. The fields set to -1 leave the choice to the server, and the latency flag below
        // makes this target cover the sink's share of the delay too.
        puffer.tlength = std::uint32_t(pa_usec_to_bytes(100 * PA_USEC_PER_MSEC, &spec));
        puffer.prebuf = std::uint32_t(-1);
        puffer.minreq = std::uint32_t(-1);
        puffer.fragsize = std::uint32_t(-1);
        if (pa_stream_connect_playback(z->strom, nullptr, &puffer, PA_STREAM_ADJUST_LATENCY, nullptr, nullptr) < 0)
            melden(z.get(), false);
    }

    static void schreiben(pa_stream* s, size_t bytes, Zustand* z)
    {
        const auto& samples = z->klang.samples;
        const size_t rest = (samples.size() - z->gesendet) * sizeof(float);
        // Never more than is left, and rounded down to whole floats, since gesendet counts samples
        // and not bytes: a request for 10 bytes would send 8.
        const size_t n = std::min(bytes, rest) / sizeof(float) * sizeof(float);
        if (n > 0) {
            // Without a free function the server library copies the data, so the samples need not
            // stay put for it.
            pa_stream_write(s, samples.data() + z->gesendet, n, nullptr, 0, PA_SEEK_RELATIVE);
            z->gesendet += n / sizeof(float);
        }
        if (z->gesendet < samples.size() || z->leeren)
            return;
        // All written: the drain reports when the last sample has been played.
        z->leeren = pa_stream_drain(
            s,
            [](pa_stream*, int erfolgreich, void* d) {
                auto* zustand = static_cast<Zustand*>(d);
                if (!zustand->aus)
                    melden(zustand, erfolgreich != 0);
            },
            z);
    }

    std::shared_ptr<PulseAusgang> m_ausgang;
    std::shared_ptr<Zustand> m_z;
    bool m_gestartet = false;
    bool m_gestoppt = false;
};

} // namespace

PulseWiedergabe::PulseWiedergabe()
    : m_ausgang(std::make_shared<PulseAusgang>())
{ }

PulseWiedergabe::~PulseWiedergabe() = default;

// Returns nullptr if the data cannot be decoded. A readable file without frames still gives a
// playback, but its play() returns false.
std::unique_ptr<Abspielung> PulseWiedergabe::abspielung(const QByteArray& wav)
{
    auto klang = dekodieren(wav);
    if (!klang)
        return nullptr;
    return std::make_unique<PulseAbspielung>(m_ausgang, std::move(*klang));
}

std::optional<PulseWiedergabe::Klang> PulseWiedergabe::dekodieren(const QByteArray& wav)
{
    Lesestelle stelle {&wav};
    SF_VIRTUAL_IO io = speicherIO();
    SF_INFO info {};
    SNDFILE* datei = sf_open_virtual(&io, SFM_READ, &info, &stelle);
    if (!datei)
        return std::nullopt;
    std::optional<Klang> klang;
    // The limits are PulseAudio's own for a stream plus maxSamples, which counts all channels
    // together: stereo may have 33554432 frames. Dividing the limit instead of multiplying the
    // frames avoids an overflow on a huge frame count in the header.
    if (info.channels >= 1 && info.channels <= int(PA_CHANNELS_MAX) && info.samplerate >= 1
        && std::uint32_t(info.samplerate) <= PA_RATE_MAX && info.frames >= 0
        && info.frames <= maxSamples / info.channels) {
        Klang k;
        k.rate = info.samplerate;
        k.kanaele = info.channels;
        k.samples.resize(size_t(info.frames * info.channels));
        const sf_count_t gelesen = sf_readf_float(datei, k.samples.data(), info.frames);
        // The header may promise more than the data holds. If it names 1000 stereo frames and 600
        // can be read, 1200 samples remain; a negative result leaves none.
        k.samples.resize(size_t(std::max<sf_count_t>(gelesen, 0) * info.channels));
        klang = std::move(k);
    }
    sf_close(datei);
    return klang;
}
