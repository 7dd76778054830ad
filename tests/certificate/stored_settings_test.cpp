// The certificate's settings as stored with a series: every one of them
// comes back as it was set, whatever the settings of the day.
#include "certificate/certificate_settings.h"

#include <gtest/gtest.h>

using namespace certificate;

TEST(StoredSettings, EverySettingComesBackFromTheSeriesNotFromToday) {
    CertificateSettings set;  // every field away from its default
    set.laboratoryName = "LABORATORY \u00C9TALON";
    set.laboratoryAddress = "1 BELL STREET, 20\u00B0C";
    set.rule = DecisionRule::guarded;
    set.customerName = "CITY GAS";
    set.customerAddress = "2 MAIN ROAD";
    set.method = "PT-07";
    set.limitsFrom = "CLASS 1.5";
    set.bell = {"GRAVIMETRY, NMI-2231", "2026-03-14"};
    set.temperatureSensors = {"RT-4", "2026-05-02"};
    set.pressureSensors = {"DW-1", "2026-06-30"};
    set.authorisedBy = "A. FERRER";
    set.authorisedFunction = "HEAD OF LABORATORY";
    set.inputs = {0.07, 0.15, 0.12, 0.06, 0.7, 0.1, 0.03, 0.04};
    ASSERT_FALSE(set.inputs == InputUncertainties{});
    for (double InputUncertainties::*field :
         {&InputUncertainties::bellVolumePercent, &InputUncertainties::temperatureK,
          &InputUncertainties::bellPressureMbar, &InputUncertainties::pressureLossMbar,
          &InputUncertainties::atmosphericMbar, &InputUncertainties::readingResolutionL,
          &InputUncertainties::leakPercent, &InputUncertainties::repeatabilityPercent})
        EXPECT_NE(set.inputs.*field, InputUncertainties{}.*field);
    CertificateSettings today;
    today.atF6 = false;
    today.inputs.bellVolumePercent = 0.9;

    results::StoredSeries series;
    series.settings = settingsToStore(set);
    CertificateSettings expected = set;
    expected.atF6 = false;  // whether F6 writes one is today's, not the series'
    EXPECT_TRUE(settingsOfSeries(series, today) == expected);
    EXPECT_EQ(series.settings.count("certificate"), 0u);
    EXPECT_EQ(series.settings.at("u_bell_volume"), "0.07");
    EXPECT_EQ(series.settings.at("traceability_bell_date"), "2026-03-14");

    // one this program does not know is left out; one missing has its default
    series.settings["a_later_setting"] = "x";
    series.settings.erase("u_leak");
    expected.inputs.leakPercent = InputUncertainties{}.leakPercent;
    EXPECT_TRUE(settingsOfSeries(series, today) == expected);

    // a series that carries none is certified with today's
    series.settings.clear();
    EXPECT_TRUE(settingsOfSeries(series, today) == today);
    series.settings = settingsToStore(set);
    series.formVersion = 2;
    EXPECT_TRUE(settingsOfSeries(series, today) == today);
}
