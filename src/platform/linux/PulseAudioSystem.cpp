/*
 * Talks to the PulseAudio server to list and choose input devices and to record from the default
 * one, and opens the audio files and encoders that go with that. Recording streams and device
 * queries share one PulseVerbindung, whose event thread runs the server's callbacks. Other threads
 * take its lock before touching the context or a stream, and wait on the loop until a callback
 * signals them. In a recording stream, the receiver is set first, then verbinden() starts the
 * flow; fragments arrive in lesen(), which passes them on in buffers of the requested size.
 */
#include "PulseAudioSystem.h"

#include "OpusKodierer.h"
#include "PulseSperre.h"
#include "SndfileDatei.h"
#include "WavLeser.h"
#include "platform/Dateien.h"
#include "platform/Log.h"

#include <QDir>
#include <QFileInfo>
#include <QMetaObject>
#include <QStandardPaths>
#include <mutex>
#include <pulse/pulseaudio.h>
#include <unistd.h>
#include <vector>

namespace {

// What we know of one source.
struct Quelle {
    // Device queries identify a source by this index, while recording and setting the default go
    // by name.
    std::uint32_t index = PA_INVALID_INDEX;
    QByteArray name;
    pa_sample_spec spec {};
    pa_channel_map kanaele {};
    bool monitor = false;
    Transport transport = Transport::virtuell;
    bool aktiv = true;
};

Transport transport(const pa_proplist* p)
{
    // A property that isn't set comes back as null, which QByteArray turns into an empty value, so
    // the comparisons below need no null check.
    const auto wert = [p](const char* name) { return QByteArray(pa_proplist_gets(p, name)); };
    const QByteArray bus = wert(PA_PROP_DEVICE_BUS);
    if (bus == "bluetooth")
        return Transport::bluetooth;
    if (bus == "usb")
        return Transport::usb;
    if (bus == "pci")
        return wert(PA_PROP_DEVICE_FORM_FACTOR) == "internal" ? Transport::eingebaut : Transport::pci;
    // A source that names no bus counts as virtual; one with a bus not handled above, such as
    // "firewire", gets andererBus.
    return bus.isEmpty() ? Transport::virtuell : Transport::andererBus;
}

Quelle ausInfo(const pa_source_info* info)
{
    Quelle q;
    q.index = info->index;
    // The server's structure is only valid during the callback, so everything kept from it is
    // copied.
    q.name = info->name;
    q.spec = info->sample_spec;
    q.kanaele = info->channel_map;
    q.monitor = info->monitor_of_sink != PA_INVALID_INDEX
        || QByteArray(pa_proplist_gets(info->proplist, PA_PROP_DEVICE_CLASS)) == "monitor";
    q.transport = transport(info->proplist);
    // Only a port known to be unplugged makes a source inactive; a source without ports, or with
    // unknown availability, counts as active.
    q.aktiv = !info->active_port || info->active_port->available != PA_PORT_AVAILABLE_NO;
    return q;
}

} // namespace

// One connection to the server for the whole process, with its own event thread; made
// again when the server went away.
class PulseVerbindung {
public:
    static std::shared_ptr<PulseVerbindung> holen()
    {
        static std::mutex sperre;
        static std::shared_ptr<PulseVerbindung> verbindung;
        // Held while a new connection is being set up too, so threads asking at the same time wait
        // for that one instead of each making their own.
        std::lock_guard guard(sperre);
        // A replaced connection lives on until the last stream that shares it is gone. The new one
        // may have failed as well: it is returned all the same, and the next call tries again.
        if (!verbindung || !verbindung->bereit())
            verbindung = std::shared_ptr<PulseVerbindung>(new PulseVerbindung);
        return verbindung;
    }

    ~PulseVerbindung()
    {
        pa_threaded_mainloop_lock(m_loop);
        pa_context_disconnect(m_ctx);
        pa_context_unref(m_ctx);
        // The lock must be released before the stop, which waits for the event thread to finish;
        // that thread may need the lock to get there.
        pa_threaded_mainloop_unlock(m_loop);
        pa_threaded_mainloop_stop(m_loop);
        pa_threaded_mainloop_free(m_loop);
    }

