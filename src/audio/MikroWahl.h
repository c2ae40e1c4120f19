#pragma once

#include "platform/AudioSystem.h"

// Keeps dictation away from Bluetooth microphones, whose hands-free profile sounds poor:
// when the default input is a Bluetooth device, a built-in or wired input takes its place.
namespace MikroWahl {

// Rank of a transport type (lower is better); nothing for types never chosen.
std::optional<int> rang(Transport transport);

// The input to use instead of a Bluetooth default input, or nothing.
std::optional<AudioGeraet> ersatzMikro(AudioGeraete& geraete);

// Makes that input the system's default input. The change stays after the recording.
void ohneBluetooth(AudioGeraete& geraete);

} // namespace MikroWahl
