// The installation's settings of the certificate: the laboratory, the
// decision rule, and the standard uncertainties of the bench's inputs
// (defaults written up in docs/uncertainty.md).
#pragma once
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
};

struct CertificateSettings {
    bool atF6 = true;  // certificate = 1: F6 writes the certificate beside the result file
    std::string laboratoryName = "Gas meter testing laboratory";
    std::string laboratoryAddress;
    DecisionRule rule = DecisionRule::simple;
    InputUncertainties inputs;
};

// Takes one "key = value" of GASBENCH.CFG that belongs to the certificate.
// Returns false when the key is not one of them; throws nothing. problem is
// set when the key is one of them but the value is refused.
bool applyCertificateSetting(CertificateSettings& settings, const std::string& key, const std::string& value,
                             std::string& problem);

}  // namespace certificate
