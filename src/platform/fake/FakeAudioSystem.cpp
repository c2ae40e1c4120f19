/*
 * Plays a sound system from memory: streams and files take their formats and errors from the
 * public fields of FakeAudioSystem. Streams log their setup and teardown calls into the shared
 * protokoll, so a test can check the order. Samples arrive only through liefern(), and files count
 * frames instead of storing them. Streams and files keep pointers into the FakeAudioSystem, which
 * has to live as long as they are used.
 */
#include "FakeAudioSystem.h"

void FakeAufnahmestrom::empfaengerSetzen(qsizetype frames, const AudioFormat& format, PufferEmpfaenger empfaenger)
{
    *m_protokoll
        << QStringLiteral("empfaengerSetzen(%1, %2 Hz, %3 ch)").arg(frames).arg(format.sampleRate).arg(format.channels);
    m_empfaenger = std::move(empfaenger);
    // Only remembered for the test; liefern() passes buffers on in whatever size they come.
    m_pufferFrames = frames;
}

void FakeAufnahmestrom::empfaengerEntfernen()
{
    *m_protokoll << QStringLiteral("empfaengerEntfernen");
    m_empfaenger = nullptr;
}

std::expected<void, Fehler> FakeAufnahmestrom::verbinden()
{
    *m_protokoll << QStringLiteral("verbinden");
    // The stream got its own copy of the error when it was made, so changing startFehler later
    // does not reach it.
    if (m_startFehler)
        return std::unexpected(*m_startFehler);
    m_laeuft = true;
    m_getrennt = false;
    return {};
}

void FakeAufnahmestrom::trennen()
{
    *m_protokoll << QStringLiteral("trennen");
    m_laeuft = false;
    m_getrennt = true;
}

void FakeAufnahmestrom::unterbrechen()
{
    // Only a running stream can break, so a second call reports nothing.
    if (!std::exchange(m_laeuft, false))
        return;
    // Queued, so abgebrochen() comes from the event loop after the caller has returned. A
    // trennen() in between keeps it silent, and a stream destroyed by then gets no call.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (!m_getrennt)
                Q_EMIT abgebrochen();
        },
        Qt::QueuedConnection);
}

void FakeAufnahmestrom::liefern(const AudioBuffer& buffer)
{
    // Buffers are dropped before verbinden() and after trennen() or unterbrechen(), even with a
    // receiver set.
    if (m_empfaenger && m_laeuft)
        m_empfaenger(buffer);
}

std::expected<void, Fehler> FakeAudioGeraete::setStandardEingang(AudioGeraet geraet)
{
    if (umschaltFehler)
        return std::unexpected(Fehler(*umschaltFehler));
    standard = geraet;
    umgeschaltet << geraet;
    return {};
}

// The result points into geraete and holds only until that list changes.
const FakeAudioGeraete::Geraet* FakeAudioGeraete::finden(AudioGeraet id) const
{
    for (const Geraet& g : geraete)
        if (g.id == id)
            return &g;
    return nullptr;
}

std::optional<QList<AudioGeraet>> FakeAudioGeraete::liste()
{
    QList<AudioGeraet> ids;
    for (const Geraet& g : geraete)
        ids << g.id;
    return ids;
}

std::optional<Transport> FakeAudioGeraete::transport(AudioGeraet geraet)
{
    const Geraet* g = finden(geraet);
    // An unknown device and one without a transport set both give nullopt.
    return g ? g->transport : std::nullopt;
}

std::optional<bool> FakeAudioGeraete::istAktiv(AudioGeraet geraet)
{
    const Geraet* g = finden(geraet);
    return g ? g->aktiv : std::nullopt;
}

std::optional<int> FakeAudioGeraete::eingangsStroeme(AudioGeraet geraet)
{
    const Geraet* g = finden(geraet);
    return g ? g->stroeme : std::nullopt;
}

namespace {

class FakeAudioDatei final : public AudioDatei {
public:
    FakeAudioDatei(std::shared_ptr<FakeDateiStand> stand, const std::optional<Fehler>* schreibFehler)
        : m_stand(std::move(stand))
        , m_schreibFehler(schreibFehler)
    { }
    // The test shares this state through dateien, so it can still read it after the file is gone.
    ~FakeAudioDatei() override { m_stand->offen = false; }

    std::expected<void, Fehler> write(const AudioBuffer& buffer) override
    {
        // Looks at the system's own schreibFehler field, so an error set after opening fails the
        // next write, and frames stays as it was.
        if (*m_schreibFehler)
            return std::unexpected(**m_schreibFehler);
        m_stand->frames += buffer.frames;
        return {};
    }
    AudioFormat format() const override { return m_stand->format; }
    qint64 length() const override { return m_stand->frames; }

private:
    std::shared_ptr<FakeDateiStand> m_stand;
    const std::optional<Fehler>* m_schreibFehler;
};

} // namespace

std::unique_ptr<Aufnahmestrom> FakeAudioSystem::aufnahmestrom()
{
    ++m_anzahl;
    auto strom = std::make_unique<FakeAufnahmestrom>(hardware, eingang.value_or(hardware), startFehler, &protokoll);
    // The caller owns the stream; strom() is valid only while that owner keeps it.
    m_letzte = strom.get();
    return strom;
}

std::expected<std::unique_ptr<AudioDatei>, Fehler> FakeAudioSystem::dateiZumSchreiben(
    const QString& pfad, const AudioFormat& format, AudioDateiArt art)
{
    if (dateiFehler)
        return std::unexpected(*dateiFehler);
    auto stand = std::make_shared<FakeDateiStand>(FakeDateiStand {pfad, format, 0, true, art});
    dateien << stand;
    return std::make_unique<FakeAudioDatei>(stand, &schreibFehler);
}