    // Holds the event thread still while our code touches the connection.
    PulseSperre sperre() const { return PulseSperre(m_loop); }

    bool bereit() const
    {
        const PulseSperre s = sperre();
        return pa_context_get_state(m_ctx) == PA_CONTEXT_READY;
    }

    pa_context* ctx() const { return m_ctx; }
    pa_threaded_mainloop* loop() const { return m_loop; }
    void signal() const { pa_threaded_mainloop_signal(m_loop, 0); }

    // Waits (locked) until the operation is done or the connection broke.
    void warten(pa_operation* op) const
    {
        // libpulse gives no operation when a request can't be made, for instance on a context that
        // isn't ready. The caller's result then keeps its initial value.
        if (!op)
            return;
        // Waiting releases the lock, so the event thread can run the callback. The signal is
        // shared by all users of the loop, so a wake-up may be meant for someone else and the
        // state has to be checked again.
        while (pa_operation_get_state(op) == PA_OPERATION_RUNNING)
            pa_threaded_mainloop_wait(m_loop);
        pa_operation_unref(op);
    }

    std::optional<QByteArray> standardQuelle() const
    {
        const PulseSperre s = sperre();
        // The callback is a plain C function pointer and can't capture, so the result and the
        // connection travel through this struct. It may sit on the stack because warten() returns
        // only when the operation has ended.
        struct Daten {
            const PulseVerbindung* v;
            std::optional<QByteArray> name;
        } daten {this, {}};
        warten(pa_context_get_server_info(
            m_ctx,
            [](pa_context*, const pa_server_info* info, void* d) {
                auto* z = static_cast<Daten*>(d);
                if (info && info->default_source_name)
                    z->name = QByteArray(info->default_source_name);
                z->v->signal();
            },
            &daten));
        return daten.name;
    }

    // Gives an empty list when the server has no sources, and nullopt when the query failed or
    // broke off.
    std::optional<std::vector<Quelle>> quellen() const
    {
        const PulseSperre s = sperre();
        struct Daten {
            const PulseVerbindung* v;
            std::vector<Quelle> liste;
            bool fertig = false;
        } daten {this, {}};
        warten(pa_context_get_source_info_list(
            m_ctx,
            [](pa_context*, const pa_source_info* info, int ende, void* d) {
                auto* z = static_cast<Daten*>(d);
                // The callback runs once per source with ende at 0, then once without a source:
                // positive after a complete list, negative on an error. A partial list therefore
                // never sets fertig.
                if (ende)
                    z->fertig = ende > 0;
                else if (info)
                    z->liste.push_back(ausInfo(info));
                z->v->signal();
            },
            &daten));
        if (!daten.fertig)
            return std::nullopt;
        return daten.liste;
    }

    // Fetches the whole list and compares names; nullopt means either that the query failed or
    // that no source has this name.
    std::optional<Quelle> quelle(const QByteArray& name) const
    {
        const auto liste = quellen();
        if (!liste)
            return std::nullopt;
        for (const Quelle& q : *liste)
            if (q.name == name)
                return q;
        return std::nullopt;
    }

