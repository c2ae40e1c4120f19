// Another application for the desktop tests: a window with a focused line edit that
// reports on standard output what it receives.
//   testfenster KLASSE   (the window's application name and WM_CLASS)
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTextStream>

class Feld final : public QLineEdit {
public:
    Feld()
    {
        connect(this, &QLineEdit::textChanged, this, [](const QString& t) { melden(QStringLiteral("text: ") + t); });
    }

    static void melden(const QString& zeile)
    {
        static QTextStream aus(stdout);
        aus << zeile << '\n' << Qt::flush;
    }

protected:
    void keyPressEvent(QKeyEvent* e) override
    {
        if (e->key() != Qt::Key_Control && e->key() != Qt::Key_Shift && e->key() != Qt::Key_Alt) {
            QStringList teile;
            if (e->modifiers() & Qt::ControlModifier)
                teile << QStringLiteral("ctrl");
            if (e->modifiers() & Qt::ShiftModifier)
                teile << QStringLiteral("shift");
            if (e->modifiers() & Qt::AltModifier)
                teile << QStringLiteral("alt");
            melden(QStringLiteral("taste: %1 %2").arg(teile.join(QLatin1Char('+')), QKeySequence(e->key()).toString()));
        }
        QLineEdit::keyPressEvent(e);
    }
};

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc > 1)
        QApplication::setApplicationName(QString::fromLocal8Bit(argv[1]));
    Feld feld;
    feld.setWindowTitle(QStringLiteral("Testfenster"));
    feld.resize(400, 40);
    feld.show();
    feld.activateWindow();
    feld.setFocus();
    Feld::melden(QStringLiteral("bereit"));
    return app.exec();
}
