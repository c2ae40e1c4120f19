/*
 * Checks how a wired microphone is picked in place of a Bluetooth default, and how the system
 * default is then switched. The table feeds device lists to ersatzMikro(), which only names a
 * replacement or none. The other two tests call ohneBluetooth(), which acts on such a choice, and
 * read the fake's default and its list of switches. Both functions get their devices from a
 * FakeAudioGeraete filled by the test, so no real hardware is involved.
 */
#include "audio/MikroWahl.h"
#include "platform/fake/FakeAudioSystem.h"

#include <QTest>

using Geraet = FakeAudioGeraete::Geraet;
// Test data columns hold their values as meta types, so Geraet has to be known as one for the
// QList<Geraet> column. The macro must stand outside any namespace.
Q_DECLARE_METATYPE(Geraet)

namespace {
// Declared as optionals to fit the device's transport field, where an empty value means that the
// transport could not be read.
const std::optional<Transport> blue = Transport::bluetooth;
const std::optional<Transport> bltn = Transport::eingebaut;
const std::optional<Transport> usb = Transport::usb;
const std::optional<Transport> bus = Transport::andererBus; // FireWire, say
const std::optional<Transport> pci = Transport::pci;
const std::optional<Transport> virt = Transport::virtuell;
} // namespace

class TestMikroWahl : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The rows fix the order built-in, then USB, then PCI and other buses as equals. Bluetooth and
    // virtual devices are not candidates. A device is given as number, transport, alive and input
    // streams; left out, the last two count as usable.
    void ersatz_data()
    {
        QTest::addColumn<QList<Geraet>>("geraete");
        QTest::addColumn<std::optional<AudioGeraet>>("standard");
        QTest::addColumn<std::optional<AudioGeraet>>("ersatz");
        const Geraet headset {1, blue};
        QTest::newRow("headset and built-in: built-in") << QList<Geraet> {headset, {2, usb},
            {3, bltn}} << std::optional<AudioGeraet>(1) << std::optional<AudioGeraet>(3);
        QTest::newRow("USB before another bus") << QList<Geraet> {headset, {2, bus}, {3, usb}}
                                                << std::optional<AudioGeraet>(1) << std::optional<AudioGeraet>(3);
        // Read together with the next row: PCI first gives 4, the other bus first gives 2. So
        // neither the kind nor the lower number decides, just the place in the list.
        QTest::newRow("equal rank: first in the list") << QList<Geraet> {headset, {4, pci},
            {2, bus}} << std::optional<AudioGeraet>(1) << std::optional<AudioGeraet>(4);
        QTest::newRow("another bus ranks with PCI: first in the list") << QList<Geraet> {headset, {2, bus},
            {4, pci}} << std::optional<AudioGeraet>(1) << std::optional<AudioGeraet>(2);
        QTest::newRow("no wired input") << QList<Geraet> {headset, {2, virt}, {3, blue}}
                                        << std::optional<AudioGeraet>(1) << std::optional<AudioGeraet>();
        // A built-in microphone is at hand, yet nothing is proposed: a default that is not
        // Bluetooth is left as it is.
        QTest::newRow("default not Bluetooth")
            << QList<Geraet> {{1, usb}, {2, bltn}} << std::optional<AudioGeraet>(1) << std::optional<AudioGeraet>();
        QTest::newRow("no default") << QList<Geraet> {{2, bltn}} << std::optional<AudioGeraet>()
                                    << std::optional<AudioGeraet>();
        QTest::newRow("default transport unknown") << QList<Geraet> {{1, std::nullopt}, {2, bltn}}
                                                   << std::optional<AudioGeraet>(1) << std::optional<AudioGeraet>();
        QTest::newRow("built-in not alive: USB") << QList<Geraet> {headset, {2, bltn, false}, {3, usb}}
                                                 << std::optional<AudioGeraet>(1) << std::optional<AudioGeraet>(3);
        // An unreadable alive state counts in the device's favour, whereas an unreadable stream
        // count or transport, in the rows below, rules it out.
        QTest::newRow("alive unreadable: still a candidate") << QList<Geraet> {headset, {2, bltn, std::nullopt},
            {3, usb}} << std::optional<AudioGeraet>(1) << std::optional<AudioGeraet>(2);
        QTest::newRow("no input stream: skipped") << QList<Geraet> {headset, {2, bltn, true, 0}, {3, usb}}
                                                  << std::optional<AudioGeraet>(1) << std::optional<AudioGeraet>(3);
        QTest::newRow("streams unreadable: skipped") << QList<Geraet> {headset, {2, bltn, true, std::nullopt}, {3, usb}}
                                                     << std::optional<AudioGeraet>(1) << std::optional<AudioGeraet>(3);
        QTest::newRow("transport unreadable: skipped") << QList<Geraet> {headset, {2, std::nullopt},
            {3, pci}} << std::optional<AudioGeraet>(1) << std::optional<AudioGeraet>(3);
    }
    void ersatz()
    {
        QFETCH(QList<Geraet>, geraete);
        QFETCH(std::optional<AudioGeraet>, standard);
        QFETCH(std::optional<AudioGeraet>, ersatz);
        FakeAudioGeraete g;
        g.geraete = geraete;
        g.standard = standard;
        QCOMPARE(MikroWahl::ersatzMikro(g), ersatz);
    }

    // The switch goes through to the fake's default, so the second call finds the built-in device
    // 7 there and no longer a Bluetooth one. That is why the list of switches holds a single
    // entry.
    void umschalten()
    {
        FakeAudioGeraete g;
        g.geraete = {{1, blue}, {7, bltn}};
        g.standard = 1;
        QTest::ignoreMessage(QtInfoMsg, "Bluetooth-Mikro umgangen – System-Mikro jetzt Gerät 7");
        MikroWahl::ohneBluetooth(g);
        QCOMPARE(g.standard, AudioGeraet(7));
        // Nothing left to do the second time: no switch, no log.
        MikroWahl::ohneBluetooth(g);
        QCOMPARE(g.umgeschaltet, QList<AudioGeraet>({7}));
    }

    // A refused switch is logged with the system's reason, and the Bluetooth device 1 stays the
    // default.
    void umschaltenScheitert()
    {
        FakeAudioGeraete g;
        g.geraete = {{1, blue}, {7, bltn}};
        g.standard = 1;
        g.umschaltFehler = QStringLiteral("Zugriff verweigert");
        QTest::ignoreMessage(QtCriticalMsg, "Mikro-Umschaltung fehlgeschlagen: Zugriff verweigert");
        MikroWahl::ohneBluetooth(g);
        QCOMPARE(g.standard, AudioGeraet(1));
    }
};

QTEST_GUILESS_MAIN(TestMikroWahl)
#include "tst_mikrowahl.moc"
