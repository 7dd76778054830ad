// The installation's settings of the certificate: the laboratory, the
// decision rule, and the standard uncertainties of the bench's inputs
// (defaults written up in docs/uncertainty.md).
#pragma once
#include "results/stored_series.h"

#include <string>

namespace certificate {

enum class DecisionRule { simple, guarded };

// Standard uncertainties (k = 1) of the bench's inputs.
struct InputUncertainties {
    double bellVolumePercent = 0.05;  // u_bell_volume: the bell's volume scale, relative, percent
    double temperatureK = 0.10;       // u_temperature: each temperature sensor, K
    double bellPressureMbar = 0.10;   // u_bell_pressure: the bell pressure sensor, mbar
    double pressureLossMbar = 0.05;   // u_pressure_loss: each pressure-loss sensor, mbar
    double atmosphericMbar = 0.50;    // u_atmospheric: the atmospheric pressure setting, mbar
    double readingResolutionL = 0.2;  // reading_resolution: manual test, a typed meter reading, litres
    double leakPercent = 0.01;        // u_leak: the leak between bell and meters, relative to the test volume,
                                      // percent, while no leakage test is stored with the series
    double repeatabilityPercent = 0.02;  // u_repeatability: one run's repeatability, percent points
    bool operator==(const InputUncertainties&) const = default;
};

// Where a standard of the bench takes its traceability from, and when it
// was last calibrated (ISO date, "2026-03-14"; empty: not given).
struct Traceability {
    std::string text;
    std::string calibrated;
    bool operator==(const Traceability&) const = default;
};

struct CertificateSettings {
    bool atF6 = true;  // certificate = 1: F6 writes the certificate beside the result file
    std::string laboratoryName = "Gas meter testing laboratory";
    std::string laboratoryAddress;
    // The customer where a meter's data names none (its CUSTOMER field wins).
    std::string customerName, customerAddress;
    std::string method;         // the laboratory's procedure and the standard it follows
    std::string limitsFrom;  // where the error limits come from: class and standard
    Traceability bell, temperatureSensors, pressureSensors;
    std::string authorisedBy, authorisedFunction;  // the person who signs
    DecisionRule rule = DecisionRule::simple;
    InputUncertainties inputs;
    bool operator==(const CertificateSettings&) const = default;
};

// Takes one "key = value" of GASBENCH.CFG that belongs to the certificate.
// Returns false when the key is not one of them; throws nothing. problem is
// set when the key is one of them but the value is refused.
bool applyCertificateSetting(CertificateSettings& settings, const std::string& key, const std::string& value,
                             std::string& problem);

// What the certificate shows or is computed from, by the keys of
// GASBENCH.CFG, stored with each series at F6 (whether F6 writes the
// certificate is no part of it). A setting added to the certificate is
// added here and to applyCertificateSetting, and is then kept with every
// series stored after.
results::StoredSettings settingsToStore(const CertificateSettings& settings);
// The settings a series' certificate is made with: those stored with it;
// for a series that carries none (of a form before the settings were
// stored, or made in memory), those of today. A stored setting this program
// does not know is left out, one it misses has its default.
CertificateSettings settingsOfSeries(const results::StoredSeries& series, const CertificateSettings& today);

}  // namespace certificate
