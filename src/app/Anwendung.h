#pragma once

#include <memory>

class AppSettings;
class JsonDefaultsStore;
class LibsecretItems;

// The composition root: builds every shared service once, with its Linux implementation,
// and is the only place that knows those implementations.
class Anwendung {
public:
    Anwendung();
    ~Anwendung();
    Anwendung(const Anwendung&) = delete;
    Anwendung& operator=(const Anwendung&) = delete;

private:
    std::unique_ptr<JsonDefaultsStore> m_defaults;
    std::unique_ptr<LibsecretItems> m_schluesselbund;
    std::unique_ptr<AppSettings> m_settings;
};