    std::expected<void, Fehler> setStandardQuelle(const QByteArray& name) const
    {
        const PulseSperre s = sperre();
        struct Daten {
            const PulseVerbindung* v;
            int ok = -1;
        } daten {this};
        warten(pa_context_set_default_source(
            m_ctx, name.constData(),
            [](pa_context*, int ok, void* d) {
                auto* z = static_cast<Daten*>(d);
                z->ok = ok;
                z->v->signal();
            },
            &daten));
        if (daten.ok)
            return {};
        return std::unexpected(Fehler(QString::fromUtf8(pa_strerror(pa_context_errno(m_ctx)))));
    }

private:
    PulseVerbindung()
        : m_loop(pa_threaded_mainloop_new())
        , m_ctx(pa_context_new(pa_threaded_mainloop_get_api(m_loop), "Velodikt"))
    {
        // Set before connecting so that each change of state wakes the loop below.
        pa_context_set_state_callback(
            m_ctx,
            [](pa_context*, void* loop) { pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(loop), 0); },
            m_loop);
        pa_threaded_mainloop_start(m_loop);
        const PulseSperre s = sperre();
        // NOAUTOSPAWN keeps libpulse from starting a server of its own when none is running.
        if (pa_context_connect(m_ctx, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
            qCCritical(lcAudio).noquote() << QStringLiteral("Keine Verbindung zum Audioserver: %1")
                                                 .arg(QString::fromUtf8(pa_strerror(pa_context_errno(m_ctx))));
            return;
        }
        // The lock has been held since before the connect, so no change can slip in between
        // reading the state and waiting for the next. The loop ends on ready or on failure; after
        // a failure bereit() stays false.
        for (;;) {
            const pa_context_state_t zustand = pa_context_get_state(m_ctx);
            if (zustand == PA_CONTEXT_READY)
                break;
            if (!PA_CONTEXT_IS_GOOD(zustand)) {
                qCCritical(lcAudio).noquote() << QStringLiteral("Keine Verbindung zum Audioserver: %1")
                                                     .arg(QString::fromUtf8(pa_strerror(pa_context_errno(m_ctx))));
                break;
            }
            pa_threaded_mainloop_wait(m_loop);
        }
    }

    // Must stay declared before m_ctx, whose initialiser takes its API from this loop.
    pa_threaded_mainloop* m_loop;
    pa_context* m_ctx;
};

namespace {

class PulseAufnahmestrom final : public Aufnahmestrom {
public:
    PulseAufnahmestrom()
        : m_verbindung(PulseVerbindung::holen())
    {
        // The source is settled here, once: a later change of the default doesn't affect this
        // object. Without a default source, or when it is the monitor of an output, m_quelle stays
        // nameless and verbinden() refuses.
        const auto name = m_verbindung->standardQuelle();
        const auto q = name ? m_verbindung->quelle(*name) : std::nullopt;
        if (q && !q->monitor) {
            m_quelle = *q;
            m_format = {double(q->spec.rate), int(q->spec.channels)};
        }
    }
    ~PulseAufnahmestrom() override { trennen(); }

    AudioFormat quellenFormat() override { return m_format; }

    AudioFormat quellenFormatJetzt() override
    {
        // Asks the server again by name, since the source may have changed its rate or vanished
        // since construction; if it is gone, the result is a default AudioFormat.
        const auto q = m_quelle.name.isEmpty() ? std::nullopt : m_verbindung->quelle(m_quelle.name);
        return q ? AudioFormat {double(q->spec.rate), int(q->spec.channels)} : AudioFormat {};
    }

    void empfaengerSetzen(qsizetype frames, const AudioFormat& format, PufferEmpfaenger empfaenger) override
    {
        // lesen() runs with this lock held, so it can't see the new receiver together with the old
        // buffer size.
        const PulseSperre s = m_verbindung->sperre();
        m_empfaenger = std::move(empfaenger);
        m_pufferFormat = format;
        m_pufferFrames = frames;
        // Samples are interleaved, so the buffer holds frames times channels: 4096 stereo frames
        // need 8192 floats.
        m_puffer.assign(size_t(frames * std::max(format.channels, 1)), 0.0f);
        m_gefuellt = 0;
    }

    void empfaengerEntfernen() override
    {
        const PulseSperre s = m_verbindung->sperre();
        // Hands over the last, partly filled buffer on the calling thread, so the end of a
        // recording isn't lost. Once this method returns, lesen() has no receiver left to call.
        if (m_empfaenger && m_gefuellt > 0)
            m_empfaenger(AudioBuffer {m_pufferFormat, m_puffer.data(), m_gefuellt});
        m_gefuellt = 0;
        m_empfaenger = nullptr;
    }

