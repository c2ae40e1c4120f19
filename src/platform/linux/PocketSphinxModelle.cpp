/*
 * Finds the PocketSphinx model on disk for a locale and turns it into a decoder that takes samples
 * and gives text. modell() maps the locale to a folder, imOrdner() accepts that folder only when
 * all needed parts are there, and laden() builds a SphinxDekoder from the paths. Nothing is cached
 * here, so each laden() call loads afresh. A decoder works through one utterance at a time:
 * anfangen(), hoeren() as often as needed, then beenden().
 */
#include "PocketSphinxModelle.h"

#include "SoxrKonverter.h"
#include "WavLeser.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <err.h>
#include <pocketsphinx.h>

namespace {

std::optional<PocketSphinxModelle::Modell> imOrdner(const QString& ordner)
{
    const QDir dir(ordner);
    if (!dir.exists())
        return std::nullopt;
    PocketSphinxModelle::Modell m;
    // An acoustic model folder is recognised by its mdef file, not by its name; if several have
    // one, the last listed is kept.
    for (const QString& name : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        if (QFile::exists(dir.filePath(name) + QStringLiteral("/mdef")))
            m.akustik = dir.filePath(name);
    // A phone model (…-phone.lm.bin) decodes phonemes, not words.
    for (const QString& name : dir.entryList(
             {QStringLiteral("*.lm.bin"), QStringLiteral("*.lm"), QStringLiteral("*.arpa")}, QDir::Files, QDir::Name))
        if (!name.contains(QStringLiteral("-phone")))
            m.sprachmodell = dir.filePath(name);
    const QStringList woerterbuecher
        = dir.entryList({QStringLiteral("*.dict"), QStringLiteral("*.dic")}, QDir::Files, QDir::Name);
    // The first name in order wins here, whereas the language model loop above keeps the last: of
    // a.lm and b.lm it takes b.lm.
    if (!woerterbuecher.isEmpty())
        m.woerterbuch = dir.filePath(woerterbuecher.first());
    if (m.akustik.isEmpty() || m.sprachmodell.isEmpty() || m.woerterbuch.isEmpty())
        return std::nullopt;
    return m;
}

QString eigenerOrdner(const QString& locale)
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/velodikt/models/")
        + locale;
}

// One loaded decoder.
class SphinxDekoder final : public Dekoder {
public:
    static std::unique_ptr<SphinxDekoder> laden(const PocketSphinxModelle::Modell& m)
    {
        // The encoded paths are kept in locals because constData() points into them while
        // cmd_ln_init() reads its arguments.
        const QByteArray hmm = QFile::encodeName(m.akustik);
        const QByteArray lm = QFile::encodeName(m.sprachmodell);
        const QByteArray dict = QFile::encodeName(m.woerterbuch);
        // Without the second (flat) pass and the lattice search, and with at most 3000 active
        // HMMs a frame, decoding takes well under half the time; on the recordings with
        // transcripts the word error rate even dropped (bench_erkennung measures both).
        cmd_ln_t* config = cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", hmm.constData(), "-lm", lm.constData(),
            "-dict", dict.constData(), "-fwdflat", "no", "-bestpath", "no", "-maxhmmpf", "3000",
            static_cast<const char*>(nullptr));
        if (!config)
            return nullptr;
        ps_decoder_t* ps = ps_init(config);
        if (!ps) {
            cmd_ln_free_r(config);
            return nullptr;
        }
        return std::unique_ptr<SphinxDekoder>(new SphinxDekoder(config, ps));
    }
    ~SphinxDekoder() override
    {
        // The decoder holds its own reference to the configuration, so ours is given back
        // separately, here as after a failed ps_init().
        ps_free(m_ps);
        cmd_ln_free_r(m_config);
    }

    void anfangen() override { ps_start_utt(m_ps); }
    void hoeren(const std::int16_t* proben, size_t anzahl, bool ganz) override
    {
        // FALSE keeps the search running on these samples; ganz tells PocketSphinx that the block
        // is the entire utterance, not a piece of a stream.
        ps_process_raw(m_ps, proben, anzahl, FALSE, ganz ? TRUE : FALSE);
    }
    bool sprichtGerade() const override { return ps_get_in_speech(m_ps); }
    QString hypothese() const override
    {
        // PocketSphinx returns null while it has no hypothesis; callers get an empty string then.
        const char* hyp = ps_get_hyp(m_ps, nullptr);
        return QString::fromUtf8(hyp ? hyp : "");
    }
    void beenden() override { ps_end_utt(m_ps); }
    int bekannteWoerter(const QStringList& phrasen) const override
    {
        // Counts words, not phrases, and repeats count again: with both words in the dictionary,
        // "guten Tag" and "Tag" give 3.
        int bekannt = 0;
        for (const QString& phrase : phrasen)
            for (const QString& wort : phrase.toLower().split(QLatin1Char(' '), Qt::SkipEmptyParts))
                if (char* aussprache = ps_lookup_word(m_ps, wort.toUtf8().constData())) {
                    ++bekannt;
                    ckd_free(aussprache);
                }
        return bekannt;
    }

private:
    SphinxDekoder(cmd_ln_t* config, ps_decoder_t* ps)
        : m_config(config)
        , m_ps(ps)
    { }
    cmd_ln_t* m_config;
    ps_decoder_t* m_ps;
};

} // namespace

PocketSphinxModelle::PocketSphinxModelle()
{
    // PocketSphinx talks a lot on standard error; our own log says what matters.
    err_set_logfp(nullptr);
}

QString PocketSphinxModelle::modellOrdner(const QString& locale) const
{
    const QString ordner = eigenerOrdner(locale);
    const QString heim = QDir::homePath();
    // The slash in the comparison keeps a home of /home/u from matching /home/ute. A match gives a
    // short form such as ~/.local/share/velodikt/models/de-DE, which is for display: Qt's file
    // functions don't expand the tilde.
    return ordner.startsWith(heim + QLatin1Char('/')) ? QStringLiteral("~") + ordner.mid(heim.size()) : ordner;
}

std::optional<PocketSphinxModelle::Modell> PocketSphinxModelle::modell(const QString& locale)
{
    // The locale becomes the last part of a path, so it has to be a single plain folder name;
    // "../x" has no model.
    if (locale.contains(QLatin1Char('/')) || locale.startsWith(QLatin1Char('.')))
        return std::nullopt;
    const QString eigene = eigenerOrdner(locale);
    // The user's own folder comes first, so a complete en-US model there replaces the shipped one.
    if (auto m = imOrdner(eigene))
        return m;
    if (locale == QStringLiteral("en-US"))
        return imOrdner(QStringLiteral(POCKETSPHINX_MODELDIR "/en-us"));
    return std::nullopt;
}

std::unique_ptr<Dekoder> PocketSphinxModelle::laden(const QString& locale)
{
    const auto m = modell(locale);
    return m ? SphinxDekoder::laden(*m) : nullptr;
}

std::unique_ptr<AudioKonverter> PocketSphinxModelle::konverter(const AudioFormat& von, const AudioFormat& nach)
{
    return SoxrKonverter::erstellen(von, nach);
}

std::expected<std::unique_ptr<AudioLesedatei>, Fehler> PocketSphinxModelle::oeffnen(const QString& pfad)
{
    auto leser = WavLeser::oeffnen(pfad);
    if (!leser)
        return std::unexpected(leser.error());
    return std::unique_ptr<AudioLesedatei>(std::move(*leser));
}
