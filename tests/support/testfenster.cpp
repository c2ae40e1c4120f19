// Another application for the desktop tests: a window with a line edit, a multi-line
// edit and a password field that reports on standard output what it receives.
//   testfenster KLASSE [zeile|mehrzeilig|passwort]
// Standard input takes "fokus <feld>", "auswahl" (select all in the focused field),
// "leeren" (empty the focused field), "kopieren" (text and HTML onto the clipboard) and
// "spaet <ms>" (Ctrl+V pastes that much later, as a slow application would) and
// "viele <n>" (n labelled fields more, the focus in the last), "typen <n>" (n types of its
// own on the clipboard, then the text and the secret mark), "setzen <text>" (the
// focused field's text, | for a line break), "fokusmelden" (tells the accessibility bus,
// on a connection of its own, that its field has the focus, as any program may).
#include <QApplication>
#include <QClipboard>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QScrollArea>
#include <QSocketNotifier>
#include <QTextEdit>
#include <QTextStream>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>
#include <unistd.h>

namespace {

void melden(const QString& zeile)
{
    static QTextStream aus(stdout);
    aus << zeile << '\n' << Qt::flush;
}

// Reports keys that are not modifiers, with the modifiers held.
class Tastenbericht final : public QObject {
public:
    int spaet = 0; // ms a paste waits before it reads the clipboard

protected:
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (e->type() == QEvent::KeyPress) {
            auto* k = static_cast<QKeyEvent*>(e);
            if (spaet > 0 && k->matches(QKeySequence::Paste)) {
                melden(QStringLiteral("taste: ctrl V"));
                if (auto* l = qobject_cast<QLineEdit*>(o))
                    QTimer::singleShot(spaet, l, &QLineEdit::paste);
                return true;
            }
            if (k->key() != Qt::Key_Control && k->key() != Qt::Key_Shift && k->key() != Qt::Key_Alt
                && k->key() != Qt::Key_AltGr) {
                QStringList teile;
                if (k->modifiers() & Qt::ControlModifier)
                    teile << QStringLiteral("ctrl");
                if (k->modifiers() & Qt::ShiftModifier)
                    teile << QStringLiteral("shift");
                if (k->modifiers() & Qt::AltModifier)
                    teile << QStringLiteral("alt");
                melden(QStringLiteral("taste: %1 %2")
                           .arg(teile.join(QLatin1Char('+')), QKeySequence(k->key()).toString()));
            }
        }
        return QObject::eventFilter(o, e);
    }
};

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc > 1)
        QApplication::setApplicationName(QString::fromLocal8Bit(argv[1]));
    const QString start = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral("zeile");

    QWidget fenster;
    fenster.setWindowTitle(QStringLiteral("Testfenster"));
    auto* layout = new QVBoxLayout(&fenster);
    auto* zeile = new QLineEdit(QStringLiteral("Erste Zeile"));
    auto* mehrzeilig = new QTextEdit;
    mehrzeilig->setPlainText(QStringLiteral("Mehrere\nZeilen"));
    auto* passwort = new QLineEdit(QStringLiteral("geheim"));
    passwort->setEchoMode(QLineEdit::Password);
    layout->addWidget(zeile);
    layout->addWidget(mehrzeilig);
    layout->addWidget(passwort);
    Tastenbericht bericht;
    for (QWidget* w :
        {static_cast<QWidget*>(zeile), static_cast<QWidget*>(mehrzeilig), static_cast<QWidget*>(passwort)})
        w->installEventFilter(&bericht);
    QObject::connect(zeile, &QLineEdit::textChanged, [](const QString& t) { melden(QStringLiteral("text: ") + t); });
    QObject::connect(mehrzeilig, &QTextEdit::textChanged, [mehrzeilig] {
        melden(QStringLiteral("mehrzeilig: ") + mehrzeilig->toPlainText().replace(QLatin1Char('\n'), QLatin1Char('|')));
    });

    const auto feld = [&](const QString& name) -> QWidget* {
        return name == QStringLiteral("mehrzeilig") ? static_cast<QWidget*>(mehrzeilig)
            : name == QStringLiteral("passwort")    ? static_cast<QWidget*>(passwort)
                                                    : static_cast<QWidget*>(zeile);
    };

    // The field commands work on: the focused one, or before the window has the focus (a
    // busy desktop activates it late) the one that will get it.
    QWidget* vorgesehen = feld(start);
    const auto fokusFeld = [&] { return QApplication::focusWidget() ? QApplication::focusWidget() : vorgesehen; };

    QSocketNotifier eingabe(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&eingabe, &QSocketNotifier::activated, [&] {
        char puffer[4096];
        const ssize_t n = ::read(STDIN_FILENO, puffer, sizeof puffer);
        if (n <= 0) {
            eingabe.setEnabled(false);
            return;
        }
        // A command may arrive in pieces: only whole lines count.
        static QByteArray rest;
        rest.append(puffer, n);
        const qsizetype ende = rest.lastIndexOf('\n');
        if (ende < 0)
            return;
        const QString zeilen = QString::fromUtf8(rest.left(ende));
        rest.remove(0, ende + 1);
        for (const QString& befehl : zeilen.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            if (befehl.startsWith(QStringLiteral("fokus ")))
                (vorgesehen = feld(befehl.mid(6)))->setFocus();
            else if (befehl == QStringLiteral("leeren")) {
                if (auto* l = qobject_cast<QLineEdit*>(fokusFeld()))
                    l->clear();
                else if (auto* t = qobject_cast<QTextEdit*>(fokusFeld()))
                    t->clear();
            } else if (befehl == QStringLiteral("kopieren")) {
                auto* daten = new QMimeData;
                daten->setText(QStringLiteral("vom Fenster"));
                daten->setHtml(QStringLiteral("<b>vom Fenster</b>"));
                QApplication::clipboard()->setMimeData(daten);
            } else if (befehl == QStringLiteral("fokusmelden")) {
                const QDBusMessage adresse
                    = QDBusConnection::sessionBus().call(QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"),
                        QStringLiteral("/org/a11y/bus"), QStringLiteral("org.a11y.Bus"), QStringLiteral("GetAddress")));
                QDBusConnection bus = QDBusConnection::connectToBus(
                    adresse.arguments().value(0).toString(), QStringLiteral("testfenster-fokus"));
                QDBusMessage fokus = QDBusMessage::createSignal(QStringLiteral("/org/a11y/atspi/accessible/root"),
                    QStringLiteral("org.a11y.atspi.Event.Object"), QStringLiteral("StateChanged"));
                fokus << QStringLiteral("focused") << 1 << 0 << QVariant::fromValue(QDBusVariant(QVariant(0)))
                      << QVariantMap();
                bus.send(fokus);
            } else if (befehl == QStringLiteral("passwort")) {
                // As a password manager copies: the text, marked secret.
                auto* daten = new QMimeData;
                daten->setText(QStringLiteral("hunter2"));
                daten->setData(QStringLiteral("x-kde-passwordManagerHint"), "secret");
                QApplication::clipboard()->setMimeData(daten);
            } else if (befehl.startsWith(QStringLiteral("typen "))) {
                // An owner offering more types than anyone copies: n of its own, the text, and
                // the secret mark last.
                auto* daten = new QMimeData;
                const int anzahl = befehl.mid(6).toInt();
                for (int i = 0; i < anzahl; ++i)
                    daten->setData(QStringLiteral("application/x-velodikt-%1").arg(i), QByteArray::number(i));
                daten->setText(QStringLiteral("hunter2"));
                daten->setData(QStringLiteral("x-kde-passwordManagerHint"), "secret");
                QApplication::clipboard()->setMimeData(daten);
            } else if (befehl.startsWith(QStringLiteral("viele "))) {
                // A large form: that many labelled fields, the focus in the last one.
                auto* bereich = new QScrollArea;
                auto* formular = new QWidget;
                auto* spalte = new QVBoxLayout(formular);
                QLineEdit* letztes = nullptr;
                for (int i = 1; i <= befehl.mid(6).toInt(); ++i) {
                    spalte->addWidget(new QLabel(QStringLiteral("Beschriftung %1").arg(i)));
                    spalte->addWidget(letztes = new QLineEdit(QStringLiteral("Feld %1").arg(i)));
                }
                bereich->setWidget(formular);
                layout->addWidget(bereich);
                if (letztes)
                    (vorgesehen = letztes)->setFocus();
            } else if (befehl.startsWith(QStringLiteral("setzen "))) {
                const QString text = befehl.mid(7).replace(QLatin1Char('|'), QLatin1Char('\n'));
                if (auto* l = qobject_cast<QLineEdit*>(fokusFeld()))
                    l->setText(text);
                else if (auto* t = qobject_cast<QTextEdit*>(fokusFeld()))
                    t->setPlainText(text);
            } else if (befehl.startsWith(QStringLiteral("spaet "))) {
                bericht.spaet = befehl.mid(6).toInt();
            } else if (befehl == QStringLiteral("auswahl")) {
                if (auto* l = qobject_cast<QLineEdit*>(fokusFeld()))
                    l->selectAll();
                else if (auto* t = qobject_cast<QTextEdit*>(fokusFeld()))
                    t->selectAll();
            }
            melden(QStringLiteral("ok: ") + befehl);
        }
    });

    fenster.show();
    fenster.activateWindow();
    feld(start)->setFocus();
    melden(QStringLiteral("bereit"));
    return app.exec();
}
