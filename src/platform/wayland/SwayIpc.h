#pragma once

#include <QByteArray>
#include <QJsonDocument>
#include <QLocalSocket>
#include <QObject>
#include <deque>
#include <functional>

// sway's IPC (the i3 protocol): commands, queries and subscribed events on one socket,
// never waited for. Requests made before the connection stands are sent once it does.
class SwayIpc : public QObject {
    Q_OBJECT
public:
    enum Art : quint32 { befehl = 0, abonnieren = 2, baum = 4 };
    // The events this program subscribes to (the bit 31 of their type cleared).
    enum Ereignis : quint32 { arbeitsflaeche = 0, fenster = 3, tastenkuerzel = 5, ende = 6 };

    // The socket at `pfad` (SWAYSOCK).
    explicit SwayIpc(QString pfad, QObject* parent = nullptr);
    ~SwayIpc() override;

    bool verbunden() const { return m_socket.state() == QLocalSocket::ConnectedState; }
    // Whether an answer is still to come. sway drops what a connection sent last when it
    // closes: whoever must be sure a command was done waits for this to end.
    bool wartet() const { return !m_wartend.empty(); }

    // The answer, in the order asked, goes to `antwort`; a null document when the
    // connection ended first.
    void anfrage(Art art, const QByteArray& nutzlast, std::function<void(const QJsonDocument&)> antwort = {});

    // Splits the stream into messages: type and payload; false when `puffer` holds no
    // complete one (yet). Throws nothing away that belongs to the next message.
    static bool naechste(QByteArray& puffer, quint32& art, QByteArray& nutzlast, bool& kaputt);
    static QByteArray nachricht(quint32 art, const QByteArray& nutzlast);

Q_SIGNALS:
    void ereignis(quint32 art, const QJsonDocument& daten);
    void getrennt();
    // The last answer asked for has come.
    void beantwortet();

private:
    void lesen();

    QLocalSocket m_socket;
    QByteArray m_puffer;
    std::deque<std::function<void(const QJsonDocument&)>> m_wartend;
};
