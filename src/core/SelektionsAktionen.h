#pragma once

// What the keyboard shortcuts do with the text selected in another application.
class SelektionsAktionen {
public:
    virtual ~SelektionsAktionen() = default;

    // Start reading the selection (or the clipboard) aloud, or stop a running reading.
    virtual void vorlesenUmschalten() = 0;
    // Rewrite the selection in place.
    virtual void auswahlUmschreiben() = 0;
};
