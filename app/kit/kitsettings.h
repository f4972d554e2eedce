// The kit's own settings file (KitDefaults::configFile, INI form, group "BaseConfig"): checked,
// made, read and written; no key is read or written yet.
#pragma once

void readKitConfig();
void writeKitConfig();
void newKitConfig();
bool checkKitConfig();