    std::expected<void, Fehler> verbinden() override
    {
        if (m_format.channels <= 0 || m_quelle.name.isEmpty())
            return std::unexpected(Fehler(QStringLiteral("Kein Mikrofon gefunden.")));
        const PulseSperre s = m_verbindung->sperre();
        pa_context* ctx = m_verbindung->ctx();
        // Rate and channels are the source's own; the sample format is native float, which lesen()
        // relies on when it casts the data.
        const pa_sample_spec spec {PA_SAMPLE_FLOAT32NE, m_quelle.spec.rate, m_quelle.spec.channels};
        m_stream = pa_stream_new(ctx, "Diktat", &spec, &m_quelle.kanaele);
        if (!m_stream)
            return std::unexpected(fehler(QString::fromUtf8(pa_strerror(pa_context_errno(ctx)))));
        // While this is false, zustand() only wakes the wait below, so a failed connection attempt
        // is returned as an error and not also reported as abgebrochen.
        m_bereit = false;
        ++m_nummer;
        pa_stream_set_state_callback(
            m_stream, [](pa_stream* strom, void* e) { static_cast<PulseAufnahmestrom*>(e)->zustand(strom); }, this);
        pa_stream_set_read_callback(
            m_stream, [](pa_stream* strom, size_t, void* e) { static_cast<PulseAufnahmestrom*>(e)->lesen(strom); },
            this);
        pa_buffer_attr attr;
        attr.maxlength = std::uint32_t(-1);
        // These fields matter for playback only; the value -1 leaves the choice to the server.
        attr.tlength = attr.prebuf = attr.minreq = std::uint32_t(-1);
        // Asks for fragments about as large as the receiver's buffer, but at least 1024 frames.
        // With 4096 stereo frames of 8 bytes each that is 32768 bytes.
        attr.fragsize = std::uint32_t(std::max<qsizetype>(m_pufferFrames, 1024) * pa_frame_size(&spec));
        // A vanished source must stop the stream, not move it to some other input.
        const auto flags = pa_stream_flags_t(PA_STREAM_DONT_MOVE | PA_STREAM_ADJUST_LATENCY);
        if (pa_stream_connect_record(m_stream, m_quelle.name.constData(), &attr, flags) < 0)
            return std::unexpected(fehler(QString::fromUtf8(pa_strerror(pa_context_errno(ctx)))));
        for (;;) {
            const pa_stream_state_t zustand = pa_stream_get_state(m_stream);
            if (zustand == PA_STREAM_READY) {
                m_bereit = true;
                return {};
            }
            if (!PA_STREAM_IS_GOOD(zustand)) {
                // Read before abbauen(), whose calls into libpulse could change the context's last
                // error.
                const QString grund = QString::fromUtf8(pa_strerror(pa_context_errno(ctx)));
                abbauen();
                return std::unexpected(fehler(grund));
            }
            // Releases the lock while waiting; zustand() signals after each change of the stream's
            // state.
            pa_threaded_mainloop_wait(m_verbindung->loop());
        }
    }

    bool verbunden() const override
    {
        const PulseSperre s = m_verbindung->sperre();
        return m_stream && pa_stream_get_state(m_stream) == PA_STREAM_READY
            && pa_context_get_state(m_verbindung->ctx()) == PA_CONTEXT_READY;
    }

    void trennen() override
    {
        const PulseSperre s = m_verbindung->sperre();
        abbauen();
    }

private:
    Fehler fehler(const QString& grund) const
    {
        return Fehler(QStringLiteral("Aufnahme von „%1“ ließ sich nicht starten: %2")
                          .arg(QString::fromUtf8(m_quelle.name), grund));
    }

    // Locked.
    void abbauen()
    {
        if (!m_stream)
            return;
        // The callbacks go first, so that the disconnect we ask for isn't taken for a lost stream
        // and no late callback reaches this object.
        pa_stream_set_read_callback(m_stream, nullptr, nullptr);
        pa_stream_set_state_callback(m_stream, nullptr, nullptr);
        if (PA_STREAM_IS_GOOD(pa_stream_get_state(m_stream)))
            pa_stream_disconnect(m_stream);
        pa_stream_unref(m_stream);
        m_stream = nullptr;
    }

