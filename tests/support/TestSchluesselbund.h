#pragma once

// Locks and unlocks the default collection of the private gnome-keyring that
// scripts/start-test-services starts; true when the keyring did it.
namespace TestSchluesselbund {
bool sperren();
bool entsperren();
} // namespace TestSchluesselbund
