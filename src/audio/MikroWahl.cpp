/*
 * When the default input is a Bluetooth device, picks the best other input and makes it the system
 * default. ohneBluetooth() acts on what ersatzMikro() finds, and ersatzMikro() orders the
 * candidates by rang(). With another kind of default, or with no candidate left, nothing is
 * switched.
 */
#include "MikroWahl.h"

#include "platform/Log.h"

std::optional<int> MikroWahl::rang(Transport typ)
{
    if (typ == Transport::eingebaut)
        return 0;
    if (typ == Transport::usb)
        return 1;
    if (typ == Transport::pci || typ == Transport::andererBus)
        return 2;
    // Bluetooth ends up here too, so one Bluetooth microphone never replaces another.
    return std::nullopt;
}

std::optional<AudioGeraet> MikroWahl::ersatzMikro(AudioGeraete& geraete)
{
    const auto standard = geraete.standardEingang();
    if (!standard)
        return std::nullopt;
    const auto typ = geraete.transport(*standard);
    if (typ != Transport::bluetooth)
        return std::nullopt;

    const auto liste = geraete.liste();
    if (!liste || liste->isEmpty())
        return std::nullopt;

    std::optional<std::pair<AudioGeraet, int>> bester;
    for (const AudioGeraet geraet : *liste) {
        const auto stroeme = geraete.eingangsStroeme(geraet);
        if (!stroeme || *stroeme == 0)
            continue;
        // Only a clear no rules a device out; if its state cannot be read, it stays a candidate.
        if (const auto aktiv = geraete.istAktiv(geraet); aktiv && !*aktiv)
            continue;
        const auto geraetTyp = geraete.transport(geraet);
        if (!geraetTyp)
            continue;
        const auto r = rang(*geraetTyp);
        // Strictly less keeps the first of equals: with ranks 2, 1, 1 in list order the second
        // device wins.
        if (r && (!bester || *r < bester->second))
            bester = {geraet, *r};
    }
    if (!bester)
        return std::nullopt;
    return bester->first;
}

void MikroWahl::ohneBluetooth(AudioGeraete& geraete)
{
    const auto ersatz = ersatzMikro(geraete);
    if (!ersatz)
        return;
    if (const auto umgeschaltet = geraete.setStandardEingang(*ersatz); !umgeschaltet)
        qCCritical(lcAudio).noquote()
            << QStringLiteral("Mikro-Umschaltung fehlgeschlagen: %1").arg(umgeschaltet.error().errorDescription());
    else
        qCInfo(lcAudio).noquote()
            << QStringLiteral("Bluetooth-Mikro umgangen – System-Mikro jetzt Gerät %1").arg(*ersatz);
}