    // On the event thread, locked. A connected stream the server ended (its source removed,
    // the server gone; the context's end fails its streams too) is reported once.
    void zustand(pa_stream* strom)
    {
        // Comes before the early return because verbinden() needs the wake-up while m_bereit is
        // still false.
        m_verbindung->signal();
        if (!m_bereit || PA_STREAM_IS_GOOD(pa_stream_get_state(strom)))
            return;
        m_bereit = false;
        // Queued, so that the signal is emitted on this object's thread and not on the event
        // thread with the lock held. The captured number ties the report to its connection: after
        // a reconnect m_nummer is higher and the old report is dropped.
        QMetaObject::invokeMethod(
            this,
            [this, nummer = m_nummer] {
                // Not when it was let go of meanwhile.
                if (m_stream && nummer == m_nummer)
                    Q_EMIT abgebrochen();
            },
            Qt::QueuedConnection);
    }

    // On the event thread: collects fragments into buffers of the requested size.
    void lesen(pa_stream* s)
    {
        const int kanaele = std::max(m_pufferFormat.channels, 1);
        while (pa_stream_readable_size(s) > 0) {
            const void* daten = nullptr;
            size_t bytes = 0;
            // Zero bytes means that nothing is there to read, and then there is no fragment to
            // drop either.
            if (pa_stream_peek(s, &daten, &bytes) < 0 || bytes == 0)
                return;
            // A fragment with a size but no data is a hole in the recording. It is skipped, as are
            // fragments without a receiver, but still dropped below so that the stream moves on.
            if (daten && m_empfaenger) {
                const float* proben = static_cast<const float*>(daten);
                qsizetype rest = qsizetype(bytes / sizeof(float));
                while (rest > 0) {
                    // Counted in samples, not frames. With 4000 of 4096 stereo frames filled, 192
                    // samples still fit: of a fragment of 1024 samples, 192 complete the buffer
                    // and the other 832 start the next one with 416 frames.
                    const qsizetype frei = (m_pufferFrames - m_gefuellt) * kanaele;
                    const qsizetype n = std::min(rest, frei);
                    std::copy(proben, proben + n, m_puffer.begin() + m_gefuellt * kanaele);
                    proben += n;
                    rest -= n;
                    m_gefuellt += n / kanaele;
                    if (m_gefuellt == m_pufferFrames) {
                        // The receiver runs on the event thread under the lock, and the buffer is
                        // filled anew afterwards, so the data must be used or copied before it
                        // returns.
                        m_empfaenger(AudioBuffer {m_pufferFormat, m_puffer.data(), m_gefuellt});
                        m_gefuellt = 0;
                    }
                }
            }
            pa_stream_drop(s);
        }
    }

    // Shared, so that the loop and the context outlive the stream even when holen() has moved on
    // to a new connection.
    std::shared_ptr<PulseVerbindung> m_verbindung;
    Quelle m_quelle;
    AudioFormat m_format;
    pa_stream* m_stream = nullptr;
    bool m_bereit = false; // connected, and not yet reported ended
    int m_nummer = 0; // of the connection
    PufferEmpfaenger m_empfaenger;
    AudioFormat m_pufferFormat;
    qsizetype m_pufferFrames = 4096;
    std::vector<float> m_puffer;
    qsizetype m_gefuellt = 0;
};

} // namespace

class PulseAudioSystem::Geraete final : public AudioGeraete {
public:
    std::optional<AudioGeraet> standardEingang() override
    {
        const auto v = PulseVerbindung::holen();
        const auto name = v->standardQuelle();
        const auto q = name ? v->quelle(*name) : std::nullopt;
        return q ? std::optional<AudioGeraet>(q->index) : std::nullopt;
    }

