// The fixed values that name and date the desktop program.
#pragma once

#include <QString>
#include <string>

QString productDisplayName();  // "Tessaly"
QString editionCode();         // "RV"
QString appVersionNumber();    // "20190101"
QString appReleaseDate();      // "2019-01-01"
// "Software\KOVATech\Tessaly_RV", the product key under HKLM and HKCU.
std::u16string registryKeyPath();
// The update server (the setting below) followed by "/appcast/VelorinRelease_RV.php".
QString updateCheckUrl();

// The update server's scheme and host: the HKLM product key's string value "updateServer",
// defaultUpdateServer() when it is missing or empty.
QString updateServer();
QString defaultUpdateServer();
const char* updateServerValueName();

// The module password given to the fingerprint SDK: an empty text made at program start.
extern const std::string sdkInitString;