    std::expected<void, Fehler> setStandardEingang(AudioGeraet geraet) override
    {
        const auto v = PulseVerbindung::holen();
        const auto q = finden(geraet);
        if (!q)
            return std::unexpected(Fehler(QStringLiteral("Gerät %1 nicht gefunden").arg(geraet)));
        // The server takes the default source by name, hence the lookup from index to name first.
        return v->setStandardQuelle(q->name);
    }

    std::optional<QList<AudioGeraet>> liste() override
    {
        const auto quellen = PulseVerbindung::holen()->quellen();
        if (!quellen)
            return std::nullopt;
        QList<AudioGeraet> ids;
        for (const Quelle& q : *quellen)
            if (!q.monitor)
                ids << q.index;
        return ids;
    }

    std::optional<Transport> transport(AudioGeraet geraet) override
    {
        const auto q = finden(geraet);
        return q ? std::optional(q->transport) : std::nullopt;
    }

    std::optional<bool> istAktiv(AudioGeraet geraet) override
    {
        const auto q = finden(geraet);
        // nullopt means that the device is unknown or the query failed, which is different from a
        // known device that is inactive.
        return q ? std::optional(q->aktiv) : std::nullopt;
    }

    std::optional<int> eingangsStroeme(AudioGeraet geraet) override
    {
        const auto q = finden(geraet);
        if (!q)
            return std::nullopt;
        // A source counts as one input stream however many channels it has; a monitor counts as
        // none.
        return q->monitor || q->spec.channels == 0 ? 0 : 1;
    }

private:
    std::optional<Quelle> finden(AudioGeraet geraet)
    {
        // Asks the server each time, so the answer reflects the present devices at the cost of a
        // round trip per call.
        const auto quellen = PulseVerbindung::holen()->quellen();
        if (!quellen)
            return std::nullopt;
        for (const Quelle& q : *quellen)
            if (q.index == geraet)
                return q;
        return std::nullopt;
    }
};

PulseAudioSystem::PulseAudioSystem()
    : m_geraete(std::make_unique<Geraete>())
{ }

PulseAudioSystem::~PulseAudioSystem() = default;

std::unique_ptr<Aufnahmestrom> PulseAudioSystem::aufnahmestrom()
{
    return std::make_unique<PulseAufnahmestrom>();
}

AudioGeraete& PulseAudioSystem::geraete()
{
    return *m_geraete;
}

std::optional<QString> PulseAudioSystem::aufnahmeOrdner()
{
    // Not the shared /tmp: dictations are the user's words.
    const QString ordner = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation)
        + QStringLiteral("/velodikt/aufnahmen");
    if (!Dateien::privaterOrdner(ordner))
        return std::nullopt;
    const QFileInfo info(ordner);
    // Checked before the permissions are set, because setPermissions() would follow a link and
    // change its target.
    if (info.isSymLink() || info.ownerId() != geteuid())
        return std::nullopt;
    // Leaves access to the owner alone (mode 0700); if that can't be set, there is no folder to
    // record into.
    if (!QFile::setPermissions(ordner, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner))
        return std::nullopt;
    return ordner;
}

std::expected<std::unique_ptr<AudioDatei>, Fehler> PulseAudioSystem::dateiZumSchreiben(
    const QString& pfad, const AudioFormat& format, AudioDateiArt art)
{
    return SndfileDatei::oeffnen(pfad, format, art);
}

std::expected<std::unique_ptr<AudioLesedatei>, Fehler> PulseAudioSystem::dateiZumLesen(const QString& pfad)
{
    auto leser = WavLeser::oeffnen(pfad);
    if (!leser)
        return std::unexpected(leser.error());
    // The reader is moved out of its result and into a pointer to the interface, which then owns
    // it.
    return std::unique_ptr<AudioLesedatei>(std::move(*leser));
}

std::expected<std::unique_ptr<AudioKodierer>, Fehler> PulseAudioSystem::opusKodierer(int rate, int bitrate)
{
    return OpusKodierer::oeffnen(rate, bitrate);
}
